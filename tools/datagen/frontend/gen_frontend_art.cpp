// Generated front-end art drawn onto the menu pages: character portraits and course emblems,
// in the colours the generated characters and courses use elsewhere.
#include "frontend/gen_frontend_art.h"

#include "chars/gen_chars.h"
#include "raw/gen_raw.h"

static void CellFrame(GenImage* img, int x, int y, GenRGB base) {
    Gen_Gradient(img, x, y, GEN_FE_PICTURE, GEN_FE_PICTURE, Gen_Scale(base, 130), Gen_Scale(base, 45));
    Gen_Outline(img, x, y, GEN_FE_PICTURE, GEN_FE_PICTURE, Gen_Scale(base, 25));
}

void Gen_PaintCharacterPortraits(GenImage* img) {
    for (int c = 0; c < 10; c++) {
        int x = GEN_FE_CELL * (c % 5), y = GEN_FE_TOP + GEN_FE_CELL * (c / 5);
        // The racer's head and shoulders in its model's swatches: the colour covering most of
        // the model fills most of the picture, so the portrait reads as the racer on the track.
        int main = Gen_CharMainSwatch(c);
        GenRGB body = Gen_CharSwatchColor(c, main);
        GenRGB face = Gen_CharSwatchColor(c, main == 0 ? 1 : 0);
        GenRGB trim = Gen_CharSwatchColor(c, main == 2 ? 1 : 2);
        Gen_Gradient(img, x, y, GEN_FE_PICTURE, GEN_FE_PICTURE, Gen_Scale(body, 112), Gen_Scale(body, 90));
        Gen_Outline(img, x, y, GEN_FE_PICTURE, GEN_FE_PICTURE, Gen_Scale(body, 35));
        int cx = x + GEN_FE_PICTURE / 2, cy = y + 14;
        Gen_FillRect(img, x + 6, y + 27, GEN_FE_PICTURE - 12, 5, trim);   // collar
        Gen_Disc(img, cx, cy, 9, Gen_Scale(body, 60));
        Gen_Disc(img, cx, cy + 1, 7, face);
        Gen_Disc(img, cx - 3, cy, 2, {255, 255, 255});
        Gen_Disc(img, cx + 3, cy, 2, {255, 255, 255});
        Gen_Put(img, cx - 3, cy, {24, 24, 40});
        Gen_Put(img, cx + 3, cy, {24, 24, 40});
        Gen_Line(img, cx - 2, cy + 4, cx + 2, cy + 4, Gen_Scale(face, 45));
    }
}

void Gen_PaintCourseEmblems(GenImage* img) {
    static const GenRGB kCourse[5] = {{40, 150, 210}, {150, 150, 170}, {170, 130, 80}, {200, 90, 40}, {40, 190, 90}};
    const GenRGB white = {255, 255, 255}, ink = {24, 24, 40};
    for (int t = 0; t < 5; t++) {
        int x = GEN_FE_CELL * t, y = GEN_FE_TOP;
        CellFrame(img, x, y, kCourse[t]);
        int cx = x + GEN_FE_PICTURE / 2, cy = y + GEN_FE_PICTURE / 2;
        switch (t) {
        case 0:   // island: sun over waves
            Gen_Ball(img, cx, cy - 4, 8, {255, 220, 60});
            for (int k = 0; k < 3; k++)
                Gen_Line(img, x + 4, cy + 6 + 4 * k, x + 29, cy + 6 + 4 * k, {200, 240, 255});
            break;
        case 1:   // city: three towers
            Gen_FillRect(img, x + 5, y + 12, 7, 18, {70, 70, 90});
            Gen_FillRect(img, x + 14, y + 5, 7, 25, {90, 90, 120});
            Gen_FillRect(img, x + 23, y + 15, 6, 15, {70, 70, 90});
            for (int k = 0; k < 5; k++)
                Gen_FillRect(img, x + 16, y + 8 + 4 * k, 3, 2, {255, 230, 120});
            break;
        case 2:   // ruin: broken columns
            Gen_FillRect(img, x + 6, y + 10, 5, 20, {230, 210, 170});
            Gen_FillRect(img, x + 15, y + 16, 5, 14, {230, 210, 170});
            Gen_FillRect(img, x + 24, y + 7, 5, 23, {230, 210, 170});
            Gen_FillRect(img, x + 4, y + 29, 27, 2, {120, 90, 60});
            break;
        case 3:   // factory: a gear
            Gen_Ring(img, cx, cy, 11, 5, {230, 230, 230});
            for (int k = 0; k < 4; k++) {
                Gen_FillRect(img, cx - 2, cy - 15 + 26 * (k & 1), 4, 4, {230, 230, 230});
                Gen_FillRect(img, cx - 15 + 26 * (k >> 1 & 1), cy - 2, 4, 4, {230, 230, 230});
            }
            break;
        default:   // emerald: a cut gem
            Gen_Ball(img, cx, cy, 11, {60, 230, 120});
            Gen_Line(img, cx - 11, cy, cx + 11, cy, {200, 255, 220});
            Gen_Line(img, cx, cy - 11, cx - 6, cy, {200, 255, 220});
            Gen_Line(img, cx, cy - 11, cx + 6, cy, {200, 255, 220});
            break;
        }
        Gen_Glyph(img, x + 2, y + 2, static_cast<char>('1' + t), 1, 1, white);
    }
    // The emblem of a course already won: a gold cup.
    int x = 0, y = GEN_FE_TOP + GEN_FE_CELL;
    CellFrame(img, x, y, {120, 90, 20});
    Gen_Ball(img, x + 17, y + 12, 9, {255, 210, 60});
    Gen_FillRect(img, x + 15, y + 20, 4, 7, {230, 180, 40});
    Gen_FillRect(img, x + 10, y + 27, 14, 3, {230, 180, 40});
    Gen_Outline(img, x + 10, y + 27, 14, 3, ink);
}
