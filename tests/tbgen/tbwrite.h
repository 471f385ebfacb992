// Table files written from solved tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/egtbfile.h"

// Writes the values of one side to move of a material as a table file in a directory (through a
// temporary name, so that no reader sees half a file); false with the reason when it cannot.
bool WriteTableFile(const std::string &sDirectory, const EGTB_LAYOUT &sLayout, uint32_t uSide,
                    const std::vector<int16_t> &rgValues, std::string *psPath, std::string *psWhy);
