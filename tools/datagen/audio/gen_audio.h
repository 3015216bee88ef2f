// The data set's audio: sound effects, replay commentary and music.
#pragma once

#include <string>

// "./SOUND/SFX/*.WAV": every effect of the slot table, 22050 Hz mono.
int Gen_WriteSoundEffects(const std::string& root);
// "./SOUND/SFX/REPLAY*.WAV": the commentary pieces, exactly their scheduled lengths.
int Gen_WriteReplayVoice(const std::string& root);
// "./MUSIC/track<n>.*" for every track number the game plays.
int Gen_WriteMusic(const std::string& root);
// All three.
int Gen_WriteAudio(const std::string& root);
