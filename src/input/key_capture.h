// Key capture for text entry and for remapping keys on the options screen.
#pragma once

#define TYPED_LETTER_ROWS 46

// Scan code of each text-entry row: A-Z, 0-9, then space , . ' - = / [ ] ;
extern const int g_typedLetterCodes[TYPED_LETTER_ROWS];

// Row of the first held key (scan codes in order) that is in the text-entry table, or -1.
int ScanTypedLetter();
// Key remapping: player 0 or 1 is being remapped and has `assigned` (0..10) keys set so
// far; *latch is the capture latch kept by the screen. Returns the accepted scan code, or
// -1. A key is accepted only after every key was released once.
int ScanInputForAction(int player, int assigned, int* latch);
// 1 when a scan code may be assigned to a racer key.
int IsRemappableKey(int code);
