// A network race between two machines in network namespaces of their own, joined by a veth
// pair: the kernel loses 20 % of the datagrams (nftables), and a seeded relay of the test
// holds each datagram 150 ms +- 50 ms (which reorders them) and sends 5 % of them twice.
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
#include <string>
#include <vector>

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
int RelayMain(const char* spec) {
    int listenPort = 0, target = 0, life = 0;
    unsigned seed = 1;
    if (sscanf(spec, "%d,%d,%u,%d", &listenPort, &target, &seed, &life) != 4)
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

struct RelayEntry {
    RelayEntry() {
        if (const char* spec = getenv("KVX_RELAY"))
            _exit(RelayMain(spec));
    }
} s_relayEntry;

// ---- The test ----

int Sh(const std::string& cmd) {
    return system((cmd + " >/dev/null 2>&1").c_str());
}

// Two namespaces joined by veth, removed again whatever happens.
struct Namespaces {
    std::string a, b;
    bool made = false;
    Namespaces() {
        std::string id = std::to_string(getpid() % 100000);
        a = "kvxa" + id;
        b = "kvxb" + id;
        std::string va = "kva" + id, vb = "kvb" + id;
        made = Sh("ip netns add " + a) == 0 && Sh("ip netns add " + b) == 0 &&
               Sh("ip link add " + va + " type veth peer name " + vb) == 0 &&
               Sh("ip link set " + va + " netns " + a) == 0 && Sh("ip link set " + vb + " netns " + b) == 0 &&
               Sh("ip -n " + a + " addr add 10.77.0.1/24 dev " + va) == 0 &&
               Sh("ip -n " + b + " addr add 10.77.0.2/24 dev " + vb) == 0 &&
               Sh("ip -n " + a + " link set lo up") == 0 && Sh("ip -n " + b + " link set lo up") == 0 &&
               Sh("ip -n " + a + " link set " + va + " up") == 0 && Sh("ip -n " + b + " link set " + vb + " up") == 0;
    }
    ~Namespaces() {
        Sh("ip netns del " + a);
        Sh("ip netns del " + b);
    }
    // 20 % of the game's datagrams lost on the way in, in the kernel of namespace ns.
    bool Lossy(const std::string& ns, const std::string& match) {
        return Sh("ip netns exec " + ns + " nft add table inet lossy") == 0 &&
               Sh("ip netns exec " + ns + " nft add chain inet lossy inp '{ type filter hook input priority 0; }'") ==
                   0 &&
               Sh("ip netns exec " + ns + " nft add rule inet lossy inp " + match + " numgen random mod 100 '<' 20 drop") ==
                   0;
    }
};

std::string SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

}  // namespace

TEST(NetNamespace, LossyDelayedLinkBetweenTwoMachinesEndsInOneOrder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make network namespaces (CI runs it as root)";
    if (Sh("nft --version") != 0)
        GTEST_SKIP() << "needs nft (package nftables, scripts/install-deps.sh installs it)";
    GeneratedDataDir();
    Namespaces ns;
    if (!ns.made)
        GTEST_SKIP() << "cannot make network namespaces here";
    const int port = 7847, relay = 7848;
    ASSERT_TRUE(ns.Lossy(ns.a, "udp dport " + std::to_string(relay)));
    ASSERT_TRUE(ns.Lossy(ns.b, "udp sport " + std::to_string(relay)));
    std::string dir = MakeTempDir("netns");
    std::vector<PeerProcess> all(3);
    StartPeerProcess(&all[2],
                     {"ip", "netns", "exec", ns.a, "env",
                      "KVX_RELAY=" + std::to_string(relay) + "," + std::to_string(port) + ",17,400", SelfExe()},
                     dir, "relay");
    std::vector<std::string> host = {"ip", "netns", "exec", ns.a, KELVAX_SIM_EXE, GeneratedDataDir()};
    std::vector<std::string> hostArgs = NetHostArgs(port, 2, 1);
    host.insert(host.end(), hostArgs.begin(), hostArgs.end());
    StartPeerProcess(&all[0], host, dir, "host");
    ASSERT_TRUE(WaitForFileText(all[0].err, "net: hosting on port", 60000));
    std::vector<std::string> client = {"ip", "netns", "exec", ns.b, KELVAX_SIM_EXE, GeneratedDataDir()};
    std::vector<std::string> clientArgs = NetClientArgs("10.77.0.1", relay, 3);
    client.insert(client.end(), clientArgs.begin(), clientArgs.end());
    StartPeerProcess(&all[1], client, dir, "client");
    std::vector<PeerProcess> peers = {all[0], all[1]};
    WaitPeerProcesses(&peers, 360000);
    KillPeerProcess(&all[2]);
    ExpectOneOutcome(peers, 2);
    for (const PeerProcess& p : peers)
        EXPECT_EQ(FileText(p.err).find("disconnected"), std::string::npos) << "a peer was dropped while it still sent";
    RemoveTree(dir);
}
