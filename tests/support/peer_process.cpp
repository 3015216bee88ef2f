// Programs started side by side for the network tests.
#include "peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "test_support.h"

// The output paths are set before fork so the parent knows them, and status stays -1 until reaped.
// execvp searches PATH for argv[0]. The output files are truncated on each start.
void StartPeerProcess(PeerProcess* p, const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& tag) {
    p->out = dir + "/" + tag + ".out";
    p->err = dir + "/" + tag + ".err";
    p->status = -1;
    // A copy, so that &a[0] gives the writable char* that execvp takes.
    std::vector<std::string> args = argv;
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(p->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(p->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> av;
        for (std::string& a : args)
            av.push_back(&a[0]);
        av.push_back(nullptr);
        execvp(av[0], av.data());
        // An exec failure ends the child with 127 through _exit, which runs none of the parent's
        // atexit handlers.
        _exit(127);
    }
    // A failed fork leaves pid -1, which every function here treats as not running.
    p->pid = pid;
}

void KillPeerProcess(PeerProcess* p) {
    if (p->pid <= 0)
        return;
    kill(p->pid, SIGKILL);
    waitpid(p->pid, nullptr, 0);
    p->pid = -1;
    p->status = 137;
}

void WaitPeerProcesses(std::vector<PeerProcess>* peers, int limitMs) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int running = 0;
        for (PeerProcess& p : *peers) {
            if (p.pid <= 0)
                continue;
            int st = 0;
            if (waitpid(p.pid, &st, WNOHANG) == p.pid) {
                // Same encoding as RunProgram: a signal gives 128 plus its number, so SIGKILL
                // reads 137.
                p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                p.pid = -1;
            } else {
                running++;
            }
        }
        if (!running)
            return;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // On timeout, every peer still running is killed and given status 137. Those already
        // reaped keep their status.
        if (ms.count() > limitMs) {
            for (PeerProcess& p : *peers)
                KillPeerProcess(&p);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string FileText(const std::string& path) {
    std::vector<uint8_t> b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
}

bool WaitForFileText(const std::string& path, const char* text, int limitMs) {
    // Counts sleeps rather than clock time, so time spent reading the file adds to the real wait.
    for (int waited = 0; waited < limitMs; waited += 50) {
        if (FileText(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string LineStarting(const std::string& text, const char* prefix) {
    size_t n = strlen(prefix);
    // Lines split on '\n', and a last line without one is still checked. An empty prefix matches
    // the first line.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(at, n, prefix) == 0)
            return text.substr(at, end - at);
        at = end + 1;
    }
    return "";
}
