// The structure-aware mutation of fuzz/fuzz_mutator.cpp, also used by the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

// Mutates data (size bytes, room for maxSize) in place: a field set to a boundary value, a
// cut after a field, or a much longer input. Returns the new size, 0 when nothing applied.
size_t FuzzMutateStructure(uint8_t* data, size_t size, size_t maxSize, unsigned seed);
