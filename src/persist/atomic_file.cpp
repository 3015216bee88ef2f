// Crash-safe whole-file writes: temporary file, fsync, rename.
#include "persist/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/util.h"

// Creates missing parent directories and writes whole files so a crash leaves either the old file
// or the new one. WriteFileAtomic creates the directories first, then writes everything to
// "path.tmp", fsyncs it, closes it, renames it over path and finally syncs the parent directory.
// That order matters: fsync before rename keeps the new name from pointing at unwritten data.
// Every failure goes through Fail, which closes the descriptor, removes the temporary file, logs
// one line and returns 0.
int MakeParentDirs(const char* path) {
    if (!path || !*path)
        return 0;
    std::string dir(path);
    size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos)
        return 1;
    dir.resize(slash);
    // i runs up to dir.size() inclusive so the whole directory is made last; "a/b/f.txt" gives dir
    // "a/b" and makes "a" at i = 1, then "a/b" at i = 3.
    for (size_t i = 1; i <= dir.size(); i++) {
        if (i < dir.size() && dir[i] != '/')
            continue;
        std::string part = dir.substr(0, i);
        if (part.empty() || part == "." || part == "..")
            continue;
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return 0;
    }
    struct stat st;
    // dir is empty for a path like "/f", whose parent is the root.
    return dir.empty() || (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The rename itself must reach the disk too, or a crash could bring back the old name.
static void SyncParentDir(const char* path) {
    std::string dir(path);
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    int fd = open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// errno is set last because close, unlink and the log call may all change it, and callers read the
// cause from errno.
static int Fail(const char* path, const std::string& tmp, int fd, int err) {
    if (fd >= 0)
        close(fd);
    if (!tmp.empty())
        unlink(tmp.c_str());
    DebugLog("Could not save %s: %s\n", path, strerror(err));
    errno = err;
    return 0;
}

int WriteFileAtomic(const char* path, const void* data, size_t len) {
    if (!path || !*path || (!data && len))
        return Fail(path ? path : "(no name)", "", -1, EINVAL);
    if (!MakeParentDirs(path))
        return Fail(path, "", -1, errno ? errno : ENOENT);
    std::string tmp = std::string(path) + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(path, "", -1, errno);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t left = len;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 makes no progress, so it is reported as a full disk rather than
        // retried forever.
        if (n <= 0)
            return Fail(path, tmp, fd, n < 0 ? errno : ENOSPC);
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (fsync(fd) != 0)
        return Fail(path, tmp, fd, errno);
    // The descriptor is already released even when close fails, so -1 keeps Fail from closing it
    // twice.
    if (close(fd) != 0)
        return Fail(path, tmp, -1, errno);
    if (rename(tmp.c_str(), path) != 0)
        return Fail(path, tmp, -1, errno);
    SyncParentDir(path);
    return 1;
}
