/*
 * Checks that empty HTML gives a document without blocks.
 */
#include <gtest/gtest.h>
#include "ui/doc/html.hpp"
TEST(HtmlDocSmoke, Builds) { EXPECT_TRUE(ui::doc::from_html("").blocks.empty()); }
