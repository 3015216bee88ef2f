// Times on the front-end screens: 60ths of a second as minutes, seconds and hundredths.
#pragma once

#include <cstddef>
#include <cstdint>

// Time styles: dashes (not run), plain, a record, a second highlight.
enum TimeStyle {
    TIME_STYLE_DASHES = 0,
    TIME_STYLE_PLAIN = 1,
    TIME_STYLE_RECORD = 2,
    TIME_STYLE_ALT = 3
};

// "MM.SS.hh" of a time in 60ths of a second (negative counts as 0, minutes capped at 99);
// "--.--.--" for the dashes style.
void FormatRaceTime(int32_t time, int style, char* out, size_t size);
// The time drawn at (x, y) in the 640 x 480 frame, 16 units per character.
void RenderTimeDigits(int x, int y, int32_t time, int style);
