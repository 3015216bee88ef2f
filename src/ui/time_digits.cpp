// Times on the front-end screens, drawn with the pixel font so that they read on any data set.
#include "ui/time_digits.h"

#include <cstdio>

#include "ui/text_draw.h"

void FormatRaceTime(int32_t time, int style, char* out, size_t size) {
    if (!out || size == 0)
        return;
    if (style == TIME_STYLE_DASHES) {
        snprintf(out, size, "--.--.--");
        return;
    }
    if (time < 0)
        time = 0;
    int minutes = time / 3600;
    if (minutes > 99)
        minutes = 99;
    int seconds = (time / 60) % 60;
    int hundredths = (time % 60) * 100 / 60;
    snprintf(out, size, "%02d.%02d.%02d", minutes, seconds, hundredths);
}

void RenderTimeDigits(int x, int y, int32_t time, int style) {
    static const uint32_t kColour[4] = {0xFF808080u, 0xFFFFFFFFu, 0xFFFFE040u, 0xFF60E0FFu};
    char text[16];
    FormatRaceTime(time, style, text, sizeof(text));
    int s = style >= 0 && style <= 3 ? style : 1;
    DrawPixText(text, x, y, 3, kColour[s]);
}
