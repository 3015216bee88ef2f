// The generated effects and commentary: the loops join without a click, and every
// commentary piece holds exactly the samples the replay schedule counts on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/gen_audio.h"
#include "sound/replay_voice.h"
#include "test_support.h"

namespace {

// Samples of a 16-bit mono WAV as the generator writes it (44-byte header).
std::vector<int> WavSamples(const std::string& path, int* rate) {
    std::vector<uint8_t> b = ReadWholeFile(path);
    std::vector<int> s;
    if (b.size() < 44)
        return s;
    *rate = b[24] | (b[25] << 8) | (b[26] << 16);
    EXPECT_EQ(b[22], 1) << path;    // mono
    EXPECT_EQ(b[34], 16) << path;   // 16 bits
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        s.push_back((int16_t)(b[i] | (b[i + 1] << 8)));
    return s;
}

}  // namespace

TEST(AudioDataset, LoopsAreSeamlessAndCommentaryPiecesExact) {
    std::string dir = MakeTempDir("audiogen");
    ASSERT_TRUE(Gen_WriteSoundEffects(dir));
    ASSERT_TRUE(Gen_WriteReplayVoice(dir));
    for (const char* loop : {"OSKA.WAV", "JET.WAV", "WENDO.WAV", "OSKAWATER.WAV"}) {
        int rate = 0;
        std::vector<int> s = WavSamples(dir + "/SOUND/SFX/" + loop, &rate);
        ASSERT_GT(s.size(), 1000u) << loop;
        int maxStep = 0;
        for (size_t i = 1; i < s.size(); i++)
            maxStep = std::max(maxStep, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s.front() - s.back()), maxStep) << loop;
    }
    for (const ReplayClipInfo& clip : g_replayClipInfo)
        for (int k = 0; k < clip.pieceCount; k++) {
            int rate = 0;
            std::string name = std::string(clip.pieceNames[k]) + ".WAV";
            std::vector<int> s = WavSamples(dir + "/SOUND/SFX/" + name, &rate);
            EXPECT_EQ(rate, REPLAY_PIECE_RATE) << name;
            EXPECT_EQ((int)s.size(), clip.pieceSamples[k]) << name;
        }
    RemoveTree(dir);
}
