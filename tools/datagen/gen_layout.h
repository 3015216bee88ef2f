// The data set's directory tree and the probe file.
#pragma once

#include <string>

// Name of the file that marks a directory as written by the generator.
#define GEN_MARKER_FILE ".kelvax-datagen"

// Creates every directory the game reads from or writes into, the probe file and the marker.
int Gen_WriteLayout(const std::string& root);
