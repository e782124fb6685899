#include <gtest/gtest.h>
#include "unsub/unsub.hpp"
TEST(Unsubscribe, EmptyHeaders) { EXPECT_EQ(unsub::parse_list_unsubscribe("", ""), unsub::UnsubscribeInfo{}); }
