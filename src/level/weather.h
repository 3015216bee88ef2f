// Weather and particles: the tint and light direction of the track, weather and time of day;
// rain and snow around each camera with lightning; ripples on water near the camera; the
// particle systems of ISLAND, FACTORY and EMERALD, and those of the title screen.
#pragma once

#include <cstdint>

#include "render/particle_draw.h"

// Race set-up and start (not on the Emerald track): the viewport split, then rain or snow.
void InitWeather();
// The precipitation split among the human viewports; clears the lightning tint.
void InitSplitScreenLayout();
// Race frame, each unpaused tick: rain and snow around the cameras, lightning.
void UpdateWeatherEffects();
// Race frame, each unpaused tick: the track's particle system.
void UpdateWeather();
// Race frame, each unpaused tick (not on EMERALD): ripple ages, then ripples around viewport
// v's camera.
void UpdateWeatherCounters();
void SpawnOtherParticle(int viewport);
// A lightning flash (sound, tints), and one step of its fading.
void LightningStrike();
void StepColorTintEffect();
// One tick of each track's particles (from UpdateWeather).
void TickIslandParticles();
void TickFactoryParticles();
void TickEmeraldParticles();

// Weather tint of the lighting (0-255 per channel), set with the panorama.
extern int g_weatherR, g_weatherG, g_weatherB;
// Level set-up: the tint and lighting phase for the track, weather and time of day.
void SetWeatherTint();
// Level set-up: the ambient particles of ISLAND, FACTORY and EMERALD.
void InitWeatherProps_Island();
void InitWeatherProps_Factory();
void InitWeatherProps_Emerald();

// Title screen: its 64 sparkles, set up once, spawned and aged every frame.
void InitParticleDisplayParams();
void UpdateParticleSpawning();

// Forward vector (12-bit fixed point, x, y, z) of viewport v's render camera.
void WeatherCameraForward(int viewport, int out[3]);
