// The data set generator: writes a complete, original data set.
#pragma once

#include <string>

// Writes every file of the data set under root. 1 on success.
int Gen_WriteDataSet(const std::string& root);
