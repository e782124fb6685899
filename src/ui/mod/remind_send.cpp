// Undo send, send later and the Scheduled & Outbox actions.
#include <charconv>
#include <cstdio>
#include <limits>

#include "engine/fast.hpp"
#include "store/changes.hpp"
#include "store/queue.hpp"
#include "store/scheduled.hpp"
#include "ui/compose/compose.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/actions_internal.hpp"
#include "ui/mod/remind.hpp"
#include "when/when.hpp"

namespace ui::remind_ui {

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kDefaultDelay = 5;
constexpr const char* kDot = "  \xc2\xb7  ";

std::string shown_subject(const model::Outgoing& out) {
  return out.subject.empty() ? std::string("(no subject)") : out.subject;
}

// A compose window opened again on what the user wrote, as after Undo.
void reopen(App& app, compose::ComposeState state) {
  state.id = app.actions.next_compose_id++;
  state.closed = false;
  state.confirm_discard = false;
  state.error.reset();
  state.when_popup.reset();
  state.assist_draft = {};
  app.actions.compose_windows.push_back(std::move(state));
  if (app.host) app.host->request_repaint();
}

void refresh_scheduled_count(App& app) {
  if (!app.store) return;
  if (auto n = store::count_scheduled_sends(*app.store); n.ok()) app.scheduled_count = *n;
  if (app.actions.list) app.actions.list->scheduled_count = app.scheduled_count;
  app.remind.outbox_stale = true;
}

// Queues a message through the change queue; when it didn't reach the queue
// the compose window comes back beside queue_op's error toast.
bool queue_send(App& app, const model::Outgoing& outgoing, compose::ComposeState& compose) {
  if (mod::queue_op(app, outgoing.from_mailbox, model::Op{outgoing}).ok()) {
    app.remind.outbox_stale = true;
    return true;
  }
  reopen(app, std::move(compose));
  return false;
}

// Window close: written to the queue without waking the engine, which is
// being stopped. A message the queue won't take is kept as a draft and a
// file, and said so on standard error, so that only a crash loses it.
void queue_at_close(App& app, HeldSend& held) {
  if (app.store) {
    auto queued =
        store::apply_and_queue(*app.store, held.outgoing.from_mailbox, model::Op{held.outgoing});
    if (queued.ok()) return;
    const std::string where = engine::keep_unsent(
        *app.store, app.data_dir, app.host ? app.host->wall_now() : 0, held.outgoing.from_mailbox,
        held.outgoing, static_cast<int64_t>(held.id));
    std::fprintf(stderr, "Couldn't queue the message \"%s\" at close: %s.%s\n",
                 held.outgoing.subject.c_str(), queued.error().full().c_str(), where.c_str());
    return;
  }
  std::fprintf(stderr, "Couldn't queue the message \"%s\" at close: the cache isn't open.\n",
               held.outgoing.subject.c_str());
}

// A held message whose delay is over, or every one at close (then without
// waking the engine): its row leaves the schedule and its Send enters the
// queue in one transaction, so it is never queued twice. A row the sync
// worker released first is already queued. At close a row that can't be
// released stays scheduled, for the sync worker to try again.
void release_held(App& app, HeldSend& held, bool closing) {
  if (held.row == 0) {
    if (closing)
      queue_at_close(app, held);
    else
      queue_send(app, held.outgoing, held.compose);
    return;
  }
  if (!app.store) return;  // the row waits for the sync worker
  auto released = store::release_scheduled_send(*app.store, held.row);
  if (released.ok()) {
    if (*released && !closing) {
      mod::announce_queued_changes(app);
      app.remind.outbox_stale = true;
    }
    return;
  }
  const std::string why = released.error().full();
  if (closing) {
    std::fprintf(stderr, "Couldn't queue the message \"%s\" at close: %s. It stays scheduled.\n",
                 held.outgoing.subject.c_str(), why.c_str());
    return;
  }
  mod::push_error_toast(app, "Couldn't queue change: " + why);
  // Taken out of the schedule and opened again, as any send the queue
  // refuses; a row that won't go stays for the sync worker to try.
  if (auto taken = store::delete_scheduled_send(*app.store, held.row); taken.ok() && *taken)
    reopen(app, std::move(held.compose));
}

}  // namespace

void start_remind(App& app) {
  app.undo_send_hook = [](App& a, int64_t held) {
    if (held > 0) undo_send(a, static_cast<uint64_t>(held));
  };
  // The toast's own Undo (a move, a snooze); Ctrl+Z goes through undo_last.
  if (!app.undo_hook) app.undo_hook = [](App& a) { mod::undo(a); };
}

void scheduled_sent(App& app) { refresh_scheduled_count(app); }

uint64_t parse_undo_send_secs(const std::optional<std::string>& text) {
  if (!text || text->empty()) return kDefaultDelay;
  std::string_view digits = *text;
  if (digits.front() == '+') digits.remove_prefix(1);
  uint64_t value = 0;
  const auto* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || ptr != end) return kDefaultDelay;
  return value;
}

uint64_t undo_send_secs(const App& app) {
  std::optional<std::string> text;
  if (app.store) text = store::get_setting(*app.store, "undo_send_secs");
  const uint64_t secs = parse_undo_send_secs(text);
  // A delay past what the monotonic clock can add to now reads as unreadable.
  using Ns = Clock::duration;
  const auto since = app.host ? app.host->now().time_since_epoch() : Ns::zero();
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Ns::max() - since).count();
  if (room < 0 || secs > static_cast<uint64_t>(room)) return kDefaultDelay;
  return secs;
}

util::Status send_with_undo(App& app, model::Outgoing outgoing, compose::ComposeState compose) {
  const uint64_t delay = undo_send_secs(app);
  const std::string subject = shown_subject(outgoing);
  if (delay == 0) {
    if (!queue_send(app, outgoing, compose)) return {};
    mod::push_toast(app,
                    (mod::working_offline(app) ? "Queued (offline): " : "Sending: ") + subject);
    return {};
  }
  auto& r = app.remind;
  const uint64_t id = ++r.next_held_id;
  const auto now = app.host->now();
  const auto wait = std::chrono::seconds(static_cast<int64_t>(delay));
  // Written before anything is shown, so a window killed during the delay
  // still sends it. A row the cache refuses holds nothing: the message would
  // be lost if the window went, so the compose window stays and says why.
  // Without a cache it is held in memory only.
  int64_t row = 0;
  if (app.store) {
    auto written = store::schedule_send(*app.store, outgoing.from_mailbox,
                                        app.host->wall_now() + wait.count(), outgoing);
    if (!written.ok()) return std::move(written).error().context("Couldn't send the message");
    row = *written;
  }
  r.held_sends.push_back(HeldSend{id, std::move(compose), std::move(outgoing), now + wait, row});
  std::erase_if(app.toasts, [](const mod::Toast& t) { return t.action.has_value(); });
  mod::push_toast(app, "Sending: " + subject);
  app.toasts.back().action = mod::ToastAction{static_cast<int64_t>(id)};
  app.toasts.back().display_time = std::chrono::seconds(static_cast<int64_t>(delay));
  app.host->request_repaint_after(std::chrono::seconds(static_cast<int64_t>(delay)) +
                                  std::chrono::milliseconds(20));
  return {};
}

void undo_send(App& app, uint64_t held_id) {
  auto& held = app.remind.held_sends;
  auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.id == held_id; });
  if (it == held.end()) return;
  auto drop_toast = [&app, held_id] {
    std::erase_if(app.toasts, [&](const mod::Toast& t) {
      return t.action && t.action->held_send == static_cast<int64_t>(held_id);
    });
  };
  if (it->row != 0 && app.store) {
    // Taken back only if the row is still there: the sync worker may have
    // released it into the queue a moment ago.
    auto taken = store::delete_scheduled_send(*app.store, it->row);
    if (!taken.ok()) {
      mod::push_error_toast(app, "Couldn't undo the send: " + taken.error().full());
      return;
    }
    if (!*taken) {
      held.erase(it);
      drop_toast();
      mod::push_toast(app, "Too late to undo: the message is already on its way.");
      return;
    }
  }
  compose::ComposeState state = std::move(it->compose);
  held.erase(it);
  reopen(app, std::move(state));
  drop_toast();
  mod::push_toast(app, "Send undone. Your message is open again.");
}

void undo_last(App& app) {
  if (!app.remind.held_sends.empty())
    undo_send(app, app.remind.held_sends.back().id);
  else
    mod::undo(app);
}

DueSends split_due_sends(std::vector<HeldSend> held, bool all, Clock::time_point now) {
  DueSends out;
  for (auto& h : held) (all || h.due <= now ? out.send : out.keep).push_back(std::move(h));
  return out;
}

void flush_pending_sends(App& app, mod::Host* ui, bool all) {
  auto& r = app.remind;
  if (r.held_sends.empty()) return;
  const auto now = app.host ? app.host->now() : Clock::now();
  auto split = split_due_sends(std::move(r.held_sends), all, now);
  r.held_sends = std::move(split.keep);
  for (auto& h : split.send) release_held(app, h, all);
  if (r.held_sends.empty() || !ui) return;
  auto earliest = r.held_sends.front().due;
  for (const auto& h : r.held_sends) earliest = std::min(earliest, h.due);
  ui->request_repaint_after((earliest - now) + std::chrono::milliseconds(20));
}

void schedule_send(App& app, model::Outgoing outgoing, int64_t due) {
  auto fail = [&](const std::string& why) {
    mod::push_error_toast(app, "Couldn't schedule the message: " + why);
    // Reopened rather than lost.
    reopen(app, compose::from_outgoing(outgoing));
  };
  if (!app.store) return fail("The cache isn't open.");
  auto row = store::schedule_send(*app.store, outgoing.from_mailbox, due, outgoing);
  if (!row.ok()) return fail(row.error().full());
  // Records the recipients in the address book; nothing is queued yet.
  (void)store::apply_op_locally(*app.store, model::Op{outgoing});
  refresh_scheduled_count(app);
  mod::push_toast(app, std::string("Scheduled") + kDot + "sends " +
                           when::relative_label(due, app.host->wall_now()));
}

namespace {

std::optional<store::ScheduledSend> take_scheduled(App& app, int64_t row_id) {
  if (!app.store) return std::nullopt;
  std::optional<store::ScheduledSend> found;
  if (auto rows = store::list_scheduled_sends(*app.store); rows.ok())
    for (auto& s : *rows)
      if (s.id == row_id) found = std::move(s);
  return found;
}

}  // namespace

void cancel_scheduled_send(App& app, int64_t row_id, bool reopen_it) {
  auto row = take_scheduled(app, row_id);
  if (!app.store) return;
  auto deleted = store::delete_scheduled_send(*app.store, row_id);
  if (!deleted.ok() || !*deleted) return;
  refresh_scheduled_count(app);
  if (reopen_it && row) {
    reopen(app, compose::from_outgoing(row->outgoing));
    return;
  }
  mod::push_toast(app, "Scheduled message cancelled");
}

void send_scheduled_now(App& app, int64_t row_id) {
  auto row = take_scheduled(app, row_id);
  if (!row) return;
  auto deleted = store::delete_scheduled_send(*app.store, row_id);
  if (!deleted.ok() || !*deleted) return;
  refresh_scheduled_count(app);
  if (!mod::queue_op(app, row->mailbox_id, model::Op{row->outgoing}).ok()) {
    // Out of the schedule but not queued: opened again rather than lost.
    reopen(app, compose::from_outgoing(row->outgoing));
    return;
  }
  mod::push_toast(app, "Sending: " + row->outgoing.subject);
}

void open_scheduled_outbox(App& app) {
  app.remind.show_scheduled_outbox = true;
  app.remind.outbox_stale = true;
  if (app.host) app.host->request_repaint();
}

void refresh_outbox(App& app) {
  auto& r = app.remind;
  if (!r.outbox_stale) return;
  r.outbox_stale = false;
  r.scheduled.clear();
  r.pending.clear();
  if (!app.store) return;
  if (auto rows = store::list_scheduled_sends(*app.store); rows.ok())
    r.scheduled = std::move(*rows);
  if (auto rows = store::list_pending_ops(*app.store); rows.ok()) r.pending = std::move(*rows);
}

void discard_pending(App& app, int64_t queue_id) {
  if (app.store) {
    (void)store::delete_pending_op(*app.store, queue_id);
    app.pending_count = store::count_pending_ops(*app.store);
    if (app.actions.list) app.actions.list->pending_count = app.pending_count;
  }
  app.remind.outbox_stale = true;
  if (app.engine) app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncAll{}});
}

void retry_now(App& app) { mod::send_fast(app, engine::FastCommand::ReplayQueue{}); }

std::string attempts_text(const store::PendingOp& op) {
  if (op.attempts <= 0) return "";
  return std::to_string(op.attempts) + " attempt(s): " + op.last_error.value_or("");
}

std::string scheduled_second_line(const store::ScheduledSend& row, int64_t now) {
  std::string names;
  auto add = [&](const std::vector<model::Recipient>& list) {
    for (const auto& r : list) {
      if (!names.empty()) names += ", ";
      names += r.name.empty() ? r.address : r.name;
    }
  };
  add(row.outgoing.to);
  add(row.outgoing.cc);
  if (names.empty()) names = "(no recipients)";
  return when::relative_label(row.due, now) + kDot + "To " + names;
}

}  // namespace ui::remind_ui
