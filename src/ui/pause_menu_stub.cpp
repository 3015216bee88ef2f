// Stands in for the pause menu's drawing until it is built: the menu works but is not drawn.
#include "ui/pause_menu.h"

void DrawPauseOverlay() {
}
