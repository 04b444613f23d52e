#include <gtest/gtest.h>

#include "json/json.h"

namespace tv {
namespace {

TEST(JsonSmoke, ParsesAndWrites) {
  IJsonValue v = ParseJsonValue(u"{\"a\":[1,2],\"b\":\"x/y\"}");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ToJsonUtf8(), "{\"b\":\"x\\/y\",\"a\":[1,2]}");
}

}  // namespace
}  // namespace tv
