// Files that are a fixed number of little-endian int32 words and nothing else: the settings
// file and the save slots.
#pragma once

#include <cstddef>
#include <cstdint>

// count words into 4 * count bytes.
void EncodeWords(const int32_t* words, int count, uint8_t* out);
// 1 and words filled when len is exactly 4 * count; else 0 (words untouched) with the reason
// in why.
int DecodeWords(const uint8_t* data, size_t len, int32_t* words, int count, char* why, size_t whySize);
