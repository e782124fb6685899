// The "tamsivane-fast" loop and its body and attachment commands.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/fast.hpp"
#include "store/bodies.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/files.hpp"
#include "util/open_address.hpp"
#include "util/process.hpp"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// The message and its mailbox, or the failure texts the caller chose for a
// missing one.
util::Result<std::pair<store::Message, store::Mailbox>> message_and_mailbox(
    Engine& engine, const std::string& message_id, const char* no_message, const char* no_mailbox) {
  // The message's own mailbox_id picks the mailbox. A failing store lookup passes its own error
  // on; the caller's texts are used only when the lookup worked and found no row.
  TV_ASSIGN(auto message, store::get_message(engine.store, message_id));
  if (!message) return util::Error(no_message);
  TV_ASSIGN(auto mailbox, store::get_mailbox(engine.store, message->mailbox_id));
  if (!mailbox) return util::Error(no_mailbox);
  return std::pair{std::move(*message), std::move(*mailbox)};
}

// Opens a file with the desktop's default program; failures don't matter.
void open_with_default_program(const std::filesystem::path& path) { (void)util::open_file(path); }

}  // namespace

// Every test here can only refuse: content is checked first, then the end of the name, and a file
// that matches nothing may be opened. save_attachment asks this before writing, with the name
// already cleaned by safe_file_name.
bool may_open_saved_file(std::string_view name, const Bytes& bytes) {
  auto starts = [&bytes](std::string_view magic) {
    // The size test comes first, so an empty or very short file is never read past its end.
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
  };
  // The octal escape ends after three digits, so the E stays a letter; a hex escape would have
  // taken it in as another digit.
  if (starts("\177ELF") || starts("MZ") || starts("#!")) return false;
  // A desktop launcher, whatever it is called.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<size_t>(bytes.size(), 4096));
  // The marker counts anywhere in the first 4096 bytes, since comments or blank lines may precede
  // it in a launcher.
  if (head.find("[Desktop Entry]") != std::string_view::npos) return false;
  static constexpr std::string_view kPrograms[] = {
      ".desktop", ".sh",       ".bash",   ".zsh", ".csh", ".ksh", ".fish", ".py",   ".pyw",
      ".pyz",     ".pl",       ".rb",     ".php", ".lua", ".tcl", ".jar",  ".exe",  ".msi",
      ".bat",     ".cmd",      ".com",    ".scr", ".pif", ".cpl", ".ps1",  ".psm1", ".vbs",
      ".vbe",     ".js",       ".jse",    ".wsf", ".wsh", ".hta", ".lnk",  ".reg",  ".appimage",
      ".run",     ".bin",      ".out",    ".elf", ".deb", ".rpm", ".apk",  ".app",  ".command",
      ".action",  ".workflow", ".x86_64", ".so",  ".ko"};
  std::string lower;
  // Only A to Z are lowered, whatever the locale; other bytes stay as they are. With the trimming
  // below, "Setup.EXE. " becomes "setup.exe" and matches ".exe".
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Blanks and dots at the end are dropped by some systems when they run a file.
  while (!lower.empty() && (lower.back() == ' ' || lower.back() == '.')) lower.pop_back();
  for (std::string_view ext : kPrograms)
    if (lower.size() >= ext.size() &&
        lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
      return false;
  return true;
}

namespace {

// Writes the bytes to the first free name in the folder. The file is created
// exclusively and never through a link, so nothing that already exists (or a
// link planted in the folder) is overwritten.
util::Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                                   const std::string& name, const Bytes& bytes) {
  // Tries "a.txt", "a (1).txt", "a (2).txt" and so on until one can be created. Creating the file
  // is itself the test for a free name, so no other process can take the name between a check and
  // the write.
  for (int n = 0;; ++n) {
    std::filesystem::path path = candidate_path(folder, name, n);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // These errors mean the name is taken, by a file, a folder or a link, so the next number is
      // tried. Any other error, such as a missing folder or no permission, would come back for
      // each name and ends the loop.
      if (errno == EEXIST || errno == EISDIR || errno == ELOOP) continue;
      return util::Error(std::strerror(errno)).context("Couldn't create " + path.string());
    }
    auto wrote = util::write_all(
        fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!wrote.ok()) {
      ::close(fd);
      return std::move(wrote).error().context("Couldn't write " + path.string());
    }
    // Some file systems report a failed write only on close, so success is claimed only after
    // close has succeeded.
    if (::close(fd) != 0)
      return util::Error(std::strerror(errno)).context("Couldn't write " + path.string());
    return path;
  }
}

void save_attachment(Engine& engine, const FastCommand::SaveAttachment& r) {
  // Set inside the lambda once the bytes are there, and read only after a successful save.
  bool openable = false;
  // The steps sit in a lambda so that each can return early with its error, and a single place
  // below turns that into a notice.
  auto attempt = [&]() -> util::Result<std::filesystem::path> {
    TV_ASSIGN(auto found,
              message_and_mailbox(engine, r.message_id, "Message gone", "Mailbox gone"));
    TV_ASSIGN(auto bytes,
              engine.backend->fetch_attachment(found.second, r.message_id, r.attachment));
    const std::string name = safe_file_name(r.attachment.name);
    openable = may_open_saved_file(name, bytes);
    return write_new_file(downloads_folder(*engine.options), name, bytes);
  };
  auto saved = attempt();
  if (!saved.ok()) {
    notify(engine, EngineEvent::Error{"Attachment: " + saved.error().message()});
    return;
  }
  // A file that could run as a program is only saved (never executable).
  if (r.open && openable) open_with_default_program(*saved);
  // Sent whether or not the file was opened; path is the name finally chosen, possibly a numbered
  // one.
  notify(engine, EngineEvent::AttachmentSaved{saved->string()});
}

void load_attachment(Engine& engine, const FastCommand::LoadAttachment& r) {
  std::shared_ptr<const Bytes> data;
  // The error texts are placeholders: a failure here shows only as null data in the notice.
  auto found = message_and_mailbox(engine, r.message_id, "gone", "gone");
  if (found.ok()) {
    auto bytes = engine.backend->fetch_attachment(found->second, r.message_id, r.attachment);
    if (bytes.ok()) data = std::make_shared<const Bytes>(std::move(bytes).value());
  }
  // Sent on success and failure alike, so whoever waits for this key always gets an answer.
  notify(engine, EngineEvent::AttachmentLoaded{r.key, std::move(data)});
}

// Handles one request at a time on the thread that calls run, so the replay gate's fields need no
// lock. The engine and the receiver are held by reference and must outlive it.
class FastWorker {
 public:
  FastWorker(Engine& engine, util::Receiver<FastCommand>& requests)
      : engine_(engine), requests_(requests) {}

  void run() {
    for (;;) {
      // A quiet spell of replay_idle counts as a replay request, so changes held back earlier are
      // tried again without anyone asking.
      auto got = requests_.recv_for(engine_.options->replay_idle);
      if (got.closed()) return;
      if (got.timed_out()) {
        replay_request();
        continue;
      }
      if (std::holds_alternative<FastCommand::Stop>(got.value->value)) return;
      std::visit([this](auto& r) { on(r); }, got.value->value);
    }
  }

 private:
  // Replay requests pass a gate: after a replay that left a change to try
  // later, requests are dropped for a while, longer while the connection
  // keeps failing.
  void replay_request() {
    // A dropped request isn't remembered; the next one after the hold, or the next idle timeout,
    // starts the replay.
    if (not_before_ && Clock::now() < *not_before_) return;
    ReplayResult result = replay_pending_ops(engine_);
    not_before_.reset();
    if (!result.retry_later) {
      connection_failures_ = 0;
      return;
    }
    auto hold = engine_.options->replay_hold_off;
    if (result.connection_failure) {
      // Doubles once per earlier failure in a row. With a hold-off of 10 s and a maximum of 60 s
      // the waits are 10, 20, 40, then 60 s. Stopping at the maximum also keeps the value from
      // overflowing, however long the connection is down.
      for (int i = 0; i < connection_failures_ && hold < engine_.options->replay_hold_off_max; ++i)
        hold *= 2;
      hold = std::min(hold, engine_.options->replay_hold_off_max);
      ++connection_failures_;
    } else {
      // The server was reached this time, so the plain hold-off applies and the doubling starts
      // over.
      connection_failures_ = 0;
    }
    // Counted from the end of the replay, so a slow one doesn't use up its own hold.
    not_before_ = Clock::now() + hold;
  }

  void on(FastCommand::FetchBody& r) { fetch_body(engine_, r.message_id); }
  void on(FastCommand::PrefetchBodies& r) {
    for (const auto& id : r.message_ids) {
      // The ids not yet reached are dropped, not resumed after the other request.
      if (requests_.has_pending()) return;
      if (store::has_body(engine_.store, id)) continue;
      fetch_body(engine_, id);
    }
  }
  void on(FastCommand::ReplayQueue&) { replay_request(); }
  void on(FastCommand::SaveAttachment& r) { save_attachment(engine_, r); }
  void on(FastCommand::LoadAttachment& r) { load_attachment(engine_, r); }
  void on(FastCommand::RefreshServerRules&) { refresh_server_rules(engine_); }
  void on(FastCommand::PushRules& r) { push_rules(engine_, r.rule_ids); }
  void on(FastCommand::DeleteServerRule& r) {
    delete_server_rule(engine_, r.rule_id, r.mailbox_id);
  }
  void on(FastCommand::FolderAction& r) { folder_action(engine_, r.change); }
  void on(FastCommand::SyncCategories& r) { sync_categories_command(engine_, r.change); }
  void on(FastCommand::Unsubscribe& r) { unsubscribe(engine_, r.message_id, r.body_link); }
  void on(FastCommand::EnsureSnoozedFolder& r) { ensure_snoozed_folder(engine_, r.mailbox_id); }
  void on(FastCommand::SaveServerRule& r) {
    save_server_rule(engine_, r.rule_id, r.rule, r.mailbox_id);
  }
  // run returns on Stop before visiting; this overload is there because std::visit needs one for
  // every alternative.
  void on(FastCommand::Stop&) {}

  Engine& engine_;
  util::Receiver<FastCommand>& requests_;
  // Empty while the gate is open.
  std::optional<Clock::time_point> not_before_;
  int connection_failures_ = 0;
};

}  // namespace

void fetch_body(Engine& engine, const std::string& message_id) {
  if (engine.is_offline()) {
    notify(engine, EngineEvent::BodyFailed{
                       message_id, "Working offline – this message has not been downloaded yet."});
    return;
  }
  auto attempt = [&]() -> util::Status {
    TV_ASSIGN(auto found, message_and_mailbox(engine, message_id, "Message no longer exists",
                                              "Mailbox removed"));
    TV_ASSIGN(auto body, engine.backend->fetch_body(found.second, message_id, engine.store));
    // The body is stored before BodyReady goes out, so the receiver of the notice can read it from
    // the cache.
    return store::put_body(engine.store, body);
  };
  auto done = attempt();
  if (done.ok()) {
    notify(engine, EngineEvent::BodyReady{message_id});
  } else {
    notify(engine, EngineEvent::BodyFailed{message_id, done.error().message()});
  }
}

std::string safe_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '/' || c == '\\' || c == ':') c = '_';
  }
  return out;
}

std::filesystem::path candidate_path(const std::filesystem::path& folder, const std::string& name,
                                     int n) {
  // An empty name gives the folder itself, which can't be created as a file, so write_new_file
  // moves on to "file (1)".
  if (n == 0) return name.empty() ? folder : folder / name;
  // The stem is everything before the last dot; a leading dot doesn't count.
  size_t dot = name.rfind('.');
  std::string stem = name, extension;
  // "a.tar.gz" becomes "a.tar (1).gz", while ".profile" has no extension here and becomes
  // ".profile (1)".
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  if (stem.empty()) stem = "file";
  return folder / (stem + " (" + std::to_string(n) + ")" + extension);
}

// A configured folder wins without a check that it exists. The environment's choices count only
// when they are existing directories; the temporary folder comes last.
std::filesystem::path downloads_folder(const Options& options) {
  if (!options.downloads_dir.empty()) return options.downloads_dir;
  std::error_code ec;
  if (const char* xdg = std::getenv("XDG_DOWNLOAD_DIR");
      xdg && *xdg && std::filesystem::is_directory(xdg, ec)) {
    return xdg;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::filesystem::path downloads = std::filesystem::path(home) / "Downloads";
    if (std::filesystem::is_directory(downloads, ec)) return downloads;
  }
  return std::filesystem::temp_directory_path(ec);
}

// Blocks until a Stop request arrives or the channel closes.
void run_fast_worker(Engine& engine, util::Receiver<FastCommand>& requests) {
  FastWorker(engine, requests).run();
}

}  // namespace engine
