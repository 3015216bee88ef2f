// Synthesised sound effects and commentary pieces. Loops (engine, vehicle, flying, water)
// hold a whole number of periods so the game's looping resampler joins them seamlessly.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/gen_audio.h"
#include "audio/gen_audio_codec.h"
#include "audio/gen_audio_synth.h"
#include "gen_fs.h"

#define SFX_RATE 22050

// Effects are written in this order; each name needs a branch in MakeEffect, since a name without
// one yields an empty buffer that becomes 0.1 s of silence.
static const char* const kSfxFiles[] = {
    "PAUSE.WAV",   "CHOOSE.WAV",   "SELECT.WAV",   "RUNLEFT.WAV",  "RUNRIGHT.WAV",  "OSKA.WAV",
    "JET.WAV",     "JUMP.WAV",     "SPIN.WAV",     "SPINGO.WAV",   "SPINREV.WAV",   "WENDO.WAV",
    "FIRE.WAV",    "EXPLODE.WAV",  "OSKASKID.WAV", "OSKAWATER.WAV", "WATERRUN.WAV", "BUBBLE.WAV",
    "SPLASH.WAV",  "POP.WAV",      "HITCHAR.WAV",  "BONUS.WAV",    "GETTOKEN.WAV",  "GETCHAOS.WAV",
    "RING1.WAV",   "WARP.WAV",     "SKID1.WAV",    "DOOR.WAV",     "RECORD.WAV",    "GOTALL.WAV",
    "TAG.WAV",     "THUNDER.WAV",  "SPRING.WAV",   "BUMPER1.WAV",  "BUMPER2.WAV",   "READY.WAV",
    "SET.WAV",     "GO.WAV",
};

// MIDI note number to Hz, equal-tempered around note 69 = 440 Hz; Note(81) is 880 Hz.
static double Note(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A loop of `periods` cycles of a buzzing engine at a period of `period` samples; the
// wobble runs at half the pitch, so `periods` must be even for a seamless loop.
static void EngineLoop(std::vector<float>& b, int period, int periods, int wave, double wobble,
                       uint32_t seed, float noiseAmp) {
    // Rounds an odd count up (45 becomes 46); the buffer is then exactly period*periods samples,
    // 200*44 = 8800 for OSKA.WAV.
    periods += periods & 1;
    b.assign((size_t)(period * periods), 0.0f);
    for (size_t i = 0; i < b.size(); i++) {
        double ph = (double)i / period;
        // The tremolo runs exactly four cycles over the buffer and the half-pitch sine periods/2
        // whole cycles, so every term ends where it started.
        double lfo = std::sin(2.0 * M_PI * (double)i / (double)b.size() * 4.0);
        b[i] = Gen_Wave(wave, ph) * 0.6f + Gen_Wave(GEN_SINE, ph * 2.0) * 0.3f +
               (float)(wobble * lfo) * Gen_Wave(GEN_SINE, ph * 0.5);
    }
    if (noiseAmp > 0) {
        // Circular low-passed noise: two passes so the end runs into the start.
        GenNoise nz = {seed};
        std::vector<float> raw(b.size());
        for (float& v : raw)
            v = Gen_NoiseNext(&nz);
        float lp = 0.0f;
        // The first pass only warms lp across the whole buffer; the second writes, so sample 0 is
        // filtered from the state the last sample left and the loop seam has no jump.
        for (int pass = 0; pass < 2; pass++)
            for (size_t i = 0; i < raw.size(); i++) {
                // One-pole low-pass: lp moves 15% of the way toward each new noise value.
                lp += 0.15f * (raw[i] - lp);
                if (pass == 1)
                    b[i] += noiseAmp * lp * 3.0f;
            }
    }
}

static std::vector<float> MakeEffect(const char* name) {
    std::vector<float> b;
    // Sizes the buffer to s seconds of zeros for the later calls to fill, truncating: 0.25 s is
    // 5512 samples.
    auto len = [&](double s) { b.assign((size_t)(s * SFX_RATE), 0.0f); };
    const int R = SFX_RATE;
    if (!strcmp(name, "PAUSE.WAV")) {
        len(0.25);
        Gen_AddTone(b, R, 0.0, 0.1, 880, 880, GEN_SQUARE, 0.5f, 0.002, 0.05);
        Gen_AddTone(b, R, 0.1, 0.15, 660, 660, GEN_SQUARE, 0.5f, 0.002, 0.06);
    } else if (!strcmp(name, "CHOOSE.WAV")) {
        len(0.06);
        Gen_AddTone(b, R, 0.0, 0.06, 1200, 1300, GEN_SQUARE, 0.5f, 0.001, 0.02);
    } else if (!strcmp(name, "SELECT.WAV")) {
        len(0.3);
        for (int k = 0; k < 3; k++)
            Gen_AddTone(b, R, k * 0.07, 0.12, Note(72 + k * 4), Note(72 + k * 4), GEN_SQUARE, 0.4f,
                        0.002, 0.06);
    } else if (!strcmp(name, "RUNLEFT.WAV") || !strcmp(name, "RUNRIGHT.WAV")) {
        // Index 3 is the letter after RUN, L or R; the right step gets a higher noise setting,
        // thump pitch and seed.
        int right = name[3] == 'R';
        len(0.08);
        Gen_AddNoise(b, R, 0.0, 0.08, 0.8f, right ? 0.35 : 0.25, 0.002, 0.02, right ? 4 : 3);
        Gen_AddTone(b, R, 0.0, 0.05, right ? 150 : 130, 70, GEN_SINE, 0.6f, 0.001, 0.02);
    } else if (!strcmp(name, "OSKA.WAV")) {
        // EngineLoop sets the size itself, so the loop branches skip len.
        EngineLoop(b, 200, 44, GEN_SAW, 0.2, 5, 0.15f);
    } else if (!strcmp(name, "JET.WAV")) {
        EngineLoop(b, 150, 60, GEN_SQUARE, 0.1, 6, 0.5f);
    } else if (!strcmp(name, "WENDO.WAV")) {
        // Wing beats: noise swelling four times per loop over a soft hum.
        EngineLoop(b, 245, 36, GEN_TRIANGLE, 0.0, 11, 0.0f);
        GenNoise nz = {11};
        float lp = 0.0f;
        for (size_t i = 0; i < b.size(); i++) {
            lp += 0.3f * (Gen_NoiseNext(&nz) - lp);
            // A raised cosine that is 0 at the first sample and returns toward 0 at the end, so
            // the non-circular filtered noise is silent at the loop seam.
            double beat = 0.5 - 0.5 * std::cos(2.0 * M_PI * 4.0 * (double)i / (double)b.size());
            b[i] = b[i] * 0.3f + lp * (float)beat * 1.5f;
        }
    } else if (!strcmp(name, "OSKAWATER.WAV")) {
        EngineLoop(b, 180, 50, GEN_TRIANGLE, 0.3, 17, 0.6f);
    } else if (!strcmp(name, "JUMP.WAV")) {
        len(0.18);
        Gen_AddTone(b, R, 0.0, 0.18, 300, 900, GEN_SQUARE, 0.5f, 0.002, 0.1);
    } else if (!strcmp(name, "SPIN.WAV")) {
        len(0.3);
        Gen_AddTone(b, R, 0.0, 0.3, 200, 700, GEN_SAW, 0.5f, 0.005, 0.2);
        Gen_AddNoise(b, R, 0.0, 0.3, 0.3f, 0.5, 0.05, 0.15, 8);
    } else if (!strcmp(name, "SPINGO.WAV")) {
        len(0.45);
        Gen_AddNoise(b, R, 0.0, 0.45, 0.6f, 0.4, 0.01, 0.2, 9);
        Gen_AddTone(b, R, 0.0, 0.35, 400, 1500, GEN_SAW, 0.4f, 0.005, 0.2);
    } else if (!strcmp(name, "SPINREV.WAV")) {
        len(0.35);
        Gen_AddTone(b, R, 0.0, 0.15, 600, 250, GEN_SAW, 0.4f, 0.005, 0.0);
        Gen_AddTone(b, R, 0.15, 0.2, 250, 800, GEN_SAW, 0.4f, 0.0, 0.12);
    } else if (!strcmp(name, "FIRE.WAV")) {
        len(0.35);
        Gen_AddNoise(b, R, 0.0, 0.35, 0.7f, 0.6, 0.001, 0.08, 14);
        Gen_AddTone(b, R, 0.0, 0.3, 900, 120, GEN_SQUARE, 0.4f, 0.001, 0.1);
    } else if (!strcmp(name, "EXPLODE.WAV")) {
        len(1.0);
        Gen_AddNoise(b, R, 0.0, 1.0, 1.0f, 0.12, 0.003, 0.25, 15);
        Gen_AddTone(b, R, 0.0, 0.6, 90, 35, GEN_SINE, 0.8f, 0.002, 0.2);
    } else if (!strcmp(name, "OSKASKID.WAV") || !strcmp(name, "SKID1.WAV")) {
        // SKID1 starts with S, OSKASKID with O; the alternate uses a higher noise setting and a
        // higher falling tone.
        int alt = name[0] == 'S';
        len(0.35);
        Gen_AddNoise(b, R, 0.0, 0.35, 0.8f, alt ? 0.7 : 0.3, 0.02, 0.15, alt ? 32 : 16);
        Gen_AddTone(b, R, 0.0, 0.35, alt ? 1800 : 900, alt ? 1500 : 700, GEN_SAW, 0.15f, 0.02, 0.15);
    } else if (!strcmp(name, "WATERRUN.WAV")) {
        len(0.15);
        Gen_AddNoise(b, R, 0.0, 0.15, 0.8f, 0.45, 0.003, 0.04, 18);
        Gen_AddTone(b, R, 0.0, 0.08, 400, 900, GEN_SINE, 0.3f, 0.002, 0.03);
    } else if (!strcmp(name, "BUBBLE.WAV")) {
        len(0.5);
        for (int k = 0; k < 5; k++)
            Gen_AddTone(b, R, k * 0.09, 0.07, 400 + 90 * k, 1100 + 120 * k, GEN_SINE, 0.5f, 0.003,
                        0.03);
    } else if (!strcmp(name, "SPLASH.WAV")) {
        len(0.5);
        Gen_AddNoise(b, R, 0.0, 0.5, 1.0f, 0.55, 0.004, 0.12, 21);
        Gen_AddNoise(b, R, 0.05, 0.4, 0.4f, 0.15, 0.02, 0.1, 22);
    } else if (!strcmp(name, "POP.WAV")) {
        len(0.1);
        Gen_AddTone(b, R, 0.0, 0.08, 1400, 200, GEN_SINE, 0.8f, 0.0005, 0.03);
        Gen_AddNoise(b, R, 0.0, 0.01, 0.6f, 1.0, 0.0, 0.003, 23);
    } else if (!strcmp(name, "HITCHAR.WAV")) {
        len(0.3);
        Gen_AddTone(b, R, 0.0, 0.25, 110, 55, GEN_SINE, 1.0f, 0.001, 0.08);
        Gen_AddNoise(b, R, 0.0, 0.12, 0.6f, 0.3, 0.001, 0.03, 24);
    } else if (!strcmp(name, "BONUS.WAV")) {
        len(0.5);
        static const int kArp[] = {72, 76, 79, 84};
        for (int k = 0; k < 4; k++)
            Gen_AddTone(b, R, k * 0.06, 0.25, Note(kArp[k]), Note(kArp[k]), GEN_TRIANGLE, 0.5f, 0.002,
                        0.1);
    } else if (!strcmp(name, "GETTOKEN.WAV")) {
        len(0.45);
        Gen_AddTone(b, R, 0.0, 0.2, Note(81), Note(81), GEN_SINE, 0.6f, 0.002, 0.1);
        Gen_AddTone(b, R, 0.1, 0.35, Note(88), Note(88), GEN_SINE, 0.6f, 0.002, 0.15);
    } else if (!strcmp(name, "GETCHAOS.WAV")) {
        len(1.2);
        for (int k = 0; k < 8; k++)
            Gen_AddTone(b, R, k * 0.08, 0.5, Note(76 + (k % 4) * 3 + (k / 4) * 12),
                        Note(76 + (k % 4) * 3 + (k / 4) * 12), GEN_TRIANGLE, 0.35f, 0.002, 0.2);
    } else if (!strcmp(name, "RING1.WAV")) {
        len(0.5);
        Gen_AddTone(b, R, 0.0, 0.12, Note(91), Note(91), GEN_SQUARE, 0.35f, 0.001, 0.06);
        Gen_AddTone(b, R, 0.06, 0.44, Note(96), Note(96), GEN_SQUARE, 0.35f, 0.001, 0.15);
    } else if (!strcmp(name, "WARP.WAV")) {
        len(1.0);
        Gen_AddTone(b, R, 0.0, 1.0, 150, 2400, GEN_TRIANGLE, 0.5f, 0.05, 0.6);
        Gen_AddTone(b, R, 0.0, 1.0, 155, 2450, GEN_SAW, 0.2f, 0.05, 0.6);
    } else if (!strcmp(name, "DOOR.WAV")) {
        len(0.8);
        Gen_AddNoise(b, R, 0.0, 0.8, 0.7f, 0.08, 0.05, 0.4, 33);
        Gen_AddTone(b, R, 0.0, 0.8, 70, 50, GEN_SAW, 0.4f, 0.05, 0.4);
    } else if (!strcmp(name, "RECORD.WAV") || !strcmp(name, "GOTALL.WAV")) {
        // GOTALL is told from RECORD by its first letter; it plays one more note of kFan and holds
        // the last for 0.9 s.
        int big = name[0] == 'G';
        len(big ? 1.4 : 1.0);
        static const int kFan[] = {67, 72, 76, 79, 84};
        int notes = big ? 5 : 4;
        for (int k = 0; k < notes; k++)
            Gen_AddTone(b, R, k * 0.1, big && k == notes - 1 ? 0.9 : 0.3, Note(kFan[k]), Note(kFan[k]),
                        GEN_SQUARE, 0.35f, 0.003, 0.25);
    } else if (!strcmp(name, "TAG.WAV")) {
        len(0.4);
        Gen_AddTone(b, R, 0.0, 0.15, Note(79), Note(79), GEN_SQUARE, 0.4f, 0.002, 0.08);
        Gen_AddTone(b, R, 0.15, 0.25, Note(74), Note(74), GEN_SQUARE, 0.4f, 0.002, 0.1);
    } else if (!strcmp(name, "THUNDER.WAV")) {
        len(2.0);
        Gen_AddNoise(b, R, 0.0, 0.3, 1.0f, 0.5, 0.001, 0.08, 45);
        Gen_AddNoise(b, R, 0.05, 1.95, 0.9f, 0.05, 0.1, 0.6, 46);
    } else if (!strcmp(name, "SPRING.WAV")) {
        len(0.5);
        // Built sample by sample: the phase accumulates f/R, so the frequency, rising from 300 Hz
        // to 550 Hz over 0.5 s with a 60 Hz wobble at 18 Hz, changes without clicks.
        b.assign((size_t)(0.5 * R), 0.0f);
        double ph = 0.0;
        for (size_t i = 0; i < b.size(); i++) {
            double t = (double)i / R;
            double f = 300 + 250 * t * 2 + 60 * std::sin(2 * M_PI * 18 * t);
            // Decays by a factor e every 0.2 s, to about 8% at the end.
            b[i] = (float)(std::exp(-t / 0.2)) * Gen_Wave(GEN_SINE, ph);
            ph += f / R;
        }
    } else if (!strcmp(name, "BUMPER1.WAV") || !strcmp(name, "BUMPER2.WAV")) {
        // Index 6 is the digit of BUMPER1 or BUMPER2; the second bumper sweeps down from a higher
        // pitch.
        int two = name[6] == '2';
        len(0.25);
        Gen_AddTone(b, R, 0.0, 0.25, two ? 700 : 520, two ? 350 : 260, GEN_SQUARE, 0.5f, 0.001, 0.08);
    } else if (!strcmp(name, "READY.WAV") || !strcmp(name, "SET.WAV")) {
        // READY and SET share one beep; GO is the same note an octave up, held longer.
        len(0.4);
        Gen_AddTone(b, R, 0.0, 0.35, Note(69), Note(69), GEN_SQUARE, 0.5f, 0.003, 0.0);
    } else if (!strcmp(name, "GO.WAV")) {
        len(0.8);
        Gen_AddTone(b, R, 0.0, 0.75, Note(81), Note(81), GEN_SQUARE, 0.5f, 0.003, 0.5);
    }
    return b;
}

int Gen_WriteSoundEffects(const std::string& root) {
    for (const char* name : kSfxFiles) {
        std::vector<float> b = MakeEffect(name);
        // Fallback for an empty buffer: 2205 samples of silence, so each file still has sample
        // data.
        if (b.empty())
            b.assign(SFX_RATE / 10, 0.0f);
        std::vector<int16_t> pcm = Gen_ToPcm16(b, 0.8f);
        std::string path = Gen_Path(root, ("./SOUND/SFX/" + std::string(name)).c_str());
        // Stops at the first failed write and returns 0; files written before it stay on disk.
        if (!Gen_WriteFile(path, Gen_BuildWav16(pcm, SFX_RATE, 1)))
            return 0;
    }
    return 1;
}

// ---- Commentary: a voice-like babble of vowel formants over a glottal buzz ----

struct GenVowel {
    // Formant frequencies in Hz; MakeBabble reads only f1 and f2.
    double f1, f2, f3;
};

static const GenVowel kVowels[] = {
    {800, 1200, 2500}, {500, 1900, 2600}, {300, 2300, 3000}, {500, 900, 2400}, {350, 800, 2300},
};

static const struct {
    const char* name;
    // Exact sample counts; each WAV is written with no padding, so 48129 samples last about 2.18 s
    // at 22050 Hz.
    int samples;
} kPieces[] = {
    {"REPLAY1A", 48129}, {"REPLAY1B", 63678}, {"REPLAY2A", 50311}, {"REPLAY2B", 20782},
    {"REPLAY3A", 64139}, {"REPLAY3B", 45480}, {"REPLAY4A", 64005}, {"REPLAY4B", 58875},
    {"REPLAY4C", 29235}, {"REPLAY5A", 50560}, {"REPLAY5B", 32246}, {"REPLAY6A", 21888},
    {"REPLAY6B", 52939},
};

static std::vector<float> MakeBabble(int samples, uint32_t seed) {
    const int R = SFX_RATE;
    std::vector<float> src((size_t)samples, 0.0f), env((size_t)samples, 0.0f);
    std::vector<double> f1((size_t)samples, 500), f2((size_t)samples, 1500);
    // Derived from the piece's seed, so each piece babbles differently but identically on every
    // run.
    GenNoise rng = {seed * 7919u + 1u};
    auto pick = [&](int n) { return (int)((Gen_NoiseNext(&rng) * 0.5f + 0.5f) * n) % n; };
    double basePitch = 110.0 + pick(5) * 12.0;
    // Phrase: syllables with gaps, leaving a short silence at both ends.
    int pos = R / 20;
    int end = samples - R / 10;
    double phase = 0.0;
    int syl = 0;
    while (pos < end) {
        // 9 to 22 hundredths of a second, 1984 to 4851 samples, cut short at end.
        int len = R * (9 + pick(14)) / 100;
        if (pos + len > end)
            len = end - pos;
        const GenVowel& a = kVowels[pick(5)];
        const GenVowel& b = kVowels[pick(5)];
        // Each syllable shifts the base pitch by up to 15% either way.
        double pitch = basePitch * (1.0 + 0.15 * std::sin(syl * 1.7));
        for (int i = 0; i < len; i++) {
            size_t k = (size_t)(pos + i);
            double t = (double)i / len;
            // Pitch falls from 1.1 to 0.9 times the syllable pitch; phase carries across syllables
            // and gaps so the buzz never jumps.
            double f0 = pitch * (1.1 - 0.2 * t);
            phase += f0 / R;
            // Glottal pulse: a saw with its edge softened.
            double p = phase - std::floor(phase);
            // Rises over 90% of each cycle and falls over the last 10%, then maps 0..1 to -1..1.
            src[k] = (float)(p < 0.9 ? p / 0.9 : (1.0 - p) / 0.1) * 2.0f - 1.0f;
            // Half-sine envelope, zero at both ends of the syllable; gaps keep the zero env set at
            // allocation, which mutes any source there.
            env[k] = (float)std::sin(M_PI * t);
            // Formants glide linearly from vowel a to vowel b across the syllable.
            f1[k] = a.f1 + (b.f1 - a.f1) * t;
            f2[k] = a.f2 + (b.f2 - a.f2) * t;
        }
        // A consonant-like hiss at some syllable starts.
        if (pick(3) == 0)
            for (int i = 0; i < R / 30 && pos + i < samples; i++)
                src[(size_t)(pos + i)] += Gen_NoiseNext(&rng) * 0.6f;
        // The gap after each syllable is 2 to 9 hundredths, 441 to 1984 samples.
        pos += len + R * (2 + pick(8)) / 100;
        syl++;
    }
    // Time-varying resonators for the first two formants.
    std::vector<float> out((size_t)samples, 0.0f);
    double y[2][2] = {{0, 0}, {0, 0}};
    for (int k = 0; k < samples; k++) {
        double x = src[(size_t)k] * env[(size_t)k];
        double acc = 0.0;
        for (int f = 0; f < 2; f++) {
            double fr = f == 0 ? f1[(size_t)k] : f2[(size_t)k];
            double bw = f == 0 ? 90.0 : 120.0;
            // Two-pole resonator per formant: the pole radius comes from the bandwidth (90 Hz
            // gives r about 0.987) and the angle from the gliding formant frequency, so
            // coefficients are recomputed each sample; (1 - r) scales the input.
            double r = std::exp(-M_PI * bw / R);
            double a1 = 2.0 * r * std::cos(2.0 * M_PI * fr / R), a2 = -r * r;
            double v = (1.0 - r) * x + a1 * y[f][0] + a2 * y[f][1];
            y[f][1] = y[f][0];
            y[f][0] = v;
            // The second formant is mixed at 0.6 of the first.
            acc += f == 0 ? v : 0.6 * v;
        }
        out[(size_t)k] = (float)acc;
    }
    return out;
}

int Gen_WriteReplayVoice(const std::string& root) {
    // Seeds 1 to 13 follow table order, so a piece keeps its sound only while its place in kPieces
    // is unchanged.
    uint32_t seed = 1;
    for (const auto& p : kPieces) {
        std::vector<int16_t> pcm = Gen_ToPcm16(MakeBabble(p.samples, seed++), 0.7f);
        std::string path = Gen_Path(root, ("./SOUND/SFX/" + std::string(p.name) + ".WAV").c_str());
        if (!Gen_WriteFile(path, Gen_BuildWav16(pcm, SFX_RATE, 1)))
            return 0;
    }
    return 1;
}
