// Network races between kelvax-sim processes on 127.0.0.1: whole races of 2, 3 and 4
// machines, a lossy link, and machines that die in the middle of a race.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net_race_support.h"
#include "peer_process.h"
#include "test_support.h"

namespace {

std::string s_dir;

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

std::vector<std::string> Sim(std::vector<std::string> args) {
    args.insert(args.begin(), {KELVAX_SIM_EXE, GeneratedDataDir()});
    return args;
}

// Starts the host (on another port when another program holds this one), then the clients.
std::vector<PeerProcess> StartRace(int players, int track, int port, const std::vector<std::string>& extra = {}) {
    std::vector<PeerProcess> peers(players);
    for (int attempt = 0; attempt < 5; attempt++, port += 97) {
        std::vector<std::string> host = NetHostArgs(port, players, track);
        host.insert(host.end(), extra.begin(), extra.end());
        StartPeerProcess(&peers[0], Sim(host), s_dir, "host");
        if (WaitForFileText(peers[0].err, "net: hosting on port", 60000))
            break;
        std::vector<PeerProcess> failed = {peers[0]};
        WaitPeerProcesses(&failed, 5000);
    }
    for (int c = 1; c < players; c++) {
        std::vector<std::string> a = NetClientArgs("127.0.0.1", port, c + 2);
        a.insert(a.end(), extra.begin(), extra.end());
        StartPeerProcess(&peers[c], Sim(a), s_dir, "client" + std::to_string(c));
    }
    return peers;
}

void RaceToTheEnd(int players, int track, int port) {
    std::vector<PeerProcess> peers = StartRace(players, track, port);
    WaitPeerProcesses(&peers, 240000);
    ExpectOneOutcome(peers, players);
}

}  // namespace

// Two, three and four machines on two tracks; one test each, as each race takes a while.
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
    std::vector<PeerProcess> peers = StartRace(3, 1, PortBase() + 4, {"--net-faults", "7,20,5,100,200"});
    WaitPeerProcesses(&peers, 300000);
    ExpectOneOutcome(peers, 3);
    for (const PeerProcess& p : peers)
        EXPECT_EQ(FileText(p.err).find("disconnected"), std::string::npos) << "a peer was dropped while it still sent";
}

TEST_F(NetRaceTest, ClientKilledMidRaceIsDroppedAndTheOthersFinish) {
    std::vector<PeerProcess> peers = StartRace(3, 1, PortBase() + 5);
    // Killed once the host has heard its racer: a machine never heard from has no silence.
    ASSERT_TRUE(WaitForFileText(peers[0].err, "Net: player 2 speaks protocol", 120000));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    KillPeerProcess(&peers[2]);
    std::vector<PeerProcess> rest = {peers[0], peers[1]};
    WaitPeerProcesses(&rest, 240000);
    std::string hostErr = FileText(rest[0].err);
    // The clients take slots in the order they reach the host, so the killed one may hold
    // either slot.
    EXPECT_NE(hostErr.find(" disconnected (silent"), std::string::npos)
        << hostErr.substr(hostErr.size() > 3000 ? hostErr.size() - 3000 : 0);
    EXPECT_EQ(rest[0].status, 0) << hostErr.substr(0, 2000);
    EXPECT_EQ(rest[1].status, 0);
    EXPECT_EQ(LineStarting(FileText(rest[0].out), "final"), LineStarting(FileText(rest[1].out), "final"));
}

TEST_F(NetRaceTest, HostKilledMidRaceSendsTheClientsHome) {
    std::vector<PeerProcess> peers = StartRace(3, 1, PortBase() + 6);
    ASSERT_TRUE(WaitForFileText(peers[1].err, "MAIN GAME LOOP", 120000));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    KillPeerProcess(&peers[0]);
    std::vector<PeerProcess> clients = {peers[1], peers[2]};
    auto start = std::chrono::steady_clock::now();
    WaitPeerProcesses(&clients, 60000);
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    for (const PeerProcess& c : clients) {
        EXPECT_EQ(c.status, 3) << FileText(c.err).substr(0, 2000);
        EXPECT_NE(FileText(c.err).find("Host disconnected (silent for"), std::string::npos);
    }
    EXPECT_LT(secs, 30);
}

TEST_F(NetRaceTest, WaitsEndWithAClearMessage) {
    int port = PortBase() + 7;
    std::vector<PeerProcess> lone(1);
    StartPeerProcess(&lone[0],
                     Sim({"--serve", "--port", std::to_string(port), "--players", "3", "--track", "1", "--timeout", "1"}),
                     s_dir, "lonehost");
    WaitPeerProcesses(&lone, 30000);
    EXPECT_EQ(lone[0].status, 1);
    EXPECT_NE(FileText(lone[0].err).find("no race: 0 of 2 clients joined within 1 s"), std::string::npos)
        << FileText(lone[0].err);
    std::vector<PeerProcess> orphan(1);
    StartPeerProcess(&orphan[0], Sim({"--host", "127.0.0.1", "--port", std::to_string(port), "--timeout", "1"}), s_dir,
                     "orphan");
    WaitPeerProcesses(&orphan, 30000);
    EXPECT_EQ(orphan[0].status, 1);
    EXPECT_NE(FileText(orphan[0].err).find("no answer from the host"), std::string::npos);
}
