// Race-wide rules: the time of day and weather of a local race.
#pragma once

// Race set-up of a local race, before the level loads: the next time of day, the weather
// from the option, and one more race started in the progress block. Nothing while a demo
// or replay plays (the file or the replayed race supplies both).
void LoadTrackSinglePlayer();
// Weather of a local race from the option, the track and the race kind (draws Random()
// only for the random option where weather is possible).
int ChooseRaceWeather();
// Race frame while the race kind is 1: the rival's tick in the two-racer races.
void PostRaceHandling2P();
// Names of the weathers ("clear", "rain", "snow") and times of day ("sunrise", "day",
// "sunset", "night") of the --weather and --time options: the value, or -1 for another name.
int WeatherTypeFromName(const char* name);
int TimeOfDayFromName(const char* name);
