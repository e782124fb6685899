// The pending-operation replay: carries the queue of local changes to the
// servers in queue order.
//
// A change leaves the queue when the server took it, when the server refused
// it for good (the transport marks that ErrorKind::Refused: an IMAP NO or
// BAD, an SMTP 5xx, an HTTP 4xx other than 401, 408 and 429), or after its
// ninth counted failure, so one change the server will never take can't hold up
// the queue behind it. Failures of the connection or the sign-in itself (the
// transport marks them ErrorKind::Connection) count no attempt: being offline
// for a few hours must never drop a change, but the row keeps why it
// waits, so the outbox can say it. A Send that leaves the queue
// without being sent is kept as a local draft. Every try of one queued Send
// goes out under the Message-ID its row was given, and every try of one that
// makes a record on the server under the mark its row was given (both kept
// beside the row), so the backend can tell after a stop or a lost answer
// whether the server already took it. A change the backend says can't go
// yet (store::not_yet: a send whose Sent copy may still come) stays queued
// uncounted while the rest of the queue goes on, and the pass asks to be
// tried again later.
//
// Only one engine replays a cache at a time, across processes: a window and
// a background service on the same cache must never send the same mail
// twice. The replay holds an exclusive flock on a lock file beside the cache
// and reads the queue only once it has it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/fast.hpp"
#include "engine/sync.hpp"
#include "store/bodies.hpp"
#include "store/change_marks.hpp"
#include "store/folders.hpp"
#include "store/followups.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/sync_marks.hpp"
#include "util/files.hpp"
#include "util/json.hpp"
#include "util/unicode.hpp"

namespace engine {

namespace {

// Holds the cache's replay lock while alive.
class ReplayLock {
 public:
  // Takes the lock without waiting; an empty lock when another engine holds it.
  static ReplayLock take(const std::string& cache_path) {
    std::string path = cache_path + ".replay-lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      // Without a lock file (a read-only folder) nobody else can hold one
      // either; replaying is still right.
      return ReplayLock(-1, true);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return ReplayLock(-1, false);
    }
    return ReplayLock(fd, true);
  }
  ReplayLock(ReplayLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), held_(other.held_) {}
  ReplayLock& operator=(ReplayLock&&) = delete;
  ~ReplayLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the flock
  }
  bool held() const { return held_; }

 private:
  ReplayLock(int fd, bool held) : fd_(fd), held_(held) {}
  int fd_ = -1;
  bool held_ = false;
};

enum class FailureClass { Connection, Counted, Refused };

// Read from the kind the transport gave the failure, never from its text.
FailureClass classify(const util::Error& error) {
  switch (error.kind()) {
    case util::ErrorKind::Connection:
      return FailureClass::Connection;
    case util::ErrorKind::Refused:
      return FailureClass::Refused;
    case util::ErrorKind::Other:
      break;
  }
  return FailureClass::Counted;
}

// Writes the whole message (attachments and Bcc included) to the data
// folder, readable only by the user. Answers the file, or nothing.
std::optional<std::filesystem::path> save_unsent_copy(const std::filesystem::path& data_dir,
                                                      int64_t now, const model::Outgoing& out,
                                                      int64_t queue_id) {
  if (data_dir.empty()) return std::nullopt;
  std::filesystem::path folder = data_dir / "unsent";
  if (!util::create_private_dir(folder).ok()) return std::nullopt;
  std::filesystem::path path =
      folder / ("unsent-" + std::to_string(now) + "-" + std::to_string(queue_id) + ".json");
  if (!util::write_file_atomic(path, util::json::to_json(out)).ok()) return std::nullopt;
  return path;
}

// A draft of the message in the Drafts folder of the sending mailbox (else
// of the mailbox it was queued under). Answers where it went.
std::optional<std::string> save_local_draft(const store::Store& store, int64_t now,
                                            int64_t queued_mailbox, const model::Outgoing& out,
                                            int64_t queue_id) {
  for (int64_t mailbox_id : {out.from_mailbox, queued_mailbox}) {
    auto mailbox = store::get_mailbox(store, mailbox_id);
    if (!mailbox.ok() || !*mailbox) continue;
    auto drafts = store::folder_by_well_known(store, mailbox_id, "drafts");
    if (!drafts.ok() || !*drafts) continue;
    store::Message draft;
    draft.id = "local-draft-" + std::to_string(now) + "-" + std::to_string(queue_id);
    draft.mailbox_id = mailbox_id;
    draft.folder_id = **drafts;
    draft.conversation_id = draft.id;
    draft.subject = out.subject;
    draft.from_name = (*mailbox)->display_name;
    draft.from_addr = (*mailbox)->address;
    draft.to = out.to;
    draft.cc = out.cc;
    draft.received = now;
    draft.preview = out.body.substr(0, 200);
    draft.is_read = true;
    draft.importance = out.importance;
    draft.has_attachments = !out.attachments.empty();
    draft.is_draft = true;
    if (!store::upsert_messages(store, {draft}).ok()) continue;
    (void)store::put_body(store, store::MessageBody{draft.id, false, out.body, out.body, {}});
    (void)store::recount_folder(store, **drafts);
    return "Drafts of " + (*mailbox)->display_name;
  }
  return std::nullopt;
}

}  // namespace

std::string keep_unsent(const store::Store& store, const std::filesystem::path& data_dir,
                        int64_t now, int64_t queued_mailbox, const model::Outgoing& out,
                        int64_t queue_id) {
  auto copy = save_unsent_copy(data_dir, now, out, queue_id);
  auto draft = save_local_draft(store, now, queued_mailbox, out, queue_id);
  if (draft && copy && (!out.attachments.empty() || !out.bcc.empty())) {
    return " The message is kept in " + *draft + " (with its attachments and Bcc in " +
           copy->string() + ").";
  }
  if (draft) return " The message is kept in " + *draft + ".";
  if (copy) return " The message is kept in " + copy->string() + ".";
  return "";
}

namespace {

class Replay {
 public:
  explicit Replay(Engine& engine) : engine_(engine) {}

  ReplayResult run() {
    if (engine_.is_offline()) {
      notify(engine_, EngineEvent::PendingChanged{});
      return {};
    }
    ReplayLock lock = ReplayLock::take(engine_.store.path());
    if (!lock.held()) return {};  // another engine is carrying this queue right now
    auto rows = store::list_pending_ops(engine_.store);
    if (!rows.ok() || rows->empty()) return {};

    bool waiting = false;
    for (size_t i = 0; i < rows->size(); ++i) {
      store::PendingOp& row = (*rows)[i];
      auto mailbox = store::get_mailbox(engine_.store, row.mailbox_id);
      if (!mailbox.ok()) continue;  // try the row again next time
      if (!*mailbox) {
        drop(row, std::nullopt);
        continue;
      }
      model::Op copy = row.op;
      auto* send = std::get_if<model::Op::Send>(&copy.value);
      if (send || model::creates_record(copy)) {
        // Every try of this row goes out under one id of its own, so a try
        // after a lost answer or a stop can tell whether the server already
        // has it.
        auto id = store::queued_change_id(engine_.store, row.id, engine_.now());
        if (!id.ok()) continue;  // try the row again next time
        (send ? send->message_id : copy.create_mark) = *id;
      }
      add_tracking(copy);
      auto applied = engine_.backend->apply_op(**mailbox, copy, engine_.store);
      if (applied.ok()) {
        succeeded(row, *applied, rows->begin() + static_cast<std::ptrdiff_t>(i) + 1, rows->end());
        continue;
      }
      const util::Error& error = applied.error();
      if (store::is_not_yet(error)) {
        // A send that may have gone out, its Sent copy not seen yet: kept,
        // uncounted, looked for again next pass; the rest of the queue goes on.
        waiting = true;
        (void)store::record_op_waiting(engine_.store, row.id, error.message());
        notify(engine_, EngineEvent::Status{error.message()});
        continue;
      }
      FailureClass kind = classify(error);
      if (kind == FailureClass::Connection ||
          (kind == FailureClass::Counted &&
           row.attempts < engine_.options->replay_max_attempts - 1)) {
        // Either way the row says why it waits, for the outbox to show
        // even when no window saw the try.
        if (kind == FailureClass::Counted)
          (void)store::record_op_failure(engine_.store, row.id, error.message());
        else
          (void)store::record_op_waiting(engine_.store, row.id, error.message());
        int64_t queued = store::count_pending_ops(engine_.store);
        notify(engine_, EngineEvent::Status{"Working offline – " + std::to_string(queued) +
                                            " queued (" + error.message() + ")"});
        notify(engine_, EngineEvent::PendingChanged{});
        return {true, kind == FailureClass::Connection};
      }
      drop(row, error.message());
      sent_refresh_.insert(row.mailbox_id);
    }

    notify(engine_, EngineEvent::PendingChanged{});
    notify(engine_, EngineEvent::MessagesChanged{});
    notify(engine_, EngineEvent::FoldersChanged{});
    refresh_sent_items();
    return {waiting, false};
  }

 private:
  void add_tracking(model::Op& op) {
    auto* send = std::get_if<model::Op::Send>(&op.value);
    if (!send || send->track_id.empty()) return;
    const Services& services = *engine_.services;
    if (!engine_.graph || !services.register_track) {
      send->track_id.clear();
      return;
    }
    std::vector<std::string> addresses;
    for (const auto* list : {&send->to, &send->cc, &send->bcc}) {
      for (const auto& r : *list) addresses.push_back(r.address);
    }
    auto picture = services.register_track(engine_.store, *engine_.graph, send->track_id,
                                           send->subject, addresses);
    if (!picture.ok()) {
      std::fprintf(stderr, "read status: %s\n", picture.error().full().c_str());
      send->track_id.clear();
      return;
    }
    // The body itself is plain text or Markdown; the signature is the HTML
    // that closes the message.
    send->signature_html += *picture;
  }

  template <class It>
  void succeeded(const store::PendingOp& row, const std::optional<IdRenames>& renames, It later,
                 It end) {
    // A folder sync may have read these messages before the server took the
    // change and store them after it leaves the queue; the mark keeps its
    // pages off them. Noted before the renames take the old ids out of the
    // queue.
    (void)store::mark_replayed(engine_.store, messages_changed(row.op, renames), engine_.now());
    if (renames) {
      // Later rows of this pass may still name an id the server just replaced.
      const model::RecordTable table = model::renamed_table(row.op);
      for (const auto& [from, to] : *renames) {
        if (table == model::RecordTable::Messages) {
          (void)store::rename_message_id(engine_.store, from, to);
        } else {
          (void)store::rename_record_id(engine_.store, table, from, to);
        }
        for (It it = later; it != end; ++it) model::rename_named_ids(it->op, table, from, to);
      }
    }
    (void)store::delete_pending_op(engine_.store, row.id);

    const auto* send = std::get_if<model::Op::Send>(&row.op.value);
    if (!send) return;
    if (send->remind_after > 0) remember_follow_up(*send);
    notify(engine_, EngineEvent::Status{"Sent: " + send->subject});
    sent_refresh_.insert(send->from_mailbox);
  }

  // The messages a carried-out change named, by their ids before and after
  // the server renamed them.
  static std::vector<std::string> messages_changed(const model::Op& op,
                                                   const std::optional<IdRenames>& renames) {
    std::vector<std::string> ids;
    model::Op copy = op;
    for (const std::string* id : model::named_ids(copy, model::RecordTable::Messages))
      ids.push_back(*id);
    if (renames && model::renamed_table(op) == model::RecordTable::Messages)
      for (const auto& [from, to] : *renames) {
        ids.push_back(from);
        ids.push_back(to);
      }
    return ids;
  }

  void remember_follow_up(const model::Outgoing& send) {
    std::string subject = send.subject;
    if (send.reply && util::trim_white_space(subject).empty()) {
      auto earlier = store::get_message(engine_.store, send.reply->second);
      subject = earlier.ok() && *earlier ? (*earlier)->subject : "";
    }
    std::vector<std::string> recipients;
    for (const auto* list : {&send.to, &send.cc}) {
      for (const auto& r : *list) recipients.push_back(r.address);
    }
    int64_t now = engine_.now();
    (void)store::add_followup(engine_.store, send.from_mailbox,
                              followup::normalize_subject(subject), recipients, now,
                              now + send.remind_after);
  }

  // Removes a row that will not be carried out; `error` is the server's
  // refusal, none when the row's mailbox is gone.
  void drop(const store::PendingOp& row, const std::optional<std::string>& error) {
    (void)store::delete_pending_op(engine_.store, row.id);
    const auto* send = std::get_if<model::Op::Send>(&row.op.value);
    std::string where = send ? keep_unsent(engine_.store, engine_.options->data_dir, engine_.now(),
                                           row.mailbox_id, *send, row.id)
                             : "";
    if (error) {
      notify(engine_, EngineEvent::OpFailed{row.op.fmt() + " failed: " + *error + where});
    } else if (send) {
      notify(engine_,
             EngineEvent::OpFailed{row.op.fmt() + " failed: its mailbox was removed." + where});
    }
  }

  void refresh_sent_items() {
    if (sent_refresh_.empty()) return;
    auto mailboxes = store::list_mailboxes(engine_.store);
    if (!mailboxes.ok()) return;
    for (const auto& mailbox : *mailboxes) {
      if (!sent_refresh_.count(mailbox.id)) continue;
      auto sent = store::folder_by_well_known(engine_.store, mailbox.id, "sentitems");
      if (!sent.ok() || !*sent) continue;
      auto folder = store::get_folder(engine_.store, **sent);
      if (!folder.ok() || !*folder) continue;
      (void)sync_folder(engine_, mailbox, **folder);
    }
    notify(engine_, EngineEvent::MessagesChanged{});
  }

  Engine& engine_;
  std::set<int64_t> sent_refresh_;
};

}  // namespace

ReplayResult replay_pending_ops(Engine& engine) { return Replay(engine).run(); }

}  // namespace engine
