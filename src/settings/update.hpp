// The signed update manifest: the Envelope as served, whose payload is the
// compact text of a Release, which names one Asset per platform key.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "settings/codec.hpp"

namespace settings {

struct Asset {
  std::string url;
  std::string sha256;  // hexadecimal
  uint64_t size = 0;   // bytes
  bool operator==(const Asset&) const = default;
};

struct Release {
  std::string version;
  std::string published;  // RFC 3339
  std::string notes;
  std::map<std::string, Asset> platforms;  // "windows-x64", "macos", ...
  bool operator==(const Release&) const = default;
};

struct Envelope {
  std::string payload;    // the Release as compact JSON; these bytes are signed
  std::string signature;  // Base64 of the Ed25519 signature over the payload
  bool operator==(const Envelope&) const = default;
};

// The pretty form the publisher's tool writes as "update.json".
std::string envelope_text(const Envelope& e);

}  // namespace settings

TV_SETTINGS_CODEC(settings::Asset);
TV_SETTINGS_CODEC(settings::Release);
TV_SETTINGS_CODEC(settings::Envelope);
