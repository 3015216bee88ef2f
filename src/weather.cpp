// Weather and particles.
#include "weather.h"

// Each function here has an empty body and keeps no state.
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
