// The front end's moving pictures: the six-page wallpaper, the waving menu background and
// the title's swinging banner.
#pragma once

// Corner colours of the title banner (the title screen drifts them) and its swing angle.
extern int g_pressStartColorR[4];
extern int g_pressStartColorG[4];
extern int g_pressStartColorB[4];
extern int g_pressStartAngle;

// The wallpaper of pages g_uiTexPage .. + 5 over the display rectangle (logo screens).
void RenderLogoQuads();
// Page g_uiTexPage as a sheet that ripples diagonally (menus); skipped while it reloads.
void RenderWavingMenuBackground();
// The title banner from the bottom of page 0, swinging about a vertical axis.
void RenderTitleLogo();
