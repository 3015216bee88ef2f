// Weather and particles.
#include "level/weather.h"

void InitWeather() {
}

void UpdateWeatherEffects() {
}

void UpdateWeather() {
}

void UpdateWeatherCounters() {
}

void SpawnOtherParticle(int) {
}

OtherParticle g_particleArray[OTHER_PARTICLE_COUNT];
int g_nextParticleSlot = 0;
int32_t g_renderStateBlock[RIPPLE_SLOT_COUNT];
int g_weatherR = 0, g_weatherG = 0, g_weatherB = 0;

void SetWeatherTint() {
}

void InitWeatherProps_Island() {
}

void InitWeatherProps_Factory() {
}

void InitWeatherProps_Emerald() {
}
