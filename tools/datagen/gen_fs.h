// File helpers shared by the data set writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Creates a directory and its parents under the output root. 1 on success.
int Gen_MakeDirs(const std::string& path);
// Writes a whole file (parents created). 1 on success; prints why on failure.
int Gen_WriteFile(const std::string& path, const void* data, size_t len);
int Gen_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Joins a root and a data set path such as "./GENERAL/KELVAX.BIT".
std::string Gen_Path(const std::string& root, const char* rel);

// Little- and big-endian appenders for building files in memory.
void Gen_PutU8(std::vector<uint8_t>& b, unsigned v);
void Gen_PutLE16(std::vector<uint8_t>& b, int v);
void Gen_PutLE32(std::vector<uint8_t>& b, int32_t v);
void Gen_PutBE16(std::vector<uint8_t>& b, int v);
void Gen_PutBE32(std::vector<uint8_t>& b, int32_t v);
