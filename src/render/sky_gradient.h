// Sky gradient page of the panorama.
#pragma once

// Level set-up: builds the sky gradient page of the current track.
void GenerateSkyGradientTpage();
