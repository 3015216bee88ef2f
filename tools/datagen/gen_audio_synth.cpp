// Deterministic synthesis helpers.
#include "gen_audio_synth.h"

#include <cmath>

// Linear congruential step. The top 24 bits of the state, shifted down by 2^23 and divided by
// 2^23, give a value in [-1, 1).
float Gen_NoiseNext(GenNoise* n) {
    n->state = n->state * 1664525u + 1013904223u;
    return (float)((int32_t)(n->state >> 8) - (1 << 23)) / (float)(1 << 23);
}

float Gen_Wave(int wave, double phase) {
    // Wraps phase into [0, 1), so accumulated or negative phases work. The triangle runs from -1
    // at phase 0 to +1 at 0.5; square and saw peak at 0.7, and the sine at 1.
    phase -= std::floor(phase);
    switch (wave) {
    case GEN_TRIANGLE: return (float)(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    case GEN_SQUARE: return phase < 0.5 ? 0.7f : -0.7f;
    case GEN_SAW: return (float)(2.0 * phase - 1.0) * 0.7f;
    default: return (float)std::sin(2.0 * M_PI * phase);
    }
}

void Gen_AddTone(std::vector<float>& buf, int rate, double start, double dur, double f0, double f1,
                 int wave, float amp, double attack, double decay) {
    // Start and length round down to whole samples, and a non-positive length writes nothing.
    long s0 = (long)(start * rate), n = (long)(dur * rate);
    if (n <= 0)
        return;
    double phase = 0.0;
    // fMul is the n-th root of f1 / f0, so after n samples the frequency has swept from f0 to f1.
    // For example, 220 to 440 Hz over one second at 44100 Hz multiplies f by 2^(1/44100) each
    // sample.
    double f = f0;
    // Sweep and decay run as per-sample multipliers.
    double fMul = f0 > 0 && f1 > 0 ? std::exp(std::log(f1 / f0) / (double)n) : 1.0;
    // The decay envelope falls to 1/e after decay seconds; decay <= 0 keeps it at 1.
    double dMul = decay > 0 ? std::exp(-1.0 / (decay * rate)) : 1.0;
    double dEnv = 1.0;
    // The release lasts 4 ms, which is 176 samples at 44100 Hz. A zero attack gives attackN 0, so
    // the fade-in branch never runs.
    long attackN = (long)(attack * rate), releaseN = (long)(0.004 * rate);
    for (long i = 0; i < n; i++, f *= fMul, dEnv *= dMul) {
        long k = s0 + i;
        double ph = phase;
        phase += f / rate;
        if (phase >= 1.0)
            phase -= std::floor(phase);
        // Phase advances even for samples outside the buffer, so a note clipped at either end
        // keeps its pitch path.
        if (k < 0 || k >= (long)buf.size())
            continue;
        double env = dEnv;
        if (i < attackN)
            env *= (double)i / attackN;
        if (n - i < releaseN)   // short release against clicks
            env *= (double)(n - i) / releaseN;
        buf[(size_t)k] += amp * (float)env * Gen_Wave(wave, ph);
    }
}

void Gen_AddNoise(std::vector<float>& buf, int rate, double start, double dur, float amp,
                  double lowpass, double attack, double decay, uint32_t seed) {
    // The seed is scrambled so that nearby seeds give unrelated streams, while the same seed
    // always yields the same noise.
    GenNoise nz = {seed * 2654435761u + 12345u};
    long s0 = (long)(start * rate), n = (long)(dur * rate);
    double dMul = decay > 0 ? std::exp(-1.0 / (decay * rate)) : 1.0;
    double dEnv = 1.0;
    long attackN = (long)(attack * rate), releaseN = (long)(0.004 * rate);
    float lp = 0.0f;
    for (long i = 0; i < n; i++, dEnv *= dMul) {
        long k = s0 + i;
        float v = Gen_NoiseNext(&nz);
        // One-pole low-pass filter: lowpass 1 passes the white noise unchanged, and smaller values
        // smooth it more.
        lp += (float)lowpass * (v - lp);
        if (k < 0 || k >= (long)buf.size())
            continue;
        double env = dEnv;
        if (i < attackN)
            env *= (double)i / attackN;
        if (n - i < releaseN)
            env *= (double)(n - i) / releaseN;
        buf[(size_t)k] += amp * (float)env * lp;
    }
}

std::vector<int16_t> Gen_ToPcm16(const std::vector<float>& buf, float peak) {
    float m = 0.0f;
    for (float v : buf)
        m = std::fmax(m, std::fabs(v));
    // Normalises so the loudest sample lands at peak * 32767; an all-zero buffer gets gain 0 and
    // stays silent.
    float g = m > 0.0f ? peak * 32767.0f / m : 0.0f;
    std::vector<int16_t> out(buf.size());
    for (size_t i = 0; i < buf.size(); i++) {
        long v = std::lround(buf[i] * g);
        // The clamp keeps a peak above 1 from wrapping the 16-bit values.
        out[i] = (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return out;
}

void Gen_Resonate(const std::vector<float>& in, std::vector<float>& out, int rate, double freq,
                  double bandwidth) {
    // Two-pole resonator. The pole radius r moves toward 1 as bandwidth shrinks, the pole angle
    // sets freq, and 1 - r scales the input.
    double r = std::exp(-M_PI * bandwidth / rate);
    double a1 = 2.0 * r * std::cos(2.0 * M_PI * freq / rate), a2 = -r * r;
    double g = 1.0 - r;
    double y1 = 0.0, y2 = 0.0;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); i++) {
        double y = g * in[i] + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        out[i] = (float)y;
    }
}
