// Viewports and the composition of the race frame.
#pragma once

// Screen record 0 from the display size.
void SetScreenDimensions();
// Viewport layout for the current number of human players.
void ApplyViewportGeometry();
