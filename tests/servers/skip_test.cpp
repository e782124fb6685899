#include "servers/skip.hpp"

#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets CI for one scope and puts the old value back.
class CiVariable {
 public:
  explicit CiVariable(const char* value) {
    if (const char* old = std::getenv("CI")) old_ = old;
    if (value) {
      ::setenv("CI", value, 1);
    } else {
      ::unsetenv("CI");
    }
  }
  ~CiVariable() {
    if (old_) {
      ::setenv("CI", old_->c_str(), 1);
    } else {
      ::unsetenv("CI");
    }
  }

 private:
  std::optional<std::string> old_;
};

void server_missing() { SKIP_WITHOUT_SERVER("needs dovecot"); }

TEST(RealServerSkip, FailsUnderCi) {
  CiVariable ci("true");
  EXPECT_FATAL_FAILURE(server_missing(), "needs dovecot (CI is set: no skipping)");
}

// Outside CI the macro skips (not shown here: a skip ends the test that
// shows it); which values count as "CI is set":
TEST(RealServerSkip, CiIsSetWhenNotEmpty) {
  const struct {
    const char* value;
    bool set;
  } cases[] = {{nullptr, false}, {"", false}, {"true", true}, {"1", true}};
  for (const auto& c : cases) {
    CiVariable ci(c.value);
    EXPECT_EQ(test_servers::under_ci(), c.set) << (c.value ? c.value : "unset");
  }
}

}  // namespace
