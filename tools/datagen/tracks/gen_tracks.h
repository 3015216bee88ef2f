// Writes the five generated tracks and the two scenes.
#pragma once

#include <string>

// Every track file the track loaders read (geometry, terrain, AI route, map, panoramas) plus
// the title and menu scenes. 1 on success.
int Gen_WriteTracks(const std::string& root);
