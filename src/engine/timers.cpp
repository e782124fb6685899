// The sync worker's due timers: snoozed mail and follow-up reminders coming
// back, and scheduled sends being released.
#include <cstdio>

#include "engine/sync.hpp"
#include "store/followups.hpp"
#include "store/scheduled.hpp"
#include "store/snooze.hpp"

namespace engine {

// All three steps work with the same time, and each stands alone: a failing one is logged and the
// next still runs.
void run_due_timers(Engine& engine) {
  int64_t now = engine.now();
  bool produced = false;

  auto woken = store::wake_snoozed(engine.store, now);
  if (!woken.ok()) {
    std::fprintf(stderr, "reminders: %s\n", woken.error().full().c_str());
  } else if (!woken->empty()) {
    produced = true;
    // most_recent is reached only with a non-empty list. The whole batch gives one event: three
    // woken messages show the newest one's subject and the count 3.
    const store::Message& m = most_recent(*woken);
    notify(engine, EngineEvent::RemindersDue{
                       m.subject, m.from_name.empty() ? m.from_addr : m.from_name, woken->size()});
  }

  auto followed = store::run_due_followups(engine.store, now);
  if (!followed.ok()) {
    std::fprintf(stderr, "follow-ups: %s\n", followed.error().full().c_str());
  } else if (!followed->empty()) {
    produced = true;
    const store::Message& m = most_recent(*followed);
    std::string to;
    // Only the first recipient is shown, by address if the name is empty; without recipients the
    // text stays empty.
    if (!m.to.empty()) to = m.to.front().name.empty() ? m.to.front().address : m.to.front().name;
    notify(engine, EngineEvent::RemindersDue{"No reply yet: " + m.subject, to, followed->size()});
    if (engine.services->queue_auto_drafts) {
      for (const auto& message : *followed)
        engine.services->queue_auto_drafts(engine.store, message.id);
    }
    // Sent after the drafts were queued, so that the woken worker can find them.
    engine.wake_autolabel.send(util::Wake{});
  }

  auto released = store::send_due_scheduled(engine.store, now);
  if (!released.ok()) {
    std::fprintf(stderr, "scheduled sends: %s\n", released.error().full().c_str());
  } else {
    for (const auto& subject : *released) {
      produced = true;
      notify(engine, EngineEvent::ScheduledSent{subject});
    }
  }

  // Once for all three steps, however many messages they touched. The replay is asked for only
  // after the store holds every change.
  if (produced) {
    engine.fast.send(FastCommand{FastCommand::ReplayQueue{}});
    notify(engine, EngineEvent::PendingChanged{});
    notify(engine, EngineEvent::MessagesChanged{});
    notify(engine, EngineEvent::FoldersChanged{});
  }
}

}  // namespace engine
