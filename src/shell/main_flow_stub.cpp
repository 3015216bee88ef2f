// Stands in for the menu scene set-up until the front end is built.
#include "shell/main_flow.h"

void InitOptionStuff() {
}
