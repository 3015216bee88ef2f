// Matchmaker and sign-in.
#pragma once

// The name shown online when the player has not signed in (from --username).
void MatchmakerSetFallbackUsername(const char* name);
