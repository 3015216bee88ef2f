// The credits' pages: where each page puts its text, frame, view picture and racers, and the
// steps the credits screen is made of (CreditsScreen itself is in ui/flow_screens.h).
#pragma once

#define CREDIT_PAGE_COUNT 37
// The page that closes the roll: longer, with every selectable character in a turning circle.
#define CREDIT_LAST_PAGE 36
// Pages with one turning character in their frame, and the characters they show.
#define CREDIT_FIRST_STAR_PAGE 23
#define CREDIT_STAR_PAGES 4
extern const int g_creditStarChars[CREDIT_STAR_PAGES];
// View picture cells: four 128 x 128 cells a page, ten in all.
#define CREDIT_VIEW_CELLS 10

// Where a page draws, in the 640 x 480 screen. A width of 0: the page has none.
struct CreditPageLayout {
    int centreX;
    int frameType;                  // 0 none, 1-3
    int frameX, frameY, frameW, frameH;   // on screen
    int frameU, frameV, frameUW, frameVH; // texels of the frame picture
    int viewX, viewY, viewW, viewH; // the view picture on the side opposite the text
    int viewCell;                   // 0-9
    int textTop;                    // first text line
    int starChar;                   // character turning in the frame, -1 none
};
// 0 for a page outside 0-36.
int GetCreditPageLayout(int page, CreditPageLayout* out);
// The page's markup: "@0", "@1", "@2" start a line in font block 0-2, "@x" ends.
const char* CreditPageText(int page);
// Lines of a markup text: font block and up to 39 characters each; returns the count.
int ParseCreditPage(const char* markup, int* blocks, char lines[][40], int maxLines);

// The credits' pictures: the character pages into pages 0-1, the frames into 2, the views
// into 3-5; the screen's background goes to page 6. Begin keeps the page roles it replaces
// and End puts them back.
void BeginCreditPictures();
void EndCreditPictures();
// One page, faded in, until its time is up or start; 0 when start with confirm skips the rest.
int ShowCreditPage(int page);
// One whole-screen picture of the ending; 0 when start with confirm skips the rest.
int ShowCreditsSlide(int index);
