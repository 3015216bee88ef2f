// Stand-ins for other developers' modules used by the race rules; dropped at merge.
#include "stubs/stubs_rules.h"

void UpdateRaceSFX() {
}

void SaveReplayLog() {
}

int NetRaceResultFinal() {
    return 0;
}
