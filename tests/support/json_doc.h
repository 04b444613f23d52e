#pragma once
// A document parsed from the relaxed JSON text a test writes inline; a text that does not parse
// fails the test where it is used.

#include <gtest/gtest.h>

#include "json/json.h"

namespace tv::test {

inline IJsonValue Doc(const char* text) {
  IJsonValue v = ParseJsonValue(text);
  EXPECT_TRUE(v) << text;
  return v;
}

}  // namespace tv::test
