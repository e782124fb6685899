/*
 * Starts the engine's workers with the demo backend and checks them from outside: commands go in
 * through engine.fast and engine.sync, and results are read back from the store and from
 * engine.events. engine_checks starts the workers, hands their handle to the caller and then runs
 * the groups one after another. The groups take events off one shared queue and drop those they
 * don't want, so two waits must not overlap. The rebuild check relies on the billing mailbox being
 * empty on entry, which store_checks leaves it.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "demo/backend.hpp"
#include "startup/backends.hpp"
#include "demo/content.hpp"
#include "model/list_source.hpp"
#include "selftest/checks.hpp"
#include "selftest/rule_checks.hpp"
#include "selftest/selftest.hpp"
#include "store/changes.hpp"
#include "store/folders.hpp"
#include "store/lists.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"

namespace selftest {

using util::Error;
using util::Result;
using util::Status;
using Clock = std::chrono::steady_clock;

namespace {


// A mailbox without the folder gives an empty list, not a failure, so a caller testing that a
// message is absent needs no special case.
Result<std::vector<store::Message>> newest_in(const store::Store& db, int64_t mailbox, const char* well_known,
                                              int64_t limit) {
  TV_ASSIGN(auto folder, store::folder_by_well_known(db, mailbox, well_known));
  if (!folder) return std::vector<store::Message>{};
  return store::list_messages(db, model::ListSource{model::ListSource::Folder{*folder}}, false, limit);
}

bool has_subject(const std::vector<store::Message>& list, std::string_view subject) {
  for (const auto& m : list)
    if (m.subject == subject) return true;
  return false;
}

// Takes events until a Notice arrives: its text, or its error as a failure.
Result<std::string> wait_folder_notice(engine::EngineHandle& engine) {
  // The deadline is tested only when the queue is empty, so a notice already waiting is still
  // taken after 20 seconds. Events of other types are consumed and lost here. Send one folder
  // command and wait for its notice before sending the next, or the answers can't be told apart.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    auto ev = engine.events.try_recv();
    if (ev.has_value()) {
      if (const auto* n = std::get_if<engine::EngineEvent::Notice>(&ev.value->value)) {
        if (n->error) return Error(n->text);
        return n->text;
      }
      continue;
    }
    if (Clock::now() >= deadline) return Error("folder op timeout");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Sends a rebuild, a body fetch and a mail from the help desk, then polls until their results hold
// together, so the order in which they finish doesn't matter. The start time comes from the caller
// and serves just the printed line.
Status engine_group(store::Store& db, Fixture& fx, engine::EngineHandle& engine, Clock::time_point start) {
  engine.sync.send(engine::SyncCommand{engine::SyncCommand::RebuildMailbox{fx.billing}});
  TV_ASSIGN(auto missing, store::messages_missing_body(db, fx.primary, 1));
  std::optional<std::string> body_id;
  if (!missing.empty()) {
    body_id = missing[0];
    engine.fast.send(engine::FastCommand{engine::FastCommand::FetchBody{*body_id}});
  }
  model::Outgoing out;
  out.from_mailbox = fx.helpdesk;
  out.to = {{std::string(demo::PEOPLE[1].name), demo::PEOPLE[1].address()}};
  out.subject = "Selftest send-as";
  out.body = "Hello from the help desk";
  const model::Op send{out};
  // The mail is queued before ReplayQueue is sent, so the worker finds it when it reads the queue.
  TV_TRY(store::apply_and_queue(db, fx.helpdesk, send));
  engine.fast.send(engine::FastCommand{engine::FastCommand::ReplayQueue{}});

  // With no message lacking a body there is nothing to fetch, so body starts true and the loop
  // doesn't wait for an event that can't come.
  bool sent = false, rebuilt = false, body = !body_id.has_value();
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (;;) {
    TV_ASSIGN(auto sent_folder, store::folder_by_well_known(db, fx.helpdesk, "sentitems"));
    if (sent_folder) {
      auto newest =
          store::list_messages(db, model::ListSource{model::ListSource::Folder{*sent_folder}}, false, 5);
      // Recomputed from the store, whereas body stays set once its event has been seen, because
      // that event is taken off the queue. A failed listing counts as not sent yet and is tried
      // again in the next pass.
      sent = newest.ok() && has_subject(*newest, "Selftest send-as");
    }
    TV_ASSIGN(auto billing_folders, store::folders_of_mailbox(db, fx.billing));
    TV_ASSIGN(auto billing_size, store::mailbox_cache_size(db, fx.billing));
    // Both parts are required: a mailbox with folders but a count of, say, 40 is still being
    // filled.
    rebuilt = !billing_folders.empty() && billing_size.first >= 101;
    for (auto ev = engine.events.try_recv(); ev.has_value(); ev = engine.events.try_recv()) {
      const auto& v = ev.value->value;
      if (const auto* r = std::get_if<engine::EngineEvent::BodyReady>(&v)) {
        if (body_id && r->message_id == *body_id) body = true;
      } else if (const auto* f = std::get_if<engine::EngineEvent::OpFailed>(&v)) {
        // An engine failure ends the group at once with its own text instead of running into the
        // timeout.
        return Error("engine error: " + f->text);
      } else if (const auto* e = std::get_if<engine::EngineEvent::Error>(&v)) {
        return Error("engine error: " + e->text);
      }
    }
    // Seeing the copy in Sent Items isn't enough: the operation must also have left the queue.
    if (sent && rebuilt && body && store::count_pending_ops(db) == 0) break;
    if (Clock::now() >= deadline) {
      auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
      return Error("engine timeout (sent=" + flag(sent) + " rebuilt=" + flag(rebuilt) + " body=" + flag(body) +
                   " pending=" + std::to_string(store::count_pending_ops(db)) + ")");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  print_group("engine: rebuild + body fetch + send-as", start);
  TV_ASSIGN(auto primary_sent, newest_in(db, fx.primary, "sentitems", 50));
  if (has_subject(primary_sent, "Selftest send-as")) return Error("send-as copy must not land in primary Sent Items");
  return {};
}

Status folder_group(store::Store& db, Fixture& fx, engine::EngineHandle& engine) {
  const auto start = Clock::now();
  TV_ASSIGN(auto inbox, store::folder_by_well_known(db, fx.primary, "inbox"));
  if (!inbox) return Error("the inbox folder is missing");
  // Sends one create under the Inbox and waits for its notice, so the result tells whether the
  // engine accepted the name.
  auto create = [&](const std::string& name) {
    engine.fast.send(engine::FastCommand{engine::FastCommand::FolderAction{
        engine::FolderChange{engine::FolderChange::Create{name, *inbox, fx.primary}}}});
    return wait_folder_notice(engine);
  };
  TV_TRY(create("Selftest Clients"));
  TV_ASSIGN(auto folders, store::folders_of_mailbox(db, fx.primary));
  const store::Folder* made = nullptr;
  for (const auto& f : folders)
    if (f.name == "Selftest Clients") made = &f;
  if (!made) return Error("folder not created");
  if (made->parent_id != inbox) return Error("created under Inbox");
  const std::string id = made->id;
  // The name differs from the existing folder's in case alone, and success here is the failure
  // being tested for.
  if (create("selftest clients").ok()) return Error("duplicate folder refused");

  engine.fast.send(engine::FastCommand{
      engine::FastCommand::FolderAction{engine::FolderChange{engine::FolderChange::Rename{id, "Selftest Customers"}}}});
  TV_TRY(wait_folder_notice(engine));
  // Looked up by the id taken before the rename, so this also checks that a rename keeps the
  // folder's id.
  TV_ASSIGN(auto renamed, store::get_folder(db, id));
  if (!renamed || renamed->name != "Selftest Customers") return Error("renamed");

  engine.fast.send(
      engine::FastCommand{engine::FastCommand::FolderAction{engine::FolderChange{engine::FolderChange::Delete{id}}}});
  TV_TRY(wait_folder_notice(engine));
  TV_ASSIGN(auto deleted_items, store::folder_by_well_known(db, fx.primary, "deleteditems"));
  TV_ASSIGN(auto deleted, store::get_folder(db, id));
  // Deleting is a move here: the row keeps its id and gets Deleted Items as its parent, so a row
  // that has vanished fails too.
  if (!deleted || !deleted_items || deleted->parent_id != deleted_items)
    return Error("deleted folder moved to Deleted Items");
  print_group("folders: create, rename, delete", start);
  return {};
}

}  // namespace

Status engine_checks(store::Store& db, Fixture& fx, std::optional<engine::EngineHandle>& handle) {
  auto backend = std::make_shared<demo::DemoBackend>();
  // Everything the workers keep beside the cache stays in the scratch folder,
  // never in the user's data folder.
  engine::Options options;
  options.data_dir = std::filesystem::path(fx.cache).parent_path();
  TV_ASSIGN(auto started, engine::start_workers(fx.cache, backend, nullptr, std::chrono::seconds(3600),
                                                std::make_shared<std::atomic<bool>>(false), [] {},
                                                std::move(options), ui::mod::engine_services()));
  // Handed over before the first group runs, because the caller owns the workers from here and
  // stops them after the last check.
  handle = std::move(started);
  const auto start = Clock::now();
  TV_TRY(engine_group(db, fx, *handle, start));
  TV_TRY(server_rule_group(db, fx, *handle));
  TV_TRY(folder_group(db, fx, *handle));
  TV_TRY(tag_group(db, fx, *handle));
  return {};
}

}  // namespace selftest
