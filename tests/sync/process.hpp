// What the command tests of this folder read back from a run of the program.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sync_test {

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace sync_test
