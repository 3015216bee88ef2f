// Stands in for the weather and the ambient particles until they are built: clear sky, no particles.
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

void SetWeatherTint() {
}

void InitWeatherProps_Island() {
}

void InitWeatherProps_Factory() {
}

void InitWeatherProps_Emerald() {
}
