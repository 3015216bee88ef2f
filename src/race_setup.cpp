// Race start and racer set-up.
#include "race_setup.h"

void InitRaceStart() {
}
