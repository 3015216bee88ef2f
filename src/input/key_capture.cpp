// Key capture for text entry and for remapping keys on the options screen.
#include "input/key_capture.h"

#include "input/input.h"
#include "input/input_words.h"

// A row's position is what ScanTypedLetter returns, so reordering this table changes which
// character each returned row stands for.
const int g_typedLetterCodes[TYPED_LETTER_ROWS] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17,
    45, 21, 44,                                  // A-Z
    11, 2, 3, 4, 5, 6, 7, 8, 9, 10,              // 0-9
    57, 51, 52, 40, 12, 13, 53, 26, 27, 39,      // space , . ' - = / [ ] ;
};

int ScanTypedLetter() {
    // Scan codes are tried from low to high, so when several listed keys are held the lowest scan
    // code wins, not the lowest row.
    for (int code = 0; code < KEYSTATE_TABLE_SIZE; code++) {
        if (!InputKeyDown(code))
            continue;
        for (int row = 0; row < TYPED_LETTER_ROWS; row++)
            if (g_typedLetterCodes[row] == code)
                return row;
    }
    return -1;
}

int IsRemappableKey(int code) {
    static const int singles[] = {184, 157, 210, 211, 199, 207, 201, 209, 200, 208, 203, 205,
                                  181, 55, 74, 78, 156};
    if ((code >= 2 && code <= 28) || (code >= 30 && code <= 57) || (code >= 71 && code <= 73) ||
        (code >= 75 && code <= 77) || (code >= 79 && code <= 83))
        return 1;
    for (int s : singles)
        if (s == code)
            return 1;
    return 0;
}

int ScanInputForAction(int player, int assigned, int* latch) {
    if (!latch)
        return -1;
    if (assigned < 0)
        assigned = 0;
    if (assigned > 10)
        assigned = 10;
    // Player 0 owns entries 0-9 of g_keyMappingData and player 1 entries 10-19; any player value
    // other than 0 counts as player 1.
    const int32_t* own = &g_keyMappingData[player == 0 ? 0 : 10];
    const int32_t* other = &g_keyMappingData[player == 0 ? 10 : 0];
    int anyDown = 0;
    for (int code = 0; code < KEYSTATE_TABLE_SIZE; code++) {
        if (!InputKeyDown(code))
            continue;
        anyDown = 1;
        int refused = 0;
        // Only the first `assigned` own entries are refused, so keys of slots not yet set may be
        // taken again; all ten keys of the other player are refused.
        for (int i = 0; i < assigned; i++)
            if (own[i] == code)
                refused = 1;
        for (int i = 0; i < 10; i++)
            if (other[i] == code)
                refused = 1;
        // A refused key still sets anyDown, so the latch ends set whenever any key is down and
        // clears only on a scan with none held.
        if (refused || !IsRemappableKey(code) || *latch)
            continue;
        *latch = 1;
        return code;
    }
    *latch = anyDown;
    return -1;
}
