// Writing the player's files so that a crash, a full disk or a kill at any moment leaves
// either the complete old file or the complete new one, never a torn one.
#pragma once

#include <cstddef>

// Writes len bytes to path through a temporary file beside it ("path.tmp"), flushed to the
// disk and renamed over path; missing directories on the way are created first. Returns 1
// when the new file is in place. On any failure the old file is left untouched, the
// temporary file removed, one line logged, and 0 returned.
// Called by every writer of settings, key maps, save slots, ghosts and replay logs.
int WriteFileAtomic(const char* path, const void* data, size_t len);

// Creates the missing directories of the directory part of path (relative paths stay
// relative). 1 when they all exist afterwards.
int MakeParentDirs(const char* path);
