/*
 * Runs the self-test from an empty scratch folder to the final PASS line and supplies the small
 * helpers that the checks share. run creates the cache, adds three mailboxes, seeds them, and
 * hands the open store and the Fixture to store_checks and then to engine_checks. That order is
 * needed: store_checks empties the billing mailbox and engine_checks waits for the engine to fill
 * it again. The first failure is returned to the caller, and the later steps don't run.
 */
#include "selftest/selftest.hpp"

#include <unicode/uchar.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "demo/backend.hpp"
#include "demo/content.hpp"
#include "engine/engine.hpp"
#include "model/list_source.hpp"
#include "selftest/checks.hpp"
#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "util/unicode.hpp"

namespace fs = std::filesystem;

namespace selftest {

using util::Error;

std::string timing_line(std::string_view label, double ms) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %8.2f ms\n", ms);
  std::string out = "  " + std::string(label);
  // Pads to 44 bytes so that the times line up: "open cache" has 10 bytes and gets 34 spaces. A
  // longer label isn't cut, it pushes its time to the right.
  if (label.size() < 44) out.append(44 - label.size(), ' ');
  return out + buf;
}

void print_group(std::string_view label, std::chrono::steady_clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fputs(timing_line(label, ms).c_str(), stdout);
}

// Splits at white space and judges whole words, so punctuation disqualifies a word: in "re:
// quarterly, forecasting" the second word has 10 bytes but a comma, and "forecasting" is returned.
// Length is counted in bytes, so five two-byte letters are enough.
std::optional<std::string> pick_search_word(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size()) {
      // The code point is read through a copy of the position, so that the character ending a run
      // is left for the next loop.
      size_t next = pos;
      if (!util::is_white_space(util::next_code_point(text, next))) break;
      pos = next;
    }
    const size_t start = pos;
    bool letters = true;
    while (pos < text.size()) {
      size_t next = pos;
      char32_t c = util::next_code_point(text, next);
      if (util::is_white_space(c)) break;
      const bool ascii_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      // Below 0xAA just the ASCII letters count; from there on ICU decides.
      if (!ascii_letter && !(c >= 0xAA && u_isalpha(static_cast<UChar32>(c)))) letters = false;
      pos = next;
    }
    // Trailing white space leaves start equal to pos, a word of length 0, which fails here and
    // ends the outer loop.
    if (pos - start >= 10 && letters) return std::string(text.substr(start, pos - start));
  }
  return std::nullopt;
}

std::optional<store::Folder> first_nested_user_folder(const std::vector<store::Folder>& folders) {
  for (const auto& f : folders)
    if (!f.well_known && f.nest_level > 0) return f;
  return std::nullopt;
}

namespace {

// The temporary folder as the environment names it, for messages.
std::string temp_folder_name() {
  // Variables that are set but empty are passed over, as they name no folder.
  for (const char* var : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return "/tmp";
}

// A fresh private folder each run: a predictable name in the shared
// temporary folder could be taken over by another user beforehand. Without
// a usable temporary folder the run fails; it never falls back to the
// working directory.
util::Result<fs::path> make_scratch_folder() {
  constexpr const char* kCouldnt = "Couldn't make the self-test's scratch folder";
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec || temp.empty())
    return Error("the temporary folder " + temp_folder_name() + " can't be used: " + ec.message())
        .context(kCouldnt);
  // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string, and
  // tmpl holds the real path afterwards.
  std::string tmpl =
      (temp / ("tamsivane-selftest-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data()))
    return Error(temp.string() + ": " + std::strerror(errno)).context(kCouldnt);
  return fs::path(tmpl);
}

}  // namespace

util::Status run() {
  TV_ASSIGN(const fs::path dir, make_scratch_folder());
  std::error_code ec;
  const fs::path cache = dir / "cache.db";
  std::printf("Tamsivane self-test (%s)\n", cache.string().c_str());

  TV_ASSIGN(store::Store db, timed("open cache", [&] { return store::open(cache.string()); }));
  Fixture fx;
  fx.cache = cache.string();
  TV_ASSIGN(fx.primary, store::add_mailbox(db, demo::kUserAddress, demo::kUserName, store::MailboxKind::Primary, 12));
  TV_ASSIGN(fx.helpdesk,
            store::add_mailbox(db, demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared, 6));
  TV_ASSIGN(fx.billing,
            store::add_mailbox(db, demo::kBillingAddress, demo::kBillingName, store::MailboxKind::Shared, 6));
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(db));
  if (mailboxes.size() != 3) return Error("expected 3 mailboxes");
  if (mailboxes[0].kind != store::MailboxKind::Primary) return Error("primary sorts first");

  demo::DemoBackend seeder;
  for (const auto& m : mailboxes) {
    // list_folders is the step that fills the cache: the backend gets the store and writes the
    // demo mail into it.
    TV_TRY(timed("seed " + m.display_name, [&] { return seeder.list_folders(m, db); }));
  }
  TV_ASSIGN(int64_t count, count_all_messages(db));
  std::printf("  seeded %lld messages, %llu KB cache\n", static_cast<long long>(count),
              static_cast<unsigned long long>(store::cache_file_size(db) / 1024));
  if (count < 4001) return Error("seed too small: " + std::to_string(count));

  TV_TRY(store_checks(db, fx));
  // Declared after db, so on an early return the handle is destroyed before the store.
  std::optional<engine::EngineHandle> engine;
  TV_TRY(engine_checks(db, fx, engine));

  // The workers have to stop before the store is closed and its folder removed, since they work on
  // the same cache file.
  if (engine) engine::stop_workers(*engine);
  // The size is read while the store is still open. The block below then moves db into a local
  // that ends at once, so db must not be used after it.
  std::printf("  cache file: %llu KB\n", static_cast<unsigned long long>(store::cache_file_size(db) / 1024));
  { store::Store closing = std::move(db); }
  fs::remove_all(dir, ec);  // a worker still holding the file is no failure
  std::printf("PASS\n");
  return {};
}

}  // namespace selftest
