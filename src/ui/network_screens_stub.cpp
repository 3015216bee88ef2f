// Stands in for the network lobby screens until network play is built: back to the menu.
#include "ui/flow_screens.h"

int NetworkScreen() { return SCREEN_RESULT_BACK; }
int NetworkScreenReentry() { return SCREEN_RESULT_BACK; }
