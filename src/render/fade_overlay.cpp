// Screen fades (the iris wipe).
#include "render/fade_overlay.h"

int g_fadeState = FADE_NONE;
int g_fadeLevel = 0;
int g_fadeSpeed = 0;

void UpdateFade() {
    if (g_fadeSpeed < 1)
        g_fadeSpeed = 1;   // a fade must end, or the loops waiting on it never leave
    if (g_fadeState == FADE_IN) {
        if (g_fadeLevel + g_fadeSpeed >= 0) {
            g_fadeLevel = 0;
            g_fadeState = FADE_NONE;
        } else {
            g_fadeLevel += g_fadeSpeed;
        }
    } else if (g_fadeState == FADE_OUT) {
        if (g_fadeLevel - g_fadeSpeed < -255) {
            g_fadeLevel = FADE_LEVEL_BLACK;
            g_fadeState = FADE_NONE;
        } else {
            g_fadeLevel -= g_fadeSpeed;
        }
    }
}

void StartFadeOut(int speed) {
    g_fadeState = FADE_OUT;
    g_fadeSpeed = speed;
}
