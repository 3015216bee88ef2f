// Generated front-end art drawn onto the menu pages: character portraits, course emblems and
// the credits' view pictures.
#pragma once

#include "raw/gen_raw_paint.h"

// Portrait cells and emblem cells: 34 x 34 pictures in 35-texel cells from (0, 96).
#define GEN_FE_CELL 35
#define GEN_FE_PICTURE 34
#define GEN_FE_TOP 96

// Ten character portraits (character c at cell c % 5, row c / 5) over the page's panel.
void Gen_PaintCharacterPortraits(GenImage* img);
// Five course emblems (course t - 1 at cell t - 1, row 0) and the won emblem (cell 0, row 1).
void Gen_PaintCourseEmblems(GenImage* img);

// The credits' view cells (128 x 128, four a page in two rows of two, cell = 4 page + k):
// cells 0-4 the five courses seen from above, the others the racers' faces.
#define GEN_VIEW_CELL 128
void Gen_PaintCreditViews(GenImage* img, int page);
