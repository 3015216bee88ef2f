// Programs started side by side (the machines of a network test), each with its output in
// two files, waited for together with a bound on the time.
#pragma once

#include <string>
#include <vector>

struct PeerProcess {
    int pid = -1;
    std::string out, err;   // files holding its standard output and error
    int status = -1;        // exit status, 128 + signal, or 137 when it had to be killed
};

// Starts argv[0] with argv, its output into dir/tag.out and dir/tag.err.
void StartPeerProcess(PeerProcess* p, const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& tag);
// Waits for every process, at most limitMs in all; those still running are killed.
void WaitPeerProcesses(std::vector<PeerProcess>* peers, int limitMs);
// Kills one process at once (SIGKILL) and reaps it.
void KillPeerProcess(PeerProcess* p);
// The whole of a file as text (empty when missing).
std::string FileText(const std::string& path);
// Waits until the file holds the text, at most limitMs.
bool WaitForFileText(const std::string& path, const char* text, int limitMs);
// The first line of text that starts with prefix, or empty.
std::string LineStarting(const std::string& text, const char* prefix);
