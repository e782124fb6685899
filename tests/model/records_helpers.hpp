// Small helpers shared by the record tests: read a text as a record and get
// either the value or the whole error sentence.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "util/json.hpp"

namespace model_test {

template <class T>
T read_ok(std::string_view text) {
  auto r = util::json::from_json<T>(text);
  EXPECT_TRUE(r.ok()) << text << "\n  -> " << (r.ok() ? "" : r.error().full());
  return r.ok() ? std::move(r).value() : T{};
}

// The error text, or "" when the text read (which the caller then reports).
template <class T>
std::string read_error(std::string_view text) {
  auto r = util::json::from_json<T>(text);
  return r.ok() ? std::string() : r.error().full();
}

// Writes the value, reads the text back and checks both agree.
template <class T>
std::string round_trip(const T& value) {
  const std::string text = util::json::to_json(value);
  auto back = util::json::from_json<T>(text);
  EXPECT_TRUE(back.ok()) << text << "\n  -> " << (back.ok() ? "" : back.error().full());
  if (back.ok()) {
    EXPECT_TRUE(*back == value) << text;
  }
  return text;
}

}  // namespace model_test
