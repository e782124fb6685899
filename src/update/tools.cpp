/*
 * Implements the publisher's two commands: one creates the signing key, the other writes a signed
 * manifest. Key generation stores a random seed as Base64 in a file under the home directory and
 * prints the matching public key. The manifest command collects the release from its arguments,
 * signs the JSON with that stored seed, verifies the result and only then writes it, so a key must
 * exist before it can succeed. The command-line wrappers supply the real home directory and clock,
 * and turn the Result into output and an exit code.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "paths/paths.hpp"
#include "update/update.hpp"
#include "util/base64.hpp"
#include "util/files.hpp"
#include "util/version.hpp"

namespace update {

namespace fs = std::filesystem;

namespace {

std::string os_error(int e) { return std::strerror(e); }

// Text of nothing but blanks gives an empty string; the early return also keeps npos out of the
// length calculation.
std::string trim(std::string_view s) {
  const char* blanks = " \t\r\n\f\v";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(blanks) - b + 1));
}

// Fills out to the size it already has, so the caller sizes it first. getrandom may deliver fewer
// bytes than asked or be interrupted by a signal, hence the loop.
util::Status random_bytes(std::string& out) {
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return util::Error(os_error(errno));
    got += static_cast<size_t>(n);
  }
  return {};
}

// A platform's file and address, hashed.
util::Result<settings::Asset> asset_of(const std::string& file, const std::string& address) {
  std::error_code ec;
  const uint64_t size = fs::file_size(file, ec);
  if (ec) return util::Error(ec.message());
  auto hash = sha256_file_hex(file);
  if (!hash.ok()) return hash.error();
  return settings::Asset{address, std::move(hash).value(), size};
}

util::Result<std::string> signing_seed(const std::string& home) {
  if (home.empty()) return util::Error("no home directory");
  const fs::path path = signing_key_path(home);
  auto text = util::read_regular_file(path);
  if (!text.ok())
    return util::Error(text.error().full())
        .context("No signing key at " + path.string() + " (run `tamsivane update-keygen`)");
  // The strict decoder rejects any blank, so a newline added by an editor has to go first: a
  // 32-byte seed is 44 characters, and 45 would fail.
  auto seed = util::base64_decode(trim(text.value()));
  if (!seed) return util::Error("invalid Base64");
  if (seed->size() != 32) return util::Error("bad key file");
  return std::move(*seed);
}

}  // namespace

// Splits the time into whole seconds and a nanosecond remainder, formats the seconds as UTC and
// appends the remainder as a fraction.
std::string rfc3339_utc(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(now.time_since_epoch());
  auto secs = duration_cast<seconds>(since);
  auto nanos = (since - secs).count();
  // duration_cast rounds toward zero, so times before 1970 leave a negative remainder. For -1.5 s,
  // secs is -1 and nanos -500000000; borrowing a second gives -2 and 500000000, printed as
  // 23:59:58.500.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= seconds(1);
  }
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = text;
  if (nanos != 0) {
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, "%09lld", static_cast<long long>(nanos));
    int digits = 9;
    // The text always has nine digits with leading zeros, so cutting it drops only zeros:
    // 120000000 gives "120", 250000 gives "000250" and 1500 stays "000001500".
    if (nanos % 1'000'000 == 0)
      digits = 3;
    else if (nanos % 1'000 == 0)
      digits = 6;
    out += '.';
    out.append(fraction, static_cast<size_t>(digits));
  }
  return out + "+00:00";
}

fs::path signing_key_path(const fs::path& home) {
  return home / ".config/tamsivane/update-signing.key";
}

// Nothing is written until the arguments, the key, the signature and the check have all succeeded.
// An option given twice keeps its last value.
util::Result<std::string> update_manifest(const std::vector<std::string>& args,
                                          const std::string& home,
                                          std::chrono::system_clock::time_point now) {
  settings::Release release{tamsivane::kVersion, "", "", {}};
  std::string out = "update.json";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // How many values follow the option; 0 marks an unknown one.
    const size_t needs = (a == "--linux" || a == "--mac" || a == "--win")       ? 2
                         : (a == "--version" || a == "--notes" || a == "--out") ? 1
                                                                                : 0;
    if (needs == 0) return util::Error("unknown argument " + a);
    // The last value sits at i + needs and must be inside args: "--linux file" alone has size 2,
    // and 0 + 2 >= 2 is refused.
    if (i + needs >= args.size()) return util::Error(a + " needs a value");
    if (a == "--version") release.version = args[i + 1];
    if (a == "--notes") release.notes = args[i + 1];
    if (a == "--out") out = args[i + 1];
    if (needs == 2) {
      auto asset = asset_of(args[i + 1], args[i + 2]);
      if (!asset.ok()) return asset.error();
      const char* key = a == "--linux" ? "linux-x64" : a == "--mac" ? "macos" : "windows-x64";
      release.platforms[key] = std::move(asset).value();
    }
    // Skips the values; the loop's own ++i then steps past the option.
    i += needs;
  }
  if (release.platforms.empty()) return util::Error("add at least one --linux, --mac or --win");
  release.published = rfc3339_utc(now);
  // Signature and envelope both use this one string, since serializing again could yield other
  // bytes than those signed.
  const std::string payload = util::json::to_json(release);

  auto seed = signing_seed(home);
  if (!seed.ok()) return seed.error();
  auto signature = sign(seed.value(), payload);
  if (!signature.ok()) return signature.error();
  auto pub = public_key_of(seed.value());
  if (!pub.ok()) return pub.error();
  const settings::Envelope envelope{payload, util::base64_encode(signature.value())};
  // Runs the updater's own check, signature and parsing, against the public key derived from the
  // seed, not the one public_key() returns.
  auto check = verify_envelope(envelope, util::base64_encode(pub.value()));
  if (!check.ok()) return check.error();

  auto written = util::write_file_atomic(out, settings::envelope_text(envelope));
  if (!written.ok()) return written.error();
  std::string keys;
  for (const auto& [key, asset] : release.platforms) keys += (keys.empty() ? "" : ", ") + key;
  return "Wrote " + out + " for " + release.version + " (" + keys + ")\n";
}

util::Result<std::string> update_keygen(const std::string& home) {
  if (home.empty()) return util::Error("no home directory");
  const fs::path path = signing_key_path(home);
  std::error_code ec;
  // Looks at the link itself, so even a dangling symlink counts as existing. An error other than
  // ENOENT also stops here, as absence isn't certain then.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found ||
      (ec && ec.value() != ENOENT))
    return util::Error(path.string() + " already exists; refusing to overwrite it");
  std::string seed(32, '\0');
  if (auto r = random_bytes(seed); !r.ok()) return r.error();
  // Derived before anything touches the disk, so a failure here leaves no key file behind.
  auto pub = public_key_of(seed);
  if (!pub.ok()) return pub.error();

  // The seed is a secret: a private folder, and a file made here and now
  // (O_EXCL also settles a race with another run).
  const fs::path folder = path.parent_path();
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return util::Error(ec.message());
  // Made separately from its parents because create_directories takes no mode. An existing folder
  // is fine.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return util::Error(os_error(errno));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      return util::Error(path.string() + " already exists; refusing to overwrite it");
    return util::Error(os_error(errno));
  }
  auto written = util::write_all(fd, util::base64_encode(seed));
  // The key counts as written only once fsync has succeeded; a write error is kept as it is.
  if (written.ok() && ::fsync(fd) != 0) written = util::Error(os_error(errno));
  ::close(fd);
  // A partial key file has to go, or the next run would refuse to overwrite it.
  if (!written.ok()) {
    ::unlink(path.c_str());
    return written.error();
  }
  return "Wrote " + path.string() + "\nPublic key (put in src/update PUBLIC_KEY):\n" +
         util::base64_encode(pub.value()) + "\n";
}

namespace {

// Success goes to standard output with exit code 0, an error to standard error with 1.
int finish(const util::Result<std::string>& r) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().full().c_str());
    return 1;
  }
  std::fputs(r.value().c_str(), stdout);
  return 0;
}

}  // namespace

int run_update_manifest_cli(const std::vector<std::string>& args) {
  return finish(update_manifest(args, paths::home_dir(), std::chrono::system_clock::now()));
}

int run_update_keygen_cli() { return finish(update_keygen(paths::home_dir())); }

}  // namespace update
