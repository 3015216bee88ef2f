// The options pages, for the screen and its tests.
#pragma once

#define OPTION_ENTRIES 37
#define OPTION_PAGES 7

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
// Gamepad button assignment (entry 35): the input bits of the actions a pad with 3, 4, 5 or
// 6 buttons gives its buttons, in the order they are asked for (0: none).
extern const int g_remapActionBits[4][6];
