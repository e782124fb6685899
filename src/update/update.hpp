// The updater: the signed manifest "update.json", the publisher's tools that
// make it, and the check and download of a newer release.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/client.hpp"
#include "settings/update.hpp"
#include "util/result.hpp"

namespace update {

// Signatures and hashes.

// The release the envelope's payload describes, when its signature checks
// out against the Base64 public key.
util::Result<settings::Release> verify_envelope(const settings::Envelope& envelope,
                                                std::string_view public_key_base64);
// The 64-byte Ed25519 signature of the message under a 32-byte seed.
util::Result<std::string> sign(std::string_view seed, std::string_view message);
// The 32-byte public key of a 32-byte seed.
util::Result<std::string> public_key_of(std::string_view seed);
// The key manifests must be signed with: $TAMSIVANE_UPDATE_PUBLIC_KEY when
// set (standard error says so once), else the built-in one.
std::string public_key();

std::string sha256_hex(std::string_view bytes);
util::Result<std::string> sha256_file_hex(const std::filesystem::path& file);

// Publisher's tools.

// "…T…Z" time of now in UTC, RFC 3339, with +00:00 and the shortest of 3, 6
// or 9 fraction digits when there is a fraction.
std::string rfc3339_utc(std::chrono::system_clock::time_point now);
std::filesystem::path signing_key_path(const std::filesystem::path& home);
// The commands' work given their surroundings; the answer is what they print.
util::Result<std::string> update_manifest(const std::vector<std::string>& args,
                                          const std::string& home,
                                          std::chrono::system_clock::time_point now);
util::Result<std::string> update_keygen(const std::string& home);
int run_update_manifest_cli(const std::vector<std::string>& args);
int run_update_keygen_cli();

// Check and download.

// Whether the release's version is above the running one.
bool is_newer(std::string_view release, std::string_view running);
std::string manifest_url();
util::Result<std::unique_ptr<http::Client>> http_client();

struct Available {
  settings::Release release;
  settings::Asset asset;  // this platform's, its url resolved and absolute
};
// Nothing when no newer release exists for this platform.
util::Result<std::optional<Available>> check_for_update();
// The address of the asset against the manifest's, or why it can't be used.
util::Result<std::string> resolve_download(const std::string& manifest, const std::string& asset);

using Progress = std::function<void(uint64_t received, uint64_t size)>;
std::filesystem::path update_folder(const std::filesystem::path& data_dir);
util::Result<std::filesystem::path> download_update(const settings::Asset& asset,
                                                    const Progress& progress);
int run_update_check_cli(const std::vector<std::string>& args);

// Installing.

// The program's resolved path when it lies under {app}/versions/ (see
// paths::app_dir); otherwise the portable sentence.
util::Result<std::filesystem::path> installed_copy(const std::filesystem::path& program);
// The same for the running program.
util::Result<std::filesystem::path> ensure_installed_copy();

struct InstallOptions {
  // The program the install is for and the process the relaunch waits for;
  // unset: the running ones. Tests name others.
  std::optional<std::filesystem::path> running;
  std::optional<int> wait_for;
  // A bundle over either is refused.
  uint64_t max_bytes = uint64_t{1} << 30;
  uint64_t max_entries = 100000;
  // Off only where nothing may start afterwards (the fuzzer's bundles).
  bool relaunch = true;
};
// Checks the bundle against the release's entry for this platform, unpacks
// it as versions/{version}, points current at it and starts the helper that
// runs current/bin/tamsivane once the waited-for process has ended. On any
// failure nothing unpacked remains and current is untouched. Each step goes
// to "install.log" in the update folder.
util::Status install_update(const std::filesystem::path& bundle, const settings::Release& release,
                            const InstallOptions& options = {});
// The sentence about the last install's recorded result, once: the record
// is deleted. Nothing when there is none or it went well.
std::optional<std::string> take_install_result();
// Removes the versions other than current's and the newest other one.
void remove_old_versions();

}  // namespace update
