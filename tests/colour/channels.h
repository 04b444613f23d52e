#pragma once
// A colour as "r,g,b", so that a failed comparison reads as three numbers.

#include <string>

#include "colour/colour.h"

namespace tv::colour {

inline std::string Channels(Colour c) {
  return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
         std::to_string(GetBValue(c));
}

}  // namespace tv::colour
