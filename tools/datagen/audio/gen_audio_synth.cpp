// Deterministic synthesis helpers.
#include "audio/gen_audio_synth.h"

#include <cmath>

// Advances a linear congruential state, keeps its top 24 bits and centres them, so the result runs
// from -1.0 (state >> 8 = 0) up to just under 1.0; the same starting state always gives the same
// sequence.
float Gen_NoiseNext(GenNoise* n) {
    n->state = n->state * 1664525u + 1013904223u;
    return (float)((int32_t)(n->state >> 8) - (1 << 23)) / (float)(1 << 23);
}

float Gen_Wave(int wave, double phase) {
    // Wraps the phase into [0, 1), so 2.25 becomes 0.25 and -0.25 becomes 0.75.
    phase -= std::floor(phase);
    switch (wave) {
    // Rises from -1 at phase 0 to 1 at 0.5 and falls back to -1 at 1; square and saw are scaled to
    // 0.7.
    case GEN_TRIANGLE: return (float)(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    case GEN_SQUARE: return phase < 0.5 ? 0.7f : -0.7f;
    case GEN_SAW: return (float)(2.0 * phase - 1.0) * 0.7f;
    default: return (float)std::sin(2.0 * M_PI * phase);
    }
}

void Gen_AddTone(std::vector<float>& buf, int rate, double start, double dur, double f0, double f1,
                 int wave, float amp, double attack, double decay) {
    long s0 = (long)(start * rate), n = (long)(dur * rate);
    // Only the part inside the buffer is rendered; the phase runs from the note's start.
    long first = s0 < 0 ? -s0 : 0;
    // Clips to the buffer end, e.g. a 100-sample buffer with s0 = 90 and n = 20 gives last = 10.
    long last = s0 + n > (long)buf.size() ? (long)buf.size() - s0 : n;
    if (n <= 0 || first >= last)
        return;
    // Sweep and decay run as per-sample multipliers.
    double fMul = f0 > 0 && f1 > 0 ? std::exp(std::log(f1 / f0) / (double)n) : 1.0;
    // After decay * rate samples the envelope has fallen to 1/e.
    double dMul = decay > 0 ? std::exp(-1.0 / (decay * rate)) : 1.0;
    double f = f0 * std::pow(fMul, (double)first);
    double dEnv = std::pow(dMul, (double)first);
    double phase = 0.0;
    // With a sweep the phase restarts at zero when the note starts before the buffer.
    if (first > 0)
        phase = fMul == 1.0 ? f0 * first / rate : 0.0;
    // The release lasts 4 ms, e.g. 192 samples at 48000 Hz.
    long attackN = (long)(attack * rate), releaseN = (long)(0.004 * rate);
    float* out = buf.data() + s0;
    double inc = f / rate, incMul = fMul;
    for (long i = first; i < last; i++) {
        phase -= (double)(long)phase;
        float w;
        switch (wave) {
        case GEN_TRIANGLE: w = (float)(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase); break;
        case GEN_SQUARE: w = phase < 0.5 ? 0.7f : -0.7f; break;
        case GEN_SAW: w = (float)(2.0 * phase - 1.0) * 0.7f; break;
        default: w = (float)std::sin(2.0 * M_PI * phase); break;
        }
        double env = dEnv;
        // The attack ramp counts from the note's start, not from the first rendered sample.
        if (i < attackN)
            env *= (double)i / attackN;
        if (n - i < releaseN)   // short release against clicks
            env *= (double)(n - i) / releaseN;
        out[i] += amp * (float)env * w;
        phase += inc;
        // Multiplying the step each sample gives the exponential sweep.
        inc *= incMul;
        dEnv *= dMul;
    }
}

void Gen_AddNoise(std::vector<float>& buf, int rate, double start, double dur, float amp,
                  double lowpass, double attack, double decay, uint32_t seed) {
    // The seed is scrambled so that neighbouring seeds give unrelated noise.
    GenNoise nz = {seed * 2654435761u + 12345u};
    long s0 = (long)(start * rate), n = (long)(dur * rate);
    // Unlike Gen_AddTone, a burst that starts before the buffer is dropped entirely.
    if (s0 < 0 || n <= 0)
        return;
    if (s0 + n > (long)buf.size())
        n = (long)buf.size() - s0;
    double dMul = decay > 0 ? std::exp(-1.0 / (decay * rate)) : 1.0;
    double dEnv = 1.0;
    long attackN = (long)(attack * rate), releaseN = (long)(0.004 * rate);
    float lp = 0.0f, k = (float)lowpass;
    float* out = buf.data() + s0;
    for (long i = 0; i < n; i++) {
        nz.state = nz.state * 1664525u + 1013904223u;
        float v = (float)((int32_t)(nz.state >> 8) - (1 << 23)) * (1.0f / (float)(1 << 23));
        // One-pole low-pass: k = 1 passes the noise unchanged, and smaller k smooths it more.
        lp += k * (v - lp);
        double env = dEnv;
        if (i < attackN)
            env *= (double)i / attackN;
        if (n - i < releaseN)
            env *= (double)(n - i) / releaseN;
        out[i] += amp * (float)env * lp;
        dEnv *= dMul;
    }
}

std::vector<int16_t> Gen_ToPcm16(const std::vector<float>& buf, float peak) {
    const float* in = buf.data();
    size_t n = buf.size();
    float m = 0.0f;
    for (size_t i = 0; i < n; i++) {
        float a = in[i] < 0 ? -in[i] : in[i];
        if (a > m)
            m = a;
    }
    // A peak of 2.0 with peak = 0.5 gives g = 8191.75; a silent buffer gives g = 0 and all-zero
    // output.
    float g = m > 0.0f ? peak * 32767.0f / m : 0.0f;
    std::vector<int16_t> out(n);
    int16_t* o = out.data();
    for (size_t i = 0; i < n; i++) {
        float v = in[i] * g;
        // Rounds half away from zero, then clamps to the int16 range.
        long r = (long)(v < 0 ? v - 0.5f : v + 0.5f);
        o[i] = (int16_t)(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
    }
    return out;
}

void Gen_Resonate(const std::vector<float>& in, std::vector<float>& out, int rate, double freq,
                  double bandwidth) {
    // The pole radius shrinks as the bandwidth widens; 100 Hz at 48000 Hz gives r of about 0.9935.
    double r = std::exp(-M_PI * bandwidth / rate);
    double a1 = 2.0 * r * std::cos(2.0 * M_PI * freq / rate), a2 = -r * r;
    double g = 1.0 - r;
    double y1 = 0.0, y2 = 0.0;
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); i++) {
        // The filter state starts at zero, so the output rings up from silence.
        double y = g * in[i] + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        out[i] = (float)y;
    }
}
