// Helpers shared by the tests.
#include "test_support.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

// Uses TMPDIR when it is set and non-empty, else /tmp. The template is copied because mkdtemp
// writes the random letters into it. Any failure aborts the whole test program.
std::string MakeTempDir(const char* tag) {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kelvax-" + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        abort();
    return buf.data();
}

// lstat keeps a symlink to a directory from being followed, so only the link is unlinked; this
// matters for MakeWritableDataDir's links into the shared set. Each directory is made 0755 before
// it is entered so it can be listed and emptied. Errors are ignored, and a missing path does
// nothing.
void RemoveTree(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (d) {
        while (struct dirent* e = readdir(d)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                continue;
            std::string p = path + "/" + e->d_name;
            struct stat st;
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                chmod(p.c_str(), 0755);
                RemoveTree(p);
            } else {
                unlink(p.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

// execv does no PATH search, so argv[0] must be a path. A failed chdir in the child gives status
// 127. Both pipes are read until they close. A timeout of 0 or less waits without limit. Failed
// pipes return status -1 with no output.
ProcResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd, int timeoutMs,
                      const char* stopAfter) {
    ProcResult r{-1, "", ""};
    int outp[2], errp[2];
    if (pipe(outp) != 0 || pipe(errp) != 0)
        return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        close(outp[0]);
        close(errp[0]);
        close(outp[1]);
        close(errp[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent must close the write ends, or read never sees the end of the pipe.
    close(outp[1]);
    close(errp[1]);
    struct pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    int open = 2;
    char buf[4096];
    struct timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    bool killed = false;
    while (open > 0) {
        int wait = -1;
        if (timeoutMs > 0 && !killed) {
            struct timespec t1;
            clock_gettime(CLOCK_MONOTONIC, &t1);
            long spent = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
            // Only checked while a timeout runs. With timeoutMs 30000 and the line seen at 5000,
            // the deadline becomes 6000.
            if (stopAfter && r.err.find(stopAfter) != std::string::npos) {
                // the awaited line is there: let the program run one more second
                timeoutMs = static_cast<int>(spent) + 1000;
                stopAfter = nullptr;
            }
            // SIGTERM is sent once. Afterwards wait stays -1, so the loop blocks until the program
            // closes both pipes.
            if (spent >= timeoutMs) {
                kill(pid, SIGTERM);
                killed = true;
            } else {
                wait = static_cast<int>(timeoutMs - spent);
            }
        }
        int pr = poll(fds, 2, wait);
        // Any poll error, an interrupted call included, stops the reading. The child is still
        // reaped below.
        if (pr < 0)
            break;
        if (pr == 0)
            continue;
        for (int i = 0; i < 2; i++) {
            // POLLHUP is taken too, so a closed pipe is read, returns 0 and is closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof(buf));
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// ok tells only whether the open succeeded. A read error just ends the data early.
std::vector<uint8_t> ReadWholeFile(const std::string& path, bool* ok) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (ok)
        *ok = f != nullptr;
    if (!f)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t len) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A zero length leaves an empty file and returns true.
    size_t n = len ? fwrite(data, 1, len, f) : 0;
    fclose(f);
    return n == len;
}

// Paths are relative to root and joined with '/'. stat follows symlinks, so linked directories are
// listed too. Entries that cannot be stat'ed are skipped.
static void ListInto(const std::string& root, const std::string& rel, std::vector<std::string>* out) {
    std::string dir = rel.empty() ? root : root + "/" + rel;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        std::string r = rel.empty() ? e->d_name : rel + "/" + e->d_name;
        struct stat st;
        if (stat((root + "/" + r).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            ListInto(root, r, out);
        else
            out->push_back(r);
    }
    closedir(d);
}

std::vector<std::string> ListFiles(const std::string& root) {
    std::vector<std::string> out;
    ListInto(root, "", &out);
    std::sort(out.begin(), out.end());
    return out;
}

// If getcwd fails, saved stays empty and the destructor stays where it is. Failing to enter dir
// aborts.
ScopedChdir::ScopedChdir(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof(buf)))
        saved = buf;
    if (chdir(dir.c_str()) != 0)
        abort();
}

ScopedChdir::~ScopedChdir() {
    if (!saved.empty() && chdir(saved.c_str()) != 0)
        abort();
}

ScopedTempWorkDir::ScopedTempWorkDir(const char* tag) : dir(MakeTempDir(tag)) {
    char buf[4096];
    if (!getcwd(buf, sizeof(buf)) || chdir(dir.c_str()) != 0)
        abort();
    saved = buf;
}

// Leaves the directory before removing it, so the process never sits in a deleted directory.
ScopedTempWorkDir::~ScopedTempWorkDir() {
    if (chdir(saved.c_str()) != 0)
        abort();
    RemoveTree(dir);
}

// The shared data set is read by many test programs at once, so none may write into it; as
// root no file mode stops a write, so each program compares the tree on leaving with what it
// found and fails, naming the file, when a test has written there.
static std::vector<std::string> ListTreeWithTimes(const std::string& root, const std::string& rel = "") {
    // Entries read "/rel/name size sec.nsec" for files and "/rel/" for directories, since root and
    // rel join with no separator. lstat records a link as itself. The sort lets set_difference
    // compare two lists.
    std::vector<std::string> out;
    DIR* d = opendir((root + rel).c_str());
    if (!d)
        return out;
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        std::string r = rel + "/" + e->d_name;
        struct stat st;
        if (lstat((root + r).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            out.push_back(r + "/");
            std::vector<std::string> sub = ListTreeWithTimes(root, r);
            out.insert(out.end(), sub.begin(), sub.end());
        } else {
            out.push_back(r + " " + std::to_string(static_cast<long long>(st.st_size)) + " " +
                          std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
                          std::to_string(static_cast<long long>(st.st_mtim.tv_nsec)));
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

static std::string s_sharedDataDir;
static std::vector<std::string> s_sharedDataList;
// Only the process that took the snapshot checks it. Forked children leaving through exit skip the
// check.
static pid_t s_sharedDataOwner = 0;

// A changed file shows up in both lists, since its size or time text differs. _exit(1) fails the
// program without running the remaining exit handlers.
static void CheckSharedDataUntouched() {
    if (getpid() != s_sharedDataOwner)
        return;
    std::vector<std::string> now = ListTreeWithTimes(s_sharedDataDir);
    if (now == s_sharedDataList)
        return;
    std::vector<std::string> added, removed;
    std::set_difference(now.begin(), now.end(), s_sharedDataList.begin(), s_sharedDataList.end(),
                        std::back_inserter(added));
    std::set_difference(s_sharedDataList.begin(), s_sharedDataList.end(), now.begin(), now.end(),
                        std::back_inserter(removed));
    fprintf(stderr, "The shared data set %s changed while this test program ran; a test that writes must "
                    "use MakeWritableDataDir or GameDataCopy.\n", s_sharedDataDir.c_str());
    for (const std::string& a : added)
        fprintf(stderr, "  now:    %s\n", a.c_str());
    for (const std::string& r : removed)
        fprintf(stderr, "  before: %s\n", r.c_str());
    _exit(1);
}

// Computed once per process. The directory sits next to the generator as "testdata". An exclusive
// flock on the lock file serialises test programs that start together, and it is held until the
// snapshot is taken so the listing is of a finished tree.
const std::string& GeneratedDataDir() {
    static std::string dir;
    if (!dir.empty())
        return dir;
    std::string exe = KELVAX_DATAGEN_EXE;
    std::string base = exe.substr(0, exe.rfind('/')) + "/testdata";
    std::string lockPath = base + ".lock";
    int fd = open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0)
        abort();
    // The stamp holds the generator's modification time: a rebuilt generator writes anew.
    struct stat st;
    if (stat(exe.c_str(), &st) != 0)
        abort();
    std::string stamp = std::to_string(static_cast<long long>(st.st_mtime)) + "\n";
    std::string stampPath = base + ".stamp";
    bool ok = false;
    std::vector<uint8_t> have = ReadWholeFile(stampPath, &ok);
    if (!ok || std::string(have.begin(), have.end()) != stamp) {
        // The stamp is written only after a successful run, so a failed or cut-off generation is
        // redone next time.
        RemoveTree(base);
        ProcResult r = RunProgram({exe, base});
        if (r.status != 0) {
            fprintf(stderr, "data set generation failed: %s\n", r.err.c_str());
            abort();
        }
        WriteWholeFile(stampPath, stamp.data(), stamp.size());
    }
    s_sharedDataDir = base;
    s_sharedDataList = ListTreeWithTimes(base);
    s_sharedDataOwner = getpid();
    // Registered once, since later calls return from the cache.
    atexit(CheckSharedDataUntouched);
    flock(fd, LOCK_UN);
    close(fd);
    dir = base;
    return dir;
}

// Each top-level entry of the shared set becomes a symlink. GHOST, DEMOS and SAVE are made as
// fresh empty directories, so writes there stay in this copy. A write through a symlink still
// reaches the shared set and is caught at exit.
std::string MakeWritableDataDir(const char* tag) {
    std::string dir = MakeTempDir(tag);
    const std::string& data = GeneratedDataDir();
    DIR* d = opendir(data.c_str());
    if (!d)
        abort();
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string to = dir + "/" + name;
        if (name == "GHOST" || name == "DEMOS" || name == "SAVE") {
            mkdir(to.c_str(), 0755);
            continue;
        }
        if (symlink((data + "/" + name).c_str(), to.c_str()) != 0)
            abort();
    }
    closedir(d);
    return dir;
}

static std::string s_gameDataParent;
static pid_t s_gameDataOwner = 0;

// One copy per process. The exit handler removes it only in the process that made it.
const std::string& GameDataCopy() {
    static std::string dir;
    if (!dir.empty())
        return dir;
    s_gameDataParent = MakeWritableDataDir("gamedata");
    s_gameDataOwner = getpid();
    // Children that leave through exit (death tests) must not take the copy with them.
    atexit([] {
        if (getpid() == s_gameDataOwner)
            RemoveTree(s_gameDataParent);
    });
    dir = s_gameDataParent;
    return dir;
}

// Returns an empty string on success, else the failing call and its error. A failed mixer open
// shuts the audio subsystem again. The format is 44100 Hz, 16-bit little-endian stereo, with
// 2048-sample chunks.
std::string OpenGameMixer() {
    if (SDL_Init(SDL_INIT_AUDIO) != 0)
        return std::string("SDL_Init: ") + SDL_GetError();
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048) != 0) {
        std::string err = std::string("Mix_OpenAudio: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return err;
    }
    return "";
}

// Pairs with a successful OpenGameMixer.
void CloseGameMixer() {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
