// The UDP transport on 127.0.0.1: slot admission, discovery, sends by role, the round-trip
// probe and the seeded fault layer. Test sockets stand in for the other machines.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/net_transport.h"
#include "platform/platform.h"
#include "udp_peer.h"

namespace {

// net_recv until a datagram comes (bounded): its length and slot.
int RecvOne(uint8_t* buf, int max, int* slot, int waitMs = 1000) {
    for (int t = 0; t < waitMs; t++) {
        int n = net_recv(buf, max, slot);
        if (n != 0)
            return n;
        platform_sleep_ms(1);
    }
    return 0;
}

const uint8_t kJoin[4] = {0x20, 0x00, 0xF0, 0xFF};
const uint8_t kDiscover[4] = {'R', 'X', 'V', 'K'};

int HostOnFreePort() {
    for (int port = 30000 + static_cast<int>(getpid() % 3000) * 7, i = 0; i < 50; i++, port++)
        if (net_host_start(port) == 0)
            return port;
    return -1;
}

struct NetTransportTest : ::testing::Test {
    void SetUp() override {
        net_transport_init();
        net_set_fault_layer(nullptr);
    }
    void TearDown() override {
        net_close();
        net_set_fault_layer(nullptr);
    }
};

}  // namespace

TEST_F(NetTransportTest, JoinRequestsTakeSlotsAndOthersDoNot) {
    int port = HostOnFreePort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(net_local_slot(), 0);
    EXPECT_TRUE(net_slot_is_connected(0));
    int peers[5];
    for (int& p : peers)
        p = PeerSocket();
    uint8_t buf[600];
    int slot = 9;
    // A stranger's datagram other than a join request is delivered without a slot.
    SendFrom(peers[4], port, "hello", 5);
    EXPECT_EQ(RecvOne(buf, sizeof(buf), &slot), 5);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(net_player_count(), 1);
    // Three senders on one address but their own ports take slots 1-3; a fourth gets none.
    int expect[4] = {1, 2, 3, -1};
    for (int i = 0; i < 4; i++) {
        SendFrom(peers[i], port, kJoin, 4);
        ASSERT_EQ(RecvOne(buf, sizeof(buf), &slot), 4);
        EXPECT_EQ(slot, expect[i]) << i;
    }
    EXPECT_EQ(net_player_count(), 4);
    // A known sender keeps its slot whatever it sends.
    SendFrom(peers[1], port, "x", 1);
    ASSERT_EQ(RecvOne(buf, sizeof(buf), &slot), 1);
    EXPECT_EQ(slot, 2);
    // Our own slot and the host itself: nothing sent, the full length reported.
    EXPECT_EQ(net_send_to(0, "abc", 3), 3);
    EXPECT_EQ(net_send_to_host("abc", 3), 3);
    EXPECT_EQ(net_send_to(4, "abc", 3), -1);
    EXPECT_EQ(net_send_to(1, "abc", 3), 3);
    EXPECT_EQ(ReadFrom(peers[0], 1000).size(), 3u);
    // Freeing slot 0 or an empty slot changes nothing; freeing slot 2 frees it for a newcomer.
    EXPECT_EQ(net_unregister_slot(0), -1);
    EXPECT_EQ(net_player_count(), 4);
    EXPECT_EQ(net_unregister_slot(2), 3);
    EXPECT_EQ(net_unregister_slot(2), 1);
    EXPECT_EQ(net_player_count(), 3);
    SendFrom(peers[3], port, kJoin, 4);
    ASSERT_EQ(RecvOne(buf, sizeof(buf), &slot), 4);
    EXPECT_EQ(slot, 2);
    for (int p : peers)
        close(p);
}

TEST_F(NetTransportTest, HostAnswersDiscoveryOutsideTheSlotTable) {
    int port = HostOnFreePort();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(net_set_discover_address("127.255.255.255"));
    EXPECT_FALSE(net_set_discover_address("not an address"));
    ASSERT_EQ(net_discover_send(port), 0);
    uint8_t buf[64];
    int slot = 9;
    char ip[16];
    // 7 bytes cannot hold "127.0.0.1": the answer is not taken and the socket stays open.
    for (int t = 0; t < 300; t++) {
        EXPECT_EQ(net_recv(buf, sizeof(buf), &slot), 0);   // consumed by the transport
        EXPECT_EQ(net_discover_check(ip, 7), 0);
        platform_sleep_ms(1);
    }
    ASSERT_EQ(net_discover_send(port), 0);
    int found = 0;
    for (int t = 0; t < 2000 && !found; t++) {
        EXPECT_EQ(net_recv(buf, sizeof(buf), &slot), 0);
        found = net_discover_check(ip, sizeof(ip));
        platform_sleep_ms(1);
    }
    ASSERT_EQ(found, 1);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_EQ(net_player_count(), 1);   // the request took no slot
    EXPECT_EQ(net_discover_check(ip, sizeof(ip)), 0);   // the socket is closed now
    net_set_discover_address("255.255.255.255");
}

TEST_F(NetTransportTest, ClientSendsOnlyAJoinRequestBeforeItsSlotAndHearsOnlyItsHost) {
    int fakeHost = PeerSocket(), stranger = PeerSocket();
    int hostPort = PortOf(fakeHost);
    EXPECT_EQ(net_client_connect("300.1.1.1", hostPort), -1);
    ASSERT_EQ(net_client_connect("127.0.0.1", hostPort), 0);
    EXPECT_EQ(net_local_slot(), -1);
    EXPECT_EQ(net_send_to_host("data", 4), -1);
    EXPECT_EQ(net_broadcast("data", 4), -1);
    EXPECT_TRUE(ReadFrom(fakeHost, 100).empty());
    EXPECT_EQ(net_send_to_host(kJoin, 4), 4);
    std::vector<uint8_t> got = ReadFrom(fakeHost, 1000);
    ASSERT_EQ(got.size(), 4u);
    sockaddr_in me;
    socklen_t n = sizeof(me);
    // Where the client sends from: the test replies there.
    uint8_t reply[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    net_set_local_slot(1);
    EXPECT_EQ(net_send_to_host("more", 4), 4);
    uint8_t buf[64];
    ssize_t r = recvfrom(fakeHost, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&me), &n);
    ASSERT_EQ(r, 4);
    int clientPort = ntohs(me.sin_port);
    NetTransportStats before, after;
    net_get_stats(&before);
    SendFrom(stranger, clientPort, reply, sizeof(reply));
    SendFrom(stranger, clientPort, kDiscover, 4);
    SendFrom(fakeHost, clientPort, reply, sizeof(reply));
    int slot = 9;
    EXPECT_EQ(RecvOne(buf, sizeof(buf), &slot), 8);
    EXPECT_EQ(slot, -1);
    net_get_stats(&after);
    EXPECT_EQ(after.strangerDrops - before.strangerDrops, 2u);
    EXPECT_TRUE(ReadFrom(stranger, 100).empty());   // a client answers no discovery
    close(fakeHost);
    close(stranger);
}

TEST_F(NetTransportTest, ProbeRefusesBadInputAndReportsNoPing) {
    EXPECT_EQ(net_probe_ping("127.0.0.1", 0, 0), -1);
    EXPECT_EQ(net_probe_ping("", 0, 100), -1);
    EXPECT_EQ(net_probe_ping(nullptr, 0, 100), -1);
    EXPECT_EQ(net_probe_ping("localhost", 0, 100), -1);
    testing::internal::CaptureStderr();
    int ms = net_probe_ping("127.0.0.1", 0, 500);
    std::string err = testing::internal::GetCapturedStderr();
    if (ms < 0) {
        // Where the system allows no unprivileged ICMP socket the probe says so, once.
        EXPECT_TRUE(net_ping_unavailable());
        EXPECT_NE(err.find("net: no ping"), std::string::npos);
    } else {
        EXPECT_LT(ms, 500);
    }
}

TEST_F(NetTransportTest, SeededFaultLayerLosesDuplicatesAndReordersTheSameWayEachTime) {
    std::vector<std::vector<int>> runs;
    for (int run = 0; run < 2; run++) {
        net_transport_init();
        int port = HostOnFreePort();
        ASSERT_GT(port, 0);
        int peer = PeerSocket();
        SendFrom(peer, port, kJoin, 4);
        uint8_t buf[64];
        int slot = -1;
        ASSERT_EQ(RecvOne(buf, sizeof(buf), &slot), 4);
        ASSERT_EQ(slot, 1);
        NetFaultConfig f = {1234, 20, 10, 0, 30};
        net_set_fault_layer(&f);
        for (int i = 0; i < 200; i++) {
            uint8_t d[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0};
            EXPECT_EQ(net_send_to(1, d, 4), 4);
            if (i % 20 == 0)
                platform_sleep_ms(2);
        }
        std::vector<int> got;
        for (int t = 0; t < 400; t++) {
            net_recv(buf, sizeof(buf), &slot);   // lets held datagrams go out
            std::vector<uint8_t> d;
            while (!(d = ReadFrom(peer, 0)).empty())
                got.push_back(d[0] | d[1] << 8);
            platform_sleep_ms(1);
        }
        net_close();
        close(peer);
        runs.push_back(got);
    }
    for (std::vector<int>& g : runs) {
        EXPECT_GT(g.size(), 120u);
        EXPECT_LT(g.size(), 200u);
        EXPECT_FALSE(std::is_sorted(g.begin(), g.end())) << "the delays reorder";
        std::vector<int> s = g;
        std::sort(s.begin(), s.end());
        EXPECT_NE(std::adjacent_find(s.begin(), s.end()), s.end()) << "some arrive twice";
    }
    std::sort(runs[0].begin(), runs[0].end());
    std::sort(runs[1].begin(), runs[1].end());
    EXPECT_EQ(runs[0], runs[1]) << "the same seed loses and repeats the same datagrams";
}

// A send the system refuses (here: an nftables rule dropping on the way out, which makes the
// send fail with EPERM) is one lost datagram: the call reports it as sent and the session
// goes on. Runs in a network namespace of its own (a child process); needs root and nft.
TEST_F(NetTransportTest, RefusedSendIsALostDatagramNotAnError) {
    if (geteuid() != 0 || system("nft --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and nft (package nftables) to refuse sends in a namespace";
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0 || system("ip link set lo up >/dev/null 2>&1") != 0 ||
            system("nft add table inet refuse && nft add chain inet refuse out "
                   "'{ type filter hook output priority 0; }' && nft add rule inet refuse out udp dport 9 drop") != 0)
            _exit(77);
        net_transport_init();
        if (net_client_connect("127.0.0.1", 9) != 0)
            _exit(2);
        NetTransportStats st;
        net_reset_stats();
        int r = net_send_to_host(kJoin, 4);
        net_get_stats(&st);
        _exit(r == 4 && st.lostSends == 1 && net_is_active() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot make a network namespace with an nftables rule here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Starting the transport again closes what it had open, so no socket and no port is lost.
TEST_F(NetTransportTest, StartingAgainClosesTheOpenSockets) {
    auto openFds = [] {
        int n = 0;
        for (int fd = 0; fd < 4096; fd++)
            n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    ASSERT_TRUE(net_set_discover_address("127.255.255.255"));   // test traffic stays on loopback
    ASSERT_GT(HostOnFreePort(), 0);
    ASSERT_EQ(net_discover_send(9), 0);   // the discovery socket too
    int before = openFds();
    for (int i = 0; i < 20; i++) {
        net_transport_init();
        ASSERT_EQ(net_is_active(), 0);
        ASSERT_GT(HostOnFreePort(), 0);
        ASSERT_EQ(net_discover_send(9), 0);
    }
    EXPECT_EQ(openFds(), before);
    net_set_discover_address("255.255.255.255");
}
