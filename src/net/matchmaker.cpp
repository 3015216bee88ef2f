// Matchmaker and sign-in.
#include "net/matchmaker.h"

#include <cstdio>

// Holds up to 32 characters and a terminator; snprintf cuts longer names, and a null name leaves
// it empty.
static char s_fallbackUsername[33];

void MatchmakerSetFallbackUsername(const char* name) {
    snprintf(s_fallbackUsername, sizeof(s_fallbackUsername), "%s", name ? name : "");
}
