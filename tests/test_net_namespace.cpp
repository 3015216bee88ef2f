// Network races between machines in network namespaces of their own (2, 3 and 4 machines on
// one bridge): the kernel loses 20 % of the datagrams (nftables), and a seeded relay of the
// test per client holds each datagram 150 ms +- 50 ms (which reorders them) and sends 5 % of
// them twice. Also LAN discovery by broadcast between namespaces, and the ICMP probe where a
// namespace allows unprivileged ICMP sockets and where it does not.
// Needs root (to make namespaces) and nft; skips with a message where either is missing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/net_transport.h"
#include "net_race_support.h"
#include "peer_process.h"
#include "test_support.h"

namespace {

// ---- The relay (this program started again with KVX_RELAY set) ----

unsigned NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<unsigned>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

struct Held {
    unsigned at;
    int toHost;
    std::vector<uint8_t> data;
};

// KVX_RELAY=LISTEN,TARGET,SEED,LIFE_S: datagrams from the client on LISTEN go to
// 127.0.0.1:TARGET and the answers back, each held and sometimes doubled by the seed.
int RelayMain(const char* args) {
    int listenPort = 0, target = 0, life = 0;
    unsigned seed = 1;
    if (sscanf(args, "%d,%d,%u,%d", &listenPort, &target, &seed, &life) != 4)
        return 2;
    int outer = socket(AF_INET, SOCK_DGRAM, 0), inner = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(listenPort));
    if (bind(outer, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return 1;
    sockaddr_in host;
    memset(&host, 0, sizeof(host));
    host.sin_family = AF_INET;
    host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    host.sin_port = htons(static_cast<uint16_t>(target));
    sockaddr_in client;
    memset(&client, 0, sizeof(client));
    int haveClient = 0;
    std::vector<Held> held;
    unsigned end = NowMs() + static_cast<unsigned>(life) * 1000;
    while (static_cast<int>(NowMs() - end) < 0) {
        pollfd p[2] = {{outer, POLLIN, 0}, {inner, POLLIN, 0}};
        poll(p, 2, 1);
        for (int i = 0; i < 2; i++) {
            if (!(p[i].revents & POLLIN))
                continue;
            uint8_t buf[2048];
            sockaddr_in from;
            socklen_t n = sizeof(from);
            ssize_t len = recvfrom(p[i].fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (len <= 0)
                continue;
            if (i == 0) {
                client = from;
                haveClient = 1;
            }
            int copies = rand_r(&seed) % 100 < 5 ? 2 : 1;
            for (int c = 0; c < copies; c++)
                held.push_back({NowMs() + 100 + static_cast<unsigned>(rand_r(&seed) % 101), i == 0,
                                std::vector<uint8_t>(buf, buf + len)});
        }
        unsigned now = NowMs();
        for (size_t k = 0; k < held.size();) {
            if (static_cast<int>(now - held[k].at) >= 0) {
                if (held[k].toHost)
                    sendto(inner, held[k].data.data(), held[k].data.size(), 0, reinterpret_cast<sockaddr*>(&host),
                           sizeof(host));
                else if (haveClient)
                    sendto(outer, held[k].data.data(), held[k].data.size(), 0, reinterpret_cast<sockaddr*>(&client),
                           sizeof(client));
                held.erase(held.begin() + static_cast<long>(k));
            } else {
                k++;
            }
        }
    }
    return 0;
}

// ---- The probe (this program started again with KVX_PING set) ----

// KVX_PING=IP,TIMEOUT_MS: one round-trip probe, then a game socket opened as a host; prints
// "ping <ms or -1> unavailable <0/1> host <0 or -1>".
int PingMain(const char* args) {
    char ip[32];
    int timeout = 0;
    if (sscanf(args, "%31[^,],%d", ip, &timeout) != 2 || net_transport_init() != 0)
        return 2;
    int ms = net_probe_ping(ip, 0, timeout);
    int host = net_host_start(7847);
    printf("ping %d unavailable %d host %d\n", ms, net_ping_unavailable(), host);
    fflush(stdout);
    net_close();
    return 0;
}

struct ChildEntry {
    ChildEntry() {
        if (const char* args = getenv("KVX_RELAY"))
            _exit(RelayMain(args));
        if (const char* args = getenv("KVX_PING"))
            _exit(PingMain(args));
    }
} s_childEntry;

// ---- The test ----

int Sh(const std::string& cmd) {
    return system((cmd + " >/dev/null 2>&1").c_str());
}

// Machines in namespaces of their own, each with a veth pair to a bridge in one more
// namespace (one LAN, 10.77.0.0/24, machine i at 10.77.0.i+1), removed whatever happens.
// Each machine has its default route on the LAN, as a machine at home would, so that
// broadcasts to 255.255.255.255 go out on it.
struct Lan {
    std::string bridge;
    std::vector<std::string> ns;
    bool made = false;
    explicit Lan(int machines) {
        std::string id = std::to_string(getpid() % 100000);
        bridge = "kvxbr" + id;
        made = Sh("ip netns add " + bridge) == 0 && Sh("ip -n " + bridge + " link add br0 type bridge") == 0 &&
               Sh("ip -n " + bridge + " link set br0 up") == 0;
        for (int i = 0; i < machines && made; i++) {
            ns.push_back("kvx" + std::to_string(i) + "n" + id);
            std::string in = "kx" + std::to_string(i) + "a" + id, out = "kx" + std::to_string(i) + "b" + id;
            made = Sh("ip netns add " + ns[i]) == 0 && Sh("ip link add " + in + " type veth peer name " + out) == 0 &&
                   Sh("ip link set " + in + " netns " + ns[i]) == 0 && Sh("ip link set " + out + " netns " + bridge) == 0 &&
                   Sh("ip -n " + bridge + " link set " + out + " master br0") == 0 &&
                   Sh("ip -n " + bridge + " link set " + out + " up") == 0 &&
                   Sh("ip -n " + ns[i] + " addr add " + Addr(i) + "/24 dev " + in) == 0 &&
                   Sh("ip -n " + ns[i] + " link set lo up") == 0 && Sh("ip -n " + ns[i] + " link set " + in + " up") == 0 &&
                   Sh("ip -n " + ns[i] + " route add default dev " + in) == 0;
        }
    }
    ~Lan() {
        for (const std::string& n : ns)
            Sh("ip netns del " + n);
        Sh("ip netns del " + bridge);
    }
    static std::string Addr(int i) {
        return "10.77.0." + std::to_string(i + 1);
    }
    // 20 % of the datagrams matching match lost on the way in, in the kernel of machine i.
    bool Lossy(int i, const std::string& match) {
        return Sh("ip netns exec " + ns[i] + " nft add table inet lossy") == 0 &&
               Sh("ip netns exec " + ns[i] + " nft add chain inet lossy inp '{ type filter hook input priority 0; }'") ==
                   0 &&
               Sh("ip netns exec " + ns[i] + " nft add rule inet lossy inp " + match +
                  " numgen random mod 100 '<' 20 drop") == 0;
    }
    std::vector<std::string> On(int i, std::vector<std::string> argv) const {
        argv.insert(argv.begin(), {"ip", "netns", "exec", ns[i]});
        return argv;
    }
};

std::string SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}



// A LAN of that many machines, or null with the reason it cannot be made here.
std::unique_ptr<Lan> MakeLan(int machines, std::string* why) {
    if (geteuid() != 0)
        *why = "needs root to make network namespaces (CI runs it as root)";
    else if (Sh("ip -V") != 0)
        *why = "needs ip (package iproute2, scripts/install-deps.sh installs it)";
    else if (Sh("nft --version") != 0)
        *why = "needs nft (package nftables, scripts/install-deps.sh installs it)";
    if (!why->empty())
        return nullptr;
    std::unique_ptr<Lan> lan(new Lan(machines));
    if (lan->made)
        return lan;
    *why = "cannot make network namespaces here";
    return nullptr;
}

std::vector<std::string> Sim(const std::vector<std::string>& args) {
    std::vector<std::string> a = {KELVAX_SIM_EXE, GeneratedDataDir()};
    a.insert(a.end(), args.begin(), args.end());
    return a;
}

// Machine 0 hosts on 7847; client c reaches it through its own relay on the host's machine
// (port 7847 + c). The kernel of every machine loses a fifth of what comes in on the relayed
// ports.
void RaceOverLossyLan(Lan* lan, int players, int track) {
    const int port = 7847;
    std::string relayed = std::to_string(port + 1) + "-" + std::to_string(port + 3);
    ASSERT_TRUE(lan->Lossy(0, "udp dport " + relayed));
    for (int c = 1; c < players; c++)
        ASSERT_TRUE(lan->Lossy(c, "udp sport " + relayed));
    std::string dir = MakeTempDir("netns");
    std::vector<PeerProcess> relays(static_cast<size_t>(players));
    for (int c = 1; c < players; c++)
        StartPeerProcess(&relays[c],
                         lan->On(0, {"env",
                                     "KVX_RELAY=" + std::to_string(port + c) + "," + std::to_string(port) + "," +
                                         std::to_string(16 + c) + ",400",
                                     SelfExe()}),
                         dir, "relay" + std::to_string(c));
    std::vector<PeerProcess> peers(static_cast<size_t>(players));
    StartPeerProcess(&peers[0], lan->On(0, Sim(NetHostArgs(port, players, track))), dir, "host");
    ASSERT_TRUE(WaitForFileText(peers[0].err, "net: hosting on port", 60000));
    for (int c = 1; c < players; c++)
        StartPeerProcess(&peers[c], lan->On(c, Sim(NetClientArgs(Lan::Addr(0), port + c, c + 2))), dir,
                         "client" + std::to_string(c));
    WaitPeerProcesses(&peers, 480000);
    for (int c = 1; c < players; c++)
        KillPeerProcess(&relays[c]);
    ExpectOneOutcome(peers, players);
    for (const PeerProcess& p : peers)
        EXPECT_EQ(FileText(p.err).find("disconnected"), std::string::npos) << "a peer was dropped while it still sent";
    RemoveTree(dir);
}

}  // namespace

TEST(NetNamespace, LossyDelayedLinkBetweenTwoMachinesEndsInOneOrder) {
    std::string why;
    std::unique_ptr<Lan> lan = MakeLan(2, &why);
    if (!lan)
        GTEST_SKIP() << why;
    RaceOverLossyLan(lan.get(), 2, 1);
}

TEST(NetNamespace, LossyDelayedLanOfThreeMachinesEndsInOneOrder) {
    std::string why;
    std::unique_ptr<Lan> lan = MakeLan(3, &why);
    if (!lan)
        GTEST_SKIP() << why;
    RaceOverLossyLan(lan.get(), 3, 3);
}

TEST(NetNamespace, LossyDelayedLanOfFourMachinesEndsInOneOrder) {
    std::string why;
    std::unique_ptr<Lan> lan = MakeLan(4, &why);
    if (!lan)
        GTEST_SKIP() << why;
    RaceOverLossyLan(lan.get(), 4, 1);
}

// A client on another machine of the LAN finds the host by broadcast and joins it.
TEST(NetNamespace, ClientFindsTheHostOnTheLanByBroadcast) {
    std::string why;
    std::unique_ptr<Lan> lan = MakeLan(3, &why);
    if (!lan)
        GTEST_SKIP() << why;
    std::string dir = MakeTempDir("netdisc");
    std::vector<PeerProcess> peers(2);
    StartPeerProcess(&peers[0], lan->On(0, Sim(NetHostArgs(7847, 2, 1))), dir, "host");
    ASSERT_TRUE(WaitForFileText(peers[0].err, "net: hosting on port", 60000));
    StartPeerProcess(&peers[1],
                     lan->On(2, Sim({"--discover", "--port", "7847", "--autopilot", "--frame-ms", "2", "--timeout",
                                    "60", "--character", "3"})),
                     dir, "client");
    EXPECT_TRUE(WaitForFileText(peers[1].err, "found host 10.77.0.1\n", 60000)) << FileText(peers[1].err);
    EXPECT_TRUE(WaitForFileText(peers[0].err, "net: player 1 joined from 10.77.0.3:", 60000)) << FileText(peers[0].err);
    for (PeerProcess& p : peers)
        KillPeerProcess(&p);
    RemoveTree(dir);
}

// The probe measures a round trip where the machine allows unprivileged ICMP sockets; where
// it does not, it reports "no ping" once and the game socket works as ever.
TEST(NetNamespace, IcmpProbeMeasuresWhereAllowedAndReportsNoPingElsewhere) {
    std::string why;
    std::unique_ptr<Lan> lan = MakeLan(2, &why);
    if (!lan)
        GTEST_SKIP() << why;
    ASSERT_EQ(Sh("ip netns exec " + lan->ns[0] + " sysctl -w net.ipv4.ping_group_range='0 2147483647'"), 0);
    std::string dir = MakeTempDir("netping");
    struct {
        int machine;
        std::string target;
        int measured;   // 1: a round trip, 0: no answer, -1: no ping here
    } cases[] = {{0, Lan::Addr(1), 1}, {0, "10.77.0.99", 0}, {1, Lan::Addr(0), -1}};
    for (const auto& c : cases) {
        std::vector<PeerProcess> p(1);
        StartPeerProcess(&p[0], lan->On(c.machine, {"env", "KVX_PING=" + c.target + ",1000", SelfExe()}), dir, "ping");
        WaitPeerProcesses(&p, 30000);
        std::string out = FileText(p[0].out), err = FileText(p[0].err);
        int ms = -2, unavailable = -1, host = -2;
        ASSERT_EQ(sscanf(LineStarting(out, "ping").c_str(), "ping %d unavailable %d host %d", &ms, &unavailable, &host),
                  3)
            << out << err;
        EXPECT_EQ(host, 0) << c.target;   // the game socket opens whatever the probe found
        EXPECT_EQ(unavailable, c.measured < 0 ? 1 : 0) << c.target;
        EXPECT_EQ(err.find("net: no ping") != std::string::npos, c.measured < 0) << err;
        if (c.measured > 0) {
            EXPECT_GE(ms, 0) << c.target;
            EXPECT_LT(ms, 1000) << c.target;
        } else {
            EXPECT_EQ(ms, -1) << c.target;
        }
    }
    RemoveTree(dir);
}
