// Audio file writers of the data set: WAV, and the ADX, ADP and raw streams the game
// decodes itself. The encoders replay the game's decoders exactly.
#pragma once

#include <cstdint>
#include <vector>

// 16-bit PCM RIFF/WAVE file of interleaved samples.
std::vector<uint8_t> Gen_BuildWav16(const std::vector<int16_t>& samples, int rate, int channels);
// ADX file (encoding 3, 18-byte frames, 4 bits) of interleaved samples, 1 or 2 channels.
std::vector<uint8_t> Gen_EncodeAdx(const std::vector<int16_t>& samples, int channels, int rate,
                                   int cutoff);
// Headerless ADP bytes: stereo one byte per frame (high nibble left), mono low nibble first.
std::vector<uint8_t> Gen_EncodeAdp(const std::vector<int16_t>& samples, int channels);
// Raw little-endian 16-bit samples (the SON format is 44100 Hz stereo).
std::vector<uint8_t> Gen_BuildRaw16(const std::vector<int16_t>& samples);
