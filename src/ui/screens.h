// The screens between program start and a race: logos, title, the main, time-attack and
// multiplayer menus, the multiplayer join screen, character and course selection. Each
// returns a result code (ui/frontend.h) and leaves its choices in the race-state globals.
#pragma once

// Screen-to-screen memory (survives between visits).
extern int g_lastMenuSelection;
extern int g_lastTimeAttackSelection;
extern int g_lastMultiSelection;
extern int g_lastCourseSelection;

// Main menu cursor targets and the model shown per item.
extern const int g_mainMenuPositions[5];
extern const int g_menuModelIndices[5];
extern const int g_timeAttackMenuPositions[4];
extern const int g_multiModeModelIndices[2];
extern const int g_charPositionTable[10];
// Fill order of the computer racers, then the podium x offsets for 1..4 humans.
extern const int g_charSelDataBlock[20];

// Title: the logo colour presets (six colour components each) and the current preset.
extern const int g_titleLogoColorPresets[7][6];
extern int g_titleLogoPreset;

// Main flow, attract cycle: the two logo screens (1 when done).
int VamoLogoScreen();
int QuillmereLogoScreen();
// 1 start pressed; 2 attract requested or timed out (45 s; 1 s with KELVAX_DEMO_TRACE).
int TitleScreen();
// 1..5: grand prix, time attack, multiplayer, network, options; 0 back; 12345 idle.
int MainMenuScreen();
// 1..4: normal, reverse, balloon, tag; 0; 12345.
int TimeAttackModeSelect();
// Number of joined players 0..4 after 12 s; 0 on back.
int MultiPlayerScreen();
// 1 normal race, 2 balloon race; 0; 12345.
int MultiPlayerModeSelect();
// 1 when every human confirmed (computer racers filled); 0; 12345.
int CharacterSelectScreen();
// Track id 1..5; 0; 12345.
int CourseSelectScreen();

// Tests and the join screen: the device code joined as player p (0..3), -1 when none:
// 65536 + pad slot, 0 keyboard player 1, 1 keyboard player 2.
int MultiJoinDevice(int player);
