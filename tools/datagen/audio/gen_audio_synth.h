// Small deterministic synthesiser shared by the effect, commentary and music writers.
#pragma once

#include <cstdint>
#include <vector>

// Seeded noise source (no global state, so the output never depends on call order elsewhere).
struct GenNoise {
    uint32_t state;
};
float Gen_NoiseNext(GenNoise* n);   // -1..1

enum GenWave { GEN_SINE, GEN_TRIANGLE, GEN_SQUARE, GEN_SAW };

// Oscillator value of a wave at phase 0..1.
float Gen_Wave(int wave, double phase);

// Adds a tone to a mono float buffer: frequency sweeps exponentially from f0 to f1, linear
// attack and exponential-ish decay (decay = seconds to fall to about 1/e, 0 = none).
void Gen_AddTone(std::vector<float>& buf, int rate, double start, double dur, double f0, double f1,
                 int wave, float amp, double attack, double decay);
// Adds noise, optionally low-passed (lowpass 0..1, 1 = unfiltered), with attack and decay.
void Gen_AddNoise(std::vector<float>& buf, int rate, double start, double dur, float amp,
                  double lowpass, double attack, double decay, uint32_t seed);
// Scales the buffer so its peak is `peak` (0..1) and converts to 16-bit.
std::vector<int16_t> Gen_ToPcm16(const std::vector<float>& buf, float peak);
// A two-pole resonator over a buffer (centre frequency, bandwidth in Hz).
void Gen_Resonate(const std::vector<float>& in, std::vector<float>& out, int rate, double freq,
                  double bandwidth);
