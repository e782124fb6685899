// Fast-worker handlers for direct server changes that are not queued: server
// rules, folder create/rename/delete, and the Snoozed folder.
#include <algorithm>

#include "engine/fast.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"

namespace engine {

namespace {

// IMAP mailboxes depend on an optional service hook: while it is unset, none of them qualifies.
bool server_rule_capable(const Engine& engine, const store::Mailbox& mailbox) {
  switch (mailbox.kind) {
    case store::MailboxKind::Primary:
      return true;
    case store::MailboxKind::Imap:
      return engine.services->imap_has_server_rules &&
             engine.services->imap_has_server_rules(engine.store, mailbox);
    default:
      return false;
  }
}

// Searches only the rule-capable mailboxes, so an id that exists but can't hold rules gets the
// same error as an unknown one.
util::Result<store::Mailbox> server_rule_mailbox(Engine& engine, int64_t mailbox_id) {
  TV_ASSIGN(auto mailboxes, server_rule_mailboxes(engine));
  for (auto& mailbox : mailboxes) {
    if (mailbox.id == mailbox_id) return std::move(mailbox);
  }
  return util::Error("That mailbox has no server rules");
}

// Re-reads a mailbox's folder list from the server after a change.
util::Status refresh_folders(Engine& engine, const store::Mailbox& mailbox) {
  TV_ASSIGN(auto folders, engine.backend->list_folders(mailbox, engine.store));
  return store::sync_folders(engine.store, mailbox.id, folders);
}

// Turns an absent row into an error, so callers handle a single failure path; a store error passes
// through as it is.
util::Result<store::Mailbox> existing_mailbox(Engine& engine, int64_t id) {
  TV_ASSIGN(auto mailbox, store::get_mailbox(engine.store, id));
  if (!mailbox) return util::Error("Mailbox removed");
  return std::move(*mailbox);
}

// The mailbox is found through the folder's own row, so callers need only the folder id. It fails
// when either of the two is gone.
util::Result<std::pair<store::Folder, store::Mailbox>> existing_folder(Engine& engine,
                                                                       const std::string& id) {
  TV_ASSIGN(auto folder, store::get_folder(engine.store, id));
  if (!folder) return util::Error("Folder not found");
  TV_ASSIGN(auto mailbox, existing_mailbox(engine, folder->mailbox_id));
  return std::pair{std::move(*folder), std::move(mailbox)};
}

// The success text of a folder change, after the server took it.
util::Result<std::string> change_folder(Engine& engine, const FolderChange& change) {
  // The last branch takes whatever is neither Create nor Rename: a new alternative with a
  // folder_id would be deleted there unless it gets a branch of its own.
  return std::visit(
      [&](const auto& c) -> util::Result<std::string> {
        using T = std::decay_t<decltype(c)>;
        store::Mailbox mailbox;
        std::string done;
        if constexpr (std::is_same_v<T, FolderChange::Create>) {
          TV_ASSIGN(mailbox, existing_mailbox(engine, c.mailbox_id));
          TV_TRY(engine.backend->create_folder(mailbox, c.parent_id, c.name, engine.store));
          done = "Folder \"" + c.name + "\" created";
        } else if constexpr (std::is_same_v<T, FolderChange::Rename>) {
          TV_ASSIGN(auto found, existing_folder(engine, c.folder_id));
          mailbox = std::move(found.second);
          TV_TRY(engine.backend->rename_folder(mailbox, c.folder_id, c.name, engine.store));
          done = "Renamed to \"" + c.name + "\"";
        } else {
          TV_ASSIGN(auto found, existing_folder(engine, c.folder_id));
          mailbox = std::move(found.second);
          TV_TRY(engine.backend->delete_folder(mailbox, c.folder_id, engine.store));
          // The name comes from the row read before the delete, so the text doesn't depend on the
          // folder still being stored.
          done = "\"" + found.first.name + "\" moved to Deleted Items";
        }
        // Part of the outcome: when the refresh fails, its error replaces the success text
        // although the server has taken the change.
        TV_TRY(refresh_folders(engine, mailbox));
        return done;
      },
      change.value);
}

// The id returned comes from the local store, before or after a refresh, never from the create
// call itself.
util::Result<std::string> find_or_create_snoozed(Engine& engine, int64_t mailbox_id) {
  // Looked up before the offline check, so a mailbox whose folder is already known works without a
  // connection.
  if (auto found = store::find_snoozed_folder(engine.store, mailbox_id)) return *found;
  if (engine.is_offline()) {
    return util::Error(
        "You're working offline. The first reminder on a mailbox needs a connection to create its "
        "Snoozed folder.");
  }
  TV_ASSIGN(auto mailbox, existing_mailbox(engine, mailbox_id));
  std::optional<util::Error> last;
  // The second name is tried only when the first is refused. If "Snoozed" fails and "Snoozed Mail"
  // is made, the first error is cleared; if both fail, the second error is the one kept.
  for (const char* name : {"Snoozed", "Snoozed Mail"}) {
    auto made = engine.backend->create_folder(mailbox, std::nullopt, name, engine.store);
    if (made.ok()) {
      last.reset();
      break;
    }
    last = made.error();
  }
  // Runs even when both creates failed: the folder may exist on the server without being stored
  // here, and the lookup below then finds it and the create error is dropped.
  TV_TRY(refresh_folders(engine, mailbox));
  if (auto found = store::find_snoozed_folder(engine.store, mailbox_id)) return *found;
  if (last) return *last;
  return util::Error("Couldn't find the Snoozed folder after creating it");
}

// The rules the push may touch, each with its 1-based place among all rules.
util::Status push_selected_rules(Engine& engine, const std::vector<std::string>& rule_ids) {
  const Services& services = *engine.services;
  TV_ASSIGN(auto mailboxes, server_rule_mailboxes(engine));
  // These three hooks are needed together; without one of them nothing is pushed and the call
  // counts as a success. The tags hook below is optional and leaves the names empty.
  if (!services.load_rules || !services.export_rule || !services.store_rule_server_ids) return {};
  std::vector<std::string> tag_names;
  if (services.load_tags) {
    TV_ASSIGN(auto tags, services.load_tags(engine.store));
    for (const auto& tag : tags) tag_names.push_back(tag.name);
  }
  TV_ASSIGN(auto rules, services.load_rules(engine.store));

  std::optional<util::Error> first_failure;
  // Keeps the first error only, while the loop goes on, so one bad rule doesn't stop the others.
  auto fail = [&](util::Error e) {
    if (!first_failure) first_failure = std::move(e);
  };
  std::vector<std::pair<std::string, std::string>> saved;
  int32_t position = 0;
  for (const auto& rule : rules) {
    // Counted before the filters, so skipped rules still take a place: with a local rule first and
    // two server rules after it, pushing only the last one exports it at position 3.
    ++position;
    if (!rule.server) continue;
    // An empty `rule_ids` selects all server rules.
    if (!rule_ids.empty() && std::find(rule_ids.begin(), rule_ids.end(), rule.id) == rule_ids.end())
      continue;

    // Points into `mailboxes`, which must stay unchanged during the loop. A rule that names
    // several mailboxes goes to the first one named; a rule that names none goes to the first
    // primary mailbox, or else to the first capable one.
    const store::Mailbox* target = nullptr;
    if (!rule.mailboxes.empty()) {
      for (const auto& m : mailboxes) {
        if (m.id == rule.mailboxes.front()) target = &m;
      }
    } else {
      for (const auto& m : mailboxes) {
        if (m.kind == store::MailboxKind::Primary) {
          target = &m;
          break;
        }
      }
      if (!target && !mailboxes.empty()) target = &mailboxes.front();
    }
    if (!target) {
      fail(util::Error("\"" + rule.name + "\": the mailbox it runs in isn't on this computer."));
      continue;
    }
    auto folders = store::folders_of_mailbox(engine.store, target->id);
    // A folder list that can't be read is passed as empty, so the export itself decides whether
    // the rule can do without it.
    auto exported =
        services.export_rule(engine.store, rule, *target, position,
                             folders.ok() ? *folders : std::vector<store::Folder>{}, tag_names);
    if (!exported.ok()) {
      fail(util::Error("\"" + rule.name + "\": " + exported.error().message()));
      continue;
    }
    // An empty stored id becomes nullopt, so the backend can tell a rule without a server id from
    // one that has one.
    std::optional<std::string> existing;
    if (!rule.server_id.empty()) existing = rule.server_id;
    auto id = engine.backend->save_server_rule(*target, existing, *exported, engine.store);
    if (!id.ok()) {
      fail(util::Error(id.error().message()));
      continue;
    }
    saved.emplace_back(rule.id, *id);
  }
  // Done after the loop and before the failure is returned, so the ids of rules that got through
  // are handed over even when another rule failed.
  if (!saved.empty()) (void)services.store_rule_server_ids(engine.store, saved);
  if (first_failure) return *first_failure;
  return {};
}

}  // namespace

// Keeps the store's order, which decides the fallback mailbox when a rule names none.
util::Result<std::vector<store::Mailbox>> server_rule_mailboxes(Engine& engine) {
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(engine.store));
  std::erase_if(mailboxes,
                [&](const store::Mailbox& m) { return !server_rule_capable(engine, m); });
  return mailboxes;
}

// Sends one event per capable mailbox, holding either its rules or an error. Being offline still
// yields an event for each, but a failure to list the mailboxes yields none.
void refresh_server_rules(Engine& engine) {
  auto mailboxes = server_rule_mailboxes(engine);
  if (!mailboxes.ok()) return;
  for (const auto& mailbox : *mailboxes) {
    EngineEvent::ServerRules event{mailbox.id, {}, std::nullopt};
    if (engine.is_offline()) {
      event.error = "Working offline";
    } else if (auto rules = engine.backend->list_server_rules(mailbox, engine.store); rules.ok()) {
      event.rules = std::move(rules).value();
    } else {
      event.error = rules.error().message();
    }
    notify(engine, std::move(event));
  }
}

// The refresh at the end runs whatever the outcome, so listeners get the server's own lists after
// a partial push too.
void push_rules(Engine& engine, const std::vector<std::string>& rule_ids) {
  util::Status outcome =
      engine.is_offline()
          ? util::Status(util::Error("Working offline: the rule will be sent to the server when "
                                     "you reconnect and save it again."))
          : push_selected_rules(engine, rule_ids);
  if (!outcome.ok()) notify(engine, EngineEvent::ServerRuleFailed{outcome.error().message()});
  refresh_server_rules(engine);
}

void delete_server_rule(Engine& engine, const std::string& rule_id, int64_t mailbox_id) {
  // The lambda gives the macro's early return somewhere to go: a failed lookup leaves only the
  // lambda, and the notice and refresh below still run.
  auto attempt = [&]() -> util::Status {
    TV_ASSIGN(auto mailbox, server_rule_mailbox(engine, mailbox_id));
    return engine.backend->delete_server_rule(mailbox, rule_id, engine.store);
  };
  if (auto done = attempt(); !done.ok())
    notify(engine, EngineEvent::ServerRuleFailed{done.error().message()});
  refresh_server_rules(engine);
}

// An empty `rule_id` is passed on as nullopt. The id the backend returns is not kept here, unlike
// in push_rules.
void save_server_rule(Engine& engine, const std::string& rule_id, const ServerRuleJson& rule,
                      int64_t mailbox_id) {
  auto attempt = [&]() -> util::Status {
    TV_ASSIGN(auto mailbox, server_rule_mailbox(engine, mailbox_id));
    std::optional<std::string> existing;
    if (!rule_id.empty()) existing = rule_id;
    TV_TRY(engine.backend->save_server_rule(mailbox, existing, rule, engine.store));
    return {};
  };
  if (auto done = attempt(); !done.ok())
    notify(engine, EngineEvent::ServerRuleFailed{done.error().message()});
  refresh_server_rules(engine);
}

void folder_action(Engine& engine, const FolderChange& change) {
  auto outcome = engine.is_offline()
                     ? util::Result<std::string>(util::Error(
                           "You're working offline. Folders can be changed once you reconnect."))
                     : change_folder(engine, change);
  // Sent on failure too, since a change the server took can still end in an error when the refresh
  // after it fails.
  notify(engine, EngineEvent::FoldersChanged{});
  notify(engine, EngineEvent::MessagesChanged{});
  if (outcome.ok()) {
    notify(engine, EngineEvent::Notice{false, *outcome});
  } else {
    notify(engine, EngineEvent::Notice{true, outcome.error().message()});
  }
}

void ensure_snoozed_folder(Engine& engine, int64_t mailbox_id) {
  auto outcome = find_or_create_snoozed(engine, mailbox_id);
  notify(engine, EngineEvent::FoldersChanged{});
  // Ends up with either the folder id or the error set, and goes out once on every path, so
  // whoever waits for this mailbox gets an answer.
  EngineEvent::SnoozedFolderReady event{mailbox_id, std::nullopt, std::nullopt};
  if (outcome.ok()) {
    event.folder_id = *outcome;
  } else {
    event.error = outcome.error().message();
  }
  notify(engine, std::move(event));
}

}  // namespace engine
