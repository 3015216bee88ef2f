// What the network race tests share.
#include "net_race_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

std::vector<std::string> NetHostArgs(int port, int players, int track) {
    return {"--serve", "--port", std::to_string(port), "--players", std::to_string(players), "--track",
            std::to_string(track), "--autopilot", "--frame-ms", "2", "--timeout", "90", "--character", "0"};
}

std::vector<std::string> NetClientArgs(const std::string& address, int port, int character) {
    return {"--host", address, "--port", std::to_string(port), "--autopilot", "--frame-ms", "2",
            "--timeout", "90", "--character", std::to_string(character)};
}

// The lap count of a racer line ("racer i pos x y z lap L ..."), -1 when missing.
static int LapOf(const std::string& line) {
    size_t at = line.find(" lap ");
    return at == std::string::npos ? -1 : atoi(line.c_str() + at + 5);
}

// A line logged over and over (every frame) drowns what matters: handshakes repeat a line a
// few times, nothing repeats for every frame.
static void ExpectNoRepeatedLogLines(const std::string& log, const char* who) {
    std::map<std::string, int> seen;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (++seen[line] == 20)
            ADD_FAILURE() << who << " logs this line again and again: " << line;
}

void ExpectOneOutcome(const std::vector<PeerProcess>& peers, int players) {
    std::string hostOut = FileText(peers[0].out);
    std::string final0 = LineStarting(hostOut, "final");
    ASSERT_FALSE(final0.empty()) << FileText(peers[0].err).substr(0, 2000);
    for (int s = 0; s < players; s++)
        EXPECT_NE((final0 + " ").find(" " + std::to_string(s) + " "), std::string::npos) << final0;
    for (size_t i = 0; i < peers.size(); i++) {
        std::string out = FileText(peers[i].out);
        EXPECT_EQ(peers[i].status, 0) << "peer " << i << "\n" << FileText(peers[i].err).substr(0, 3000);
        EXPECT_EQ(LineStarting(out, "final"), final0) << "peer " << i;
        ExpectNoRepeatedLogLines(FileText(peers[i].err), i ? "a client" : "the host");
        EXPECT_NE(LineStarting(out, "state").find(" finished "), std::string::npos) << "peer " << i;
        for (int r = 0; r < players; r++) {
            std::string prefix = "racer " + std::to_string(r) + " ";
            EXPECT_EQ(LapOf(LineStarting(out, prefix.c_str())), LapOf(LineStarting(hostOut, prefix.c_str())))
                << "racer " << r << " on peer " << i;
        }
    }
}
