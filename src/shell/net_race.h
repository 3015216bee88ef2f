// A network race started from the command line (until the lobby screens exist): host a
// session and wait for its clients, or join one, then race it in the game's own race loop.
#pragma once

struct NetRaceOptions {
    int port;              // game port (the host's, or the one to join on)
    int players;           // host: racers including the host, 2-4
    int track;             // host: track id 1-5
    int subMode;           // host: SUBMODE_NORMAL or SUBMODE_BALLOON
    int character;         // this machine's character 0-9
    unsigned timeoutMs;    // longest wait for the clients (host) or for the start (client)
    const char* name;      // this machine's player name
};

// Host: opens the session, waits until players - 1 clients have joined, starts the game.
// 1 when the game started; 0 after a clear message when the port cannot be opened or the
// clients did not all come within the time-out.
int NetRaceServe(const NetRaceOptions* o);
// Client: joins the host at address and waits for the start. 1 when the game started, 0
// after a clear message otherwise.
int NetRaceJoin(const char* address, const NetRaceOptions* o);
// Client: finds a host on the LAN by broadcasting discovery requests on port (one a second)
// until one answers or timeoutMs pass; 1 with its dotted address in ip, else 0 after a clear
// message.
int NetRaceDiscover(int port, unsigned timeoutMs, char* ip, int ipLen);
// The race of the started game, in the race loop; returns its RaceExit code.
int NetRaceRun();
// After the race: leaves the session.
void NetRaceClose();
// The common final order as racer indices, best first; returns how many.
int NetRaceFinalOrder(int* order, int max);
