// One model of a loaded scene (the menu scene's item models and course previews) drawn on its
// own, turning, at a point of the 640 x 480 screen.
#pragma once

// Entry objIndex of the object table at screen (cx, cy), `scale` screen pixels per 1000
// model units at rest, turned by yaw and tilted by pitch (12-bit angles). Nothing for an
// entry outside the table or with no polygons.
void RenderMenuModel(int objIndex, int cx, int cy, int scale, int yaw, int pitch);
