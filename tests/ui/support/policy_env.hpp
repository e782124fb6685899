// The organisation's policy for one test: a file named by TAMSIVANE_POLICY
// in the test's folder (none for an empty text), an empty Ylvan folder, and
// a policy clock that moves on each read so the next read sees the change.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "signatures/signatures.hpp"

namespace ui::testing {

class PolicyEnv {
 public:
  explicit PolicyEnv(std::filesystem::path folder) : file_(folder / "policy.json") {
    setenv("TAMSIVANE_YLVAN_DIR", (folder / "no-ylvan").c_str(), 1);
    use("");
  }
  ~PolicyEnv() {
    unsetenv("TAMSIVANE_POLICY");
    unsetenv("TAMSIVANE_YLVAN_DIR");
    signatures::set_policy_clock([] { return int64_t{0}; });
  }
  PolicyEnv(const PolicyEnv&) = delete;
  PolicyEnv& operator=(const PolicyEnv&) = delete;

  void use(const std::string& json) {
    if (json.empty()) {
      unsetenv("TAMSIVANE_POLICY");
    } else {
      std::ofstream(file_) << json;
      setenv("TAMSIVANE_POLICY", file_.c_str(), 1);
    }
    signatures::set_policy_clock([t = int64_t{0}]() mutable { return t += 100; });
  }

 private:
  std::filesystem::path file_;
};

}  // namespace ui::testing
