// Stands in for the logo, title, menu and selection screens until they are built: the logos
// pass, the title asks for the attract demo, every menu goes back.
#include "ui/flow_screens.h"

int VamoLogoScreen() { return 1; }
int QuillmereLogoScreen() { return 1; }
int TitleScreen() { return 2; }
int MainMenuScreen() { return SCREEN_RESULT_BACK; }
int TimeAttackModeSelect() { return SCREEN_RESULT_BACK; }
int MultiPlayerScreen() { return SCREEN_RESULT_BACK; }
int MultiPlayerModeSelect() { return SCREEN_RESULT_BACK; }
int CharacterSelectScreen() { return SCREEN_RESULT_BACK; }
int CourseSelectScreen() { return SCREEN_RESULT_BACK; }
void InitTitleScreen() {}
void InitOptionStuff() {}
