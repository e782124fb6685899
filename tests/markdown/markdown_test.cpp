#include <gtest/gtest.h>
#include "markdown/markdown.hpp"
TEST(Markdown, EmptyIsEmpty) { EXPECT_EQ(markdown::to_html(""), ""); }
