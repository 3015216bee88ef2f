// The options pages, for the screen and its tests.
#pragma once

#define OPTION_ENTRIES 37
#define OPTION_PAGES 7

// Art pages: the second holds the number digits (12 x 16 texels at y 240, digit d at x 12 d),
// the controls page the key caps (the resting cap, and beside it the cap being redefined).
#define OPTION_DIGIT_W 12
#define OPTION_DIGIT_H 16
#define OPTION_DIGIT_V 240
#define OPTION_KEYCAP_U 0
#define OPTION_KEYCAP_V 96
#define OPTION_KEYCAP_W 60
#define OPTION_KEYCAP_H 12
#define OPTION_KEYCAP_LIT_DU 64
// Screen x of the values beside the entries.
#define OPTION_VALUE_X 328

// First and last entry of a page (-1, -1 for the empty page 4).
void OptionPageEntries(int page, int* first, int* last);
// The label of an entry ("" for a blank row).
const char* OptionEntryLabel(int entry);
// 1 when the cursor stops on the entry now (blank rows, and the sound entries without a
// sound device, are passed over).
int OptionEntryUsable(int entry);
// Left (-1) or right (+1) on an entry with a value; 1 when the value changed.
int OptionChangeValue(int entry, int step);
// The value shown beside an entry, or -1 for entries without one.
int OptionEntryValue(int entry);
// The action key-map entry k (0-9) drives, as the key lists name it.
const char* OptionKeyEntryLabel(int k);
// Gamepad button assignment (entry 35): the input bits of the actions a pad with 3, 4, 5 or
// 6 buttons gives its buttons, in the order they are asked for (0: none).
extern const int g_remapActionBits[4][6];
