// Racers shown on the front-end screens: a character with an animation, drawn at a fixed
// place in front of the screen camera (character selection, results, time ranking, title).
#pragma once

// The turn that shows a racer's face to the screen camera.
#define RACER_FACING 2048

// Gives racer `player` (0-4) the character (charId and displayCharId), the animation animId
// from its first frame, and modelCharId 0.
void SetPlayerCharacter(int player, int charId, int animId);
// Racer `player` keeps its character and starts animation animId.
void SetRacerAnimation(int player, int animId);
// One frame of racer `player`'s animation stream.
void StepRacerModel(int player);
// Draws racer `player` standing with its feet near screen point (sx, sy) of the 640 x 480
// screen, depth units away, turned by angle (4096 a turn). Nothing for a racer outside 0-4
// or without a model.
void DrawRacerModel(int player, int sx, int sy, int depth, int angle);

// The screens draw models on the whole 640 x 480 screen at a projection scale of 512,
// whatever the last race's viewports were; the end puts the race's view back.
struct FullScreenView {
    int saved[9];
};
void BeginFullScreenView(FullScreenView* v);
void EndFullScreenView(const FullScreenView* v);
