// Network races between kelvax-sim processes on 127.0.0.1: whole races of 2, 3 and 4
// machines, a lossy link, and machines that die in the middle of a race.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// One kelvax-sim process with its output in files.
struct Peer {
    pid_t pid = -1;
    std::string out, err;
    int status = -1;
};

std::string s_dir;

void StartPeer(Peer* p, const std::vector<std::string>& args, const std::string& tag) {
    p->out = s_dir + "/" + tag + ".out";
    p->err = s_dir + "/" + tag + ".err";
    std::vector<std::string> argv = {KELVAX_SIM_EXE, GeneratedDataDir()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(p->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(p->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> av;
        for (std::string& a : argv)
            av.push_back(&a[0]);
        av.push_back(nullptr);
        execv(av[0], av.data());
        _exit(127);
    }
    p->pid = pid;
}

// Waits for every peer, at most limitMs in all; those still running are killed (status 137).
void WaitAll(std::vector<Peer>* peers, int limitMs) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int running = 0;
        for (Peer& p : *peers) {
            if (p.pid <= 0)
                continue;
            int st = 0;
            if (waitpid(p.pid, &st, WNOHANG) == p.pid) {
                p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                p.pid = -1;
            } else {
                running++;
            }
        }
        if (!running)
            return;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (ms.count() > limitMs) {
            for (Peer& p : *peers) {
                if (p.pid > 0) {
                    kill(p.pid, SIGKILL);
                    waitpid(p.pid, nullptr, 0);
                    p.status = 137;
                    p.pid = -1;
                }
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string Text(const std::string& path) {
    std::vector<uint8_t> b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
}

std::string Line(const std::string& text, const char* prefix) {
    size_t at = text.find(std::string("\n") + prefix);
    if (at == std::string::npos && text.compare(0, strlen(prefix), prefix) == 0)
        at = 0;
    else if (at != std::string::npos)
        at++;
    else
        return "";
    return text.substr(at, text.find('\n', at) - at);
}

// The lap count of a racer line ("racer i pos x y z lap L ..."), -1 when missing.
int LapOf(const std::string& line) {
    size_t at = line.find(" lap ");
    return at == std::string::npos ? -1 : atoi(line.c_str() + at + 5);
}

// Waits until a file holds a text (bounded).
bool WaitForText(const std::string& path, const char* text, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 50) {
        if (Text(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int PortBase() {
    return 20000 + static_cast<int>(getpid() % 2000) * 8;
}

struct NetRaceTest : ::testing::Test {
    void SetUp() override {
        GeneratedDataDir();
        s_dir = MakeTempDir("netrace");
    }
    void TearDown() override {
        RemoveTree(s_dir);
    }
};

// Starts the host (on the next port when another program holds this one), then the clients.
std::vector<Peer> StartRace(int players, int track, int port, const std::vector<std::string>& extra = {}) {
    std::vector<Peer> peers(players);
    for (int attempt = 0; attempt < 5; attempt++, port += 97) {
        std::vector<std::string> host = {"--serve", "--port", std::to_string(port), "--players",
                                         std::to_string(players), "--track", std::to_string(track), "--autopilot",
                                         "--frame-ms", "2", "--timeout", "60", "--character", "0"};
        host.insert(host.end(), extra.begin(), extra.end());
        StartPeer(&peers[0], host, "host");
        if (WaitForText(peers[0].err, "net: hosting on port", 60000))
            break;
        std::vector<Peer> failed = {peers[0]};
        WaitAll(&failed, 5000);
    }
    for (int c = 1; c < players; c++) {
        std::vector<std::string> a = {"--host", "127.0.0.1", "--port", std::to_string(port), "--autopilot",
                                      "--frame-ms", "2", "--timeout", "60", "--character", std::to_string(c + 2)};
        a.insert(a.end(), extra.begin(), extra.end());
        StartPeer(&peers[c], a, "client" + std::to_string(c));
    }
    return peers;
}

void ExpectOneOutcome(const std::vector<Peer>& peers, int players) {
    std::string hostOut = Text(peers[0].out);
    std::string final0 = Line(hostOut, "final");
    ASSERT_FALSE(final0.empty()) << Text(peers[0].err).substr(0, 2000);
    // Every racer appears once in the order.
    for (int s = 0; s < players; s++)
        EXPECT_NE(final0.find(" " + std::to_string(s)), std::string::npos) << final0;
    for (size_t i = 0; i < peers.size(); i++) {
        std::string out = Text(peers[i].out);
        EXPECT_EQ(peers[i].status, 0) << "peer " << i << "\n" << Text(peers[i].err).substr(0, 3000);
        EXPECT_EQ(Line(out, "final"), final0) << "peer " << i;
        EXPECT_NE(Line(out, "state").find("finished "), std::string::npos);
        // Each racer's laps agree on every machine, its own included.
        for (int r = 0; r < players; r++) {
            std::string prefix = "racer " + std::to_string(r) + " ";
            EXPECT_EQ(LapOf(Line(out, prefix.c_str())), LapOf(Line(hostOut, prefix.c_str())))
                << "racer " << r << " on peer " << i;
        }
    }
}

}  // namespace

// Two, three and four machines on two tracks; one test each, as each race takes a while.
static void RaceToTheEnd(int players, int track, int port) {
    std::vector<Peer> peers = StartRace(players, track, port);
    WaitAll(&peers, 240000);
    ExpectOneOutcome(peers, players);
}

TEST_F(NetRaceTest, TwoMachinesOnIslandEndInOneOrder) {
    RaceToTheEnd(2, 1, PortBase());
}

TEST_F(NetRaceTest, ThreeMachinesOnRuinEndInOneOrder) {
    RaceToTheEnd(3, 3, PortBase() + 1);
}

TEST_F(NetRaceTest, FourMachinesOnIslandEndInOneOrder) {
    RaceToTheEnd(4, 1, PortBase() + 2);
}

TEST_F(NetRaceTest, SeededLossyLinkStillEndsInOneOrder) {
    // 20 % lost, 5 % twice, each datagram held 100-200 ms (so they arrive out of order).
    std::vector<Peer> peers = StartRace(3, 1, PortBase() + 4, {"--net-faults", "7,20,5,100,200"});
    WaitAll(&peers, 300000);
    ExpectOneOutcome(peers, 3);
    for (const Peer& p : peers)
        EXPECT_EQ(Text(p.err).find("disconnected"), std::string::npos) << "a peer was dropped while it still sent";
}

TEST_F(NetRaceTest, ClientKilledMidRaceIsDroppedAndTheOthersFinish) {
    std::vector<Peer> peers = StartRace(3, 1, PortBase() + 5);
    ASSERT_TRUE(WaitForText(peers[2].err, "MAIN GAME LOOP", 120000));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(peers[2].pid, SIGKILL);
    waitpid(peers[2].pid, nullptr, 0);
    peers[2].pid = -1;
    peers[2].status = 0;
    std::vector<Peer> rest = {peers[0], peers[1]};
    WaitAll(&rest, 240000);
    std::string hostErr = Text(rest[0].err);
    EXPECT_NE(hostErr.find("Player 2 disconnected (silent"), std::string::npos);
    EXPECT_EQ(rest[0].status, 0) << hostErr.substr(0, 2000);
    EXPECT_EQ(rest[1].status, 0);
    EXPECT_EQ(Line(Text(rest[0].out), "final"), Line(Text(rest[1].out), "final"));
}

TEST_F(NetRaceTest, HostKilledMidRaceSendsTheClientsHome) {
    std::vector<Peer> peers = StartRace(3, 1, PortBase() + 6);
    ASSERT_TRUE(WaitForText(peers[1].err, "MAIN GAME LOOP", 120000));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(peers[0].pid, SIGKILL);
    waitpid(peers[0].pid, nullptr, 0);
    peers[0].pid = -1;
    std::vector<Peer> clients = {peers[1], peers[2]};
    auto start = std::chrono::steady_clock::now();
    WaitAll(&clients, 60000);
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    for (const Peer& c : clients) {
        EXPECT_EQ(c.status, 3) << Text(c.err).substr(0, 2000);
        EXPECT_NE(Text(c.err).find("Host disconnected (silent for"), std::string::npos);
    }
    EXPECT_LT(secs, 30);
}

TEST_F(NetRaceTest, WaitsEndWithAClearMessage) {
    int port = PortBase() + 7;
    std::vector<Peer> lone(1);
    StartPeer(&lone[0], {"--serve", "--port", std::to_string(port), "--players", "3", "--track", "1", "--timeout", "1"},
              "lonehost");
    WaitAll(&lone, 30000);
    EXPECT_EQ(lone[0].status, 1);
    EXPECT_NE(Text(lone[0].err).find("no race: 0 of 2 clients joined within 1 s"), std::string::npos)
        << Text(lone[0].err);
    std::vector<Peer> orphan(1);
    StartPeer(&orphan[0], {"--host", "127.0.0.1", "--port", std::to_string(port), "--timeout", "1"}, "orphan");
    WaitAll(&orphan, 30000);
    EXPECT_EQ(orphan[0].status, 1);
    EXPECT_NE(Text(orphan[0].err).find("no answer from the host"), std::string::npos);
}
