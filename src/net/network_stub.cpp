// Stands in for the race synchronisation until it is built: no traffic, the local order stands.
#include "net/network.h"

void NetLevelSyncBarrier() {
}

void UpdateNetworkHost() {
}

void UpdateNetworkClient() {
}

void SendNetworkHostData() {
}

void SendNetworkClientData() {
}

int NetRaceResultFinal() {
    return 0;
}
