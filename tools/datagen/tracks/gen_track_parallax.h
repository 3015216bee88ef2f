// Panorama writer: the sky strips of "PARALLAX/" (1664 x 128 RGB) per weather and time of day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// weather 0 clear, 1 rain, 2 snow; time 0 day, 1 night, 2 sunset ("_DD"), 3 sunrise ("_DU").
std::vector<uint8_t> Gen_BuildPanorama(int trackId, int weather, int time);
// Writes every panorama of the track. 1 on success.
int Gen_WritePanoramas(const std::string& root, int trackId);
