#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "settings/codec.hpp"

namespace settings_test {

// The record read from text; fails the test when it doesn't read.
template <class T>
T read_ok(std::string_view text) {
  auto r = settings::read_record<T>(text);
  EXPECT_TRUE(r.ok()) << text << "\n  -> " << (r.ok() ? "" : r.error().full());
  return r.ok() ? std::move(r).value() : T{};
}

// The error text of a read that must fail.
template <class T>
std::string read_error(std::string_view text) {
  auto r = settings::read_record<T>(text);
  EXPECT_FALSE(r.ok()) << "read unexpectedly: " << text;
  return r.ok() ? std::string() : r.error().full();
}

// One text that must not read, and a part of the error it must give.
struct ErrorCase {
  std::string text;
  const char* error;
};

template <class T>
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases)
    EXPECT_THAT(read_error<T>(c.text), ::testing::HasSubstr(c.error)) << c.text;
}

template <class T>
std::string write(const T& v) {
  return util::json::to_json(v);
}

}  // namespace settings_test
