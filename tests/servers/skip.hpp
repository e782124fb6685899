// Real-server tests skip where their server can't start here (not root, the
// server not installed), but never under CI (the CI variable set): there a
// missing install step must fail the run instead of passing it quietly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_servers {

inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace test_servers

// Use in place of GTEST_SKIP() in a test (or its SetUp) that needs a real
// server; `reason` is streamed like a GTEST_SKIP() message.
#define SKIP_WITHOUT_SERVER(reason)                                                  \
  do {                                                                               \
    if (::test_servers::under_ci()) FAIL() << reason << " (CI is set: no skipping)"; \
    GTEST_SKIP() << reason;                                                          \
  } while (0)
