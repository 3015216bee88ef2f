// A whole game started in-process on a writable copy of the data set, with a frame clock
// that never waits, for the tests that drive the main flow and its screens.
#pragma once

// Fake time in milliseconds; sleeping advances it.
extern unsigned g_testFakeNow;
// StartUp on a fresh writable data directory named by tag (fails the test when it cannot),
// then the frame cap's clock replaced by the fake one.
void StartGameForTests(const char* tag);
// The same on a data directory the caller made (a second process on the first one's files).
void StartGameInDirForTests(const char* dir);
