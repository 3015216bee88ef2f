// The race HUD.
#pragma once

// Course map shown in this race (from the option at race set-up).
extern int g_minimapToggle;
