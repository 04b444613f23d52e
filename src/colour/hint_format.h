#pragma once
// Hint texts of the colour pickers: placeholders such as "%r" or "%hex" replaced by the values
// of a colour.

#include <string>
#include <string_view>
#include <vector>

#include "colour/colour.h"

namespace tv::colour {

// Replaces every occurrence of each of the 26 keys, ignoring case, in a fixed order in which
// longer keys come before their prefixes ("%hslH" before "%h", "%cieC" before "%c").
std::string FormatHint(std::string_view format, Colour c);

// For each placeholder in list order, replaces its first occurrence (case-sensitive) in the
// current text with the number's decimal text. A key never matches where a longer key of the
// list does, so "%v" leaves the second "%value" of "%value (%value)" alone.
std::string FormatHintNumber(std::string_view format, const std::vector<std::string>& placeholders,
                             int number);

}  // namespace tv::colour
