// Stands in for the options, results and credits screens until they are built.
#include "ui/flow_screens.h"

int OptionsMenuScreen() { return SCREEN_RESULT_BACK; }
int LoadSaveScreen() { return SCREEN_RESULT_BACK; }
int TimeRankingScreen() { return SCREEN_RESULT_BACK; }
int CreditsScreen() { return 1; }
