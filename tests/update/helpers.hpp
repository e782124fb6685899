// Key pairs, files and signed manifests for the updater's tests.
#pragma once

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "update/update.hpp"
#include "util/base64.hpp"
#include "util/json.hpp"

namespace update_test {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A pair made for this run; the seed never leaves the test.
struct KeyPair {
  std::string seed;
  std::string public_base64;
};

inline KeyPair make_key(char fill) {
  KeyPair k{std::string(32, fill), ""};
  k.public_base64 = util::base64_encode(update::public_key_of(k.seed).value());
  return k;
}

inline settings::Envelope signed_envelope(const std::string& payload, const KeyPair& key) {
  return {payload, util::base64_encode(update::sign(key.seed, payload).value())};
}

inline settings::Envelope signed_envelope(const settings::Release& r, const KeyPair& key) {
  return signed_envelope(util::json::to_json(r), key);
}

// Sets an environment variable for the scope; restores what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace update_test
