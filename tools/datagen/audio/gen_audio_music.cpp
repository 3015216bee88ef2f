// Procedural music for every track number the game plays. Each song is a chord
// progression with bass, pad, lead and drums; the race tracks 6-11 and their
// instrumental versions 12-17 share a song, the vocal one adding a formant "voice" lead.
// Looped tracks hold a whole number of bars so the loop point falls on the beat.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/gen_audio.h"
#include "audio/gen_audio_codec.h"
#include "audio/gen_audio_synth.h"
#include "gen_fs.h"

enum MusicFormat { MF_ADX, MF_ADP, MF_SON, MF_WAV, MF_ADX_AND_WAV };

struct MusicTrackPlan {
    int track;
    int song;         // composition seed
    double seconds;   // approximate length
    int loop;
    int vocal;
    int format;
};

// The vocal race tracks 6-11 also write their instrumental versions 12-17.
// Fanfares (2, 3, 4, 19, 20, 21) last about their logical durations and end with a fade.
static const MusicTrackPlan kPlan[] = {
    {2, 20, 42.0, 0, 0, MF_ADX},        {3, 21, 6.9, 0, 0, MF_ADX_AND_WAV},
    {4, 22, 10.0, 0, 0, MF_ADX},        {5, 23, 20.0, 1, 0, MF_ADP},
    {6, 0, 20.0, 1, 1, MF_ADX},         {7, 1, 20.0, 1, 1, MF_ADX},
    {8, 2, 20.0, 1, 1, MF_ADX},         {9, 3, 20.0, 1, 1, MF_ADX},
    {10, 4, 20.0, 1, 1, MF_ADX},        {11, 5, 20.0, 1, 1, MF_ADX},
    {18, 24, 20.0, 1, 0, MF_ADX},       {19, 25, 3.8, 0, 0, MF_SON},
    {20, 26, 6.3, 0, 0, MF_ADP},        {21, 27, 5.8, 0, 0, MF_WAV},
};

static std::vector<int16_t> Mix(const MusicTrackPlan& p, int rate, size_t n, double total,
                                const std::vector<float>& bass, const std::vector<float>& padL,
                                const std::vector<float>& padR, const std::vector<float>& lead,
                                const std::vector<float>& drums, const std::vector<float>& hats);

static double NoteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
static const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
static const int kProgressions[4][4] = {{0, 5, 3, 4}, {0, 3, 4, 0}, {5, 3, 0, 4}, {0, 4, 5, 3}};

// Scale degree (any integer) to a MIDI note.
static int Degree(const int* scale, int root, int deg) {
    int oct = deg >= 0 ? deg / 7 : -((-deg + 6) / 7);
    return root + 12 * oct + scale[deg - oct * 7];
}

// Interleaved stereo 16-bit samples of a song at a rate; a vocal song also gives its
// instrumental mix.
static std::vector<int16_t> Compose(const MusicTrackPlan& p, int rate,
                                    std::vector<int16_t>* instrumental = nullptr) {
    GenNoise rng = {(uint32_t)p.song * 104729u + 17u};
    auto pick = [&](int n) { return (int)((Gen_NoiseNext(&rng) * 0.5f + 0.5f) * n) % n; };
    int fanfare = !p.loop;
    double bpm = fanfare ? 132.0 + pick(4) * 6.0 : 96.0 + pick(8) * 8.0;
    double beat = 60.0 / bpm;
    // Looped songs: a bar is a whole number of samples, so later cycles of the
    // progression are copies of the first.
    size_t barSamples = (size_t)std::lround(4.0 * beat * rate);
    if (p.loop)
        beat = (double)barSamples / (4.0 * rate);
    int root = 45 + pick(12);
    const int* scale = pick(2) ? kMinor : kMajor;
    const int* prog = kProgressions[pick(4)];
    int bars = (int)std::lround(p.seconds / (4.0 * beat));
    if (bars < 1)
        bars = 1;
    double total = p.loop ? (double)(bars * barSamples) / rate : p.seconds;
    size_t n = p.loop ? bars * barSamples : (size_t)(total * rate);

    std::vector<float> bass(n), padL(n), padR(n), lead(n), drums(n), hats(n), voice(p.vocal ? n : 0);
    int melody = 14 + pick(5);   // scale degree of the lead, two octaves over the root
    for (int bar = 0; bar < bars; bar++) {
        int chord = prog[bar % 4];
        int last = fanfare && bar == bars - 1;
        if (last)
            chord = 0;
        double t0 = bar * 4.0 * beat;
        double barLen = last ? total - t0 : 4.0 * beat;
        int copied = 0;
        if (p.loop && bar >= 4) {
            // Accompaniment notes end inside their bar, so a bar is a plain copy.
            size_t from = (size_t)(bar - 4) * barSamples, to = (size_t)bar * barSamples;
            for (std::vector<float>* stem : {&padL, &padR, &bass, &drums, &hats})
                std::copy(stem->begin() + (long)from, stem->begin() + (long)(from + barSamples),
                          stem->begin() + (long)to);
            copied = 1;
        }
        // Pad: the triad held over the bar, spread over both sides.
        for (int k = 0; k < 3 && !copied; k++) {
            double f = NoteHz(Degree(scale, root + 12, chord + 2 * k));
            std::vector<float>& side = k == 1 ? padR : (k == 0 ? padL : padR);
            Gen_AddTone(side, rate, t0, barLen, f, f, GEN_TRIANGLE, 0.10f, 0.08, last ? 1.2 : 0.0);
            if (k == 2)
                Gen_AddTone(padL, rate, t0, barLen, f * 1.003, f * 1.003, GEN_TRIANGLE, 0.06f, 0.08,
                            last ? 1.2 : 0.0);
        }
        // Bass on every beat, the fifth on the last one.
        for (int b = 0; b < 4 && !last && !copied; b++) {
            int deg = chord + (b == 3 ? 4 : 0);
            double f = NoteHz(Degree(scale, root - 12, deg));
            Gen_AddTone(bass, rate, t0 + b * beat, beat * 0.9, f, f, GEN_SAW, 0.35f, 0.005, 0.25);
            Gen_AddTone(bass, rate, t0 + b * beat, beat * 0.9, f, f, GEN_SINE, 0.35f, 0.005, 0.3);
        }
        if (last)
            Gen_AddTone(bass, rate, t0, barLen, NoteHz(root - 12), NoteHz(root - 12), GEN_SINE, 0.5f,
                        0.005, 0.8);
        // Drums: kick on 1 and 3, snare on 2 and 4, hats on the eighths.
        for (int b = 0; b < 4 && !last && !copied; b++) {
            double t = t0 + b * beat;
            if (b % 2 == 0)
                Gen_AddTone(drums, rate, t, 0.25, 130, 45, GEN_SINE, 0.9f, 0.001, 0.08);
            else
                Gen_AddNoise(drums, rate, t, 0.2, 0.5f, 0.6, 0.001, 0.05, (uint32_t)(bar * 8 + b));
            if (!fanfare)
                for (int h = 0; h < 2; h++)
                    Gen_AddNoise(hats, rate, t + h * beat / 2, 0.05, 0.25f, 1.0, 0.0, 0.012,
                                 (uint32_t)(bar * 16 + b * 2 + h + 999));
        }
        if (last) {
            Gen_AddTone(drums, rate, t0, 0.4, 130, 40, GEN_SINE, 0.9f, 0.001, 0.15);
            Gen_AddNoise(drums, rate, t0, 1.5, 0.4f, 0.3, 0.001, 0.4, 7);
        }
        // Lead: a random walk over the scale in eighths, resting now and then, landing on
        // chord tones on the strong beats.
        for (int e = 0; e < 8 && !last; e++) {
            if (pick(5) == 0)
                continue;
            melody += pick(5) - 2;
            if (e % 4 == 0) {
                int rel = ((melody - chord) % 7 + 7) % 7;
                if (rel != 0 && rel != 2 && rel != 4)
                    melody += rel == 1 || rel == 3 || rel == 5 ? -1 : 1;
            }
            melody = melody < 10 ? 10 : (melody > 20 ? 20 : melody);
            int len = pick(3) == 0 ? 2 : 1;
            double f = NoteHz(Degree(scale, root, melody));
            double t = t0 + e * beat / 2;
            Gen_AddTone(lead, rate, t, beat / 2 * len * 0.95, f, f, GEN_SQUARE, 0.14f, 0.005, 0.3);
            if (p.vocal)
                Gen_AddTone(voice, rate, t, beat / 2 * len * 0.98, f / 2, f / 2 * 1.01, GEN_SAW, 0.5f,
                            0.03, 0.6);
        }
        if (last) {
            double f = NoteHz(Degree(scale, root, 14));
            Gen_AddTone(lead, rate, t0, barLen, f, f, GEN_SQUARE, 0.14f, 0.005, 1.0);
        }
    }
    if (instrumental)
        *instrumental = Mix(p, rate, n, total, bass, padL, padR, lead, drums, hats);
    if (p.vocal) {
        // Vowel formants over the sung line.
        std::vector<float> f1, f2;
        Gen_Resonate(voice, f1, rate, 700.0, 110.0);
        Gen_Resonate(voice, f2, rate, 1150.0, 130.0);
        float* ld = lead.data();
        const float *a = f1.data(), *b = f2.data();
        for (size_t i = 0; i < n; i++)
            ld[i] = ld[i] * 0.4f + (a[i] + 0.7f * b[i]) * 3.0f;
    }
    return Mix(p, rate, n, total, bass, padL, padR, lead, drums, hats);
}

static std::vector<int16_t> Mix(const MusicTrackPlan& p, int rate, size_t n, double total,
                                const std::vector<float>& bass, const std::vector<float>& padL,
                                const std::vector<float>& padR, const std::vector<float>& lead,
                                const std::vector<float>& drums, const std::vector<float>& hats) {
    int fanfare = !p.loop;
    std::vector<float> mix(n * 2);
    double fadeStart = fanfare ? total - 0.6 : total + 1.0;
    size_t fadeFrom = fadeStart < total ? (size_t)(fadeStart * rate) : n;
    const float *b = bass.data(), *d = drums.data(), *pl = padL.data(), *pr = padR.data(),
                *ld = lead.data(), *hh = hats.data();
    float* m = mix.data();
    for (size_t i = 0; i < n; i++) {
        float c = b[i] + d[i];
        float l = c + pl[i] + ld[i] * 0.8f + hh[i] * 0.9f;
        float r = c + pr[i] + ld[i] + hh[i] * 0.5f;
        if (i >= fadeFrom) {
            float g = (float)((total - (double)i / rate) / (total - fadeStart));
            l *= g;
            r *= g;
        }
        m[i * 2] = l;
        m[i * 2 + 1] = r;
    }
    return Gen_ToPcm16(mix, 0.85f);
}

static int WriteTrack(const std::string& root, int track, const char* ext, const std::vector<uint8_t>& b) {
    std::string rel = "./MUSIC/track" + std::to_string(track) + "." + ext;
    return Gen_WriteFile(Gen_Path(root, rel.c_str()), b);
}

int Gen_WriteMusic(const std::string& root) {
    for (const MusicTrackPlan& p : kPlan) {
        int ok = 1;
        switch (p.format) {
        case MF_ADX:
            if (p.vocal) {
                std::vector<int16_t> inst;
                std::vector<int16_t> vocal = Compose(p, 22050, &inst);
                ok = WriteTrack(root, p.track, "adx", Gen_EncodeAdx(vocal, 2, 22050, 500)) &&
                     WriteTrack(root, p.track + 6, "adx", Gen_EncodeAdx(inst, 2, 22050, 500));
            } else {
                ok = WriteTrack(root, p.track, "adx", Gen_EncodeAdx(Compose(p, 22050), 2, 22050, 500));
            }
            break;
        case MF_ADX_AND_WAV: {
            // Both present: the loader must take the ADX file.
            std::vector<int16_t> pcm = Compose(p, 22050);
            ok = WriteTrack(root, p.track, "adx", Gen_EncodeAdx(pcm, 2, 22050, 500)) &&
                 WriteTrack(root, p.track, "wav", Gen_BuildWav16(pcm, 22050, 2));
            break;
        }
        case MF_ADP:
            ok = WriteTrack(root, p.track, "adp", Gen_EncodeAdp(Compose(p, 44100), 2));
            break;
        case MF_SON:
            ok = WriteTrack(root, p.track, "son", Gen_BuildRaw16(Compose(p, 44100)));
            break;
        case MF_WAV:
            ok = WriteTrack(root, p.track, "wav", Gen_BuildWav16(Compose(p, 22050), 22050, 2));
            break;
        }
        if (!ok)
            return 0;
    }
    return 1;
}

int Gen_WriteAudio(const std::string& root) {
    return Gen_WriteSoundEffects(root) && Gen_WriteReplayVoice(root) && Gen_WriteMusic(root);
}
