#include <gtest/gtest.h>

#include "gui/json_encoding.h"

namespace vellumor::gui {
namespace {
TEST(JsonEncoding, Placeholder) { EXPECT_EQ(json_text_literal("a"), "\"a\""); }
}  // namespace
}  // namespace vellumor::gui
