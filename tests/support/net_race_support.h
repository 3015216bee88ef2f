// What the network race tests share: the kelvax-sim arguments of a host and a client, and
// the check that a race ended in one outcome on every machine.
#pragma once

#include <string>
#include <vector>

#include "peer_process.h"

// Arguments after the data directory: an autopilot host for players racers on track, and
// an autopilot client joining address:port with a character.
std::vector<std::string> NetHostArgs(int port, int players, int track);
std::vector<std::string> NetClientArgs(const std::string& address, int port, int character);
// Every machine exited 0 and printed the same final line naming each racer once, and each
// racer's lap count is the same on every machine (peers[0] is the host), and no machine
// logged one line over and over.
void ExpectOneOutcome(const std::vector<PeerProcess>& peers, int players);
