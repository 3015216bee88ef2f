// Weather and particles.
#pragma once

// Race set-up and start (not on the Emerald track).
void InitWeather();
// Race frame, each unpaused tick.
void UpdateWeatherEffects();
void UpdateWeather();
void UpdateWeatherCounters();
// Race frame: water ripples around viewport v's camera.
void SpawnOtherParticle(int viewport);
