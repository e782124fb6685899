// A backend for engine tests: answers from scripted data, records every call
// and fails where a test says so. Thread-safe, since workers call it from
// their own threads.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/backend.hpp"

namespace engine_test {

using engine::Bytes;
using engine::IdRenames;
using engine::MasterCategory;
using engine::ServerRuleJson;
using engine::UnsubscribeHeaders;
using util::Error;
using util::Result;
using util::Status;

// One batch of a folder sync, handed to the engine in a single on_page call.
struct Page {
  std::vector<store::Message> messages;
  std::vector<std::string> removed;
  std::vector<store::MessageBody> bodies;  // fetched along with the headers
  engine::PageKind kind = engine::PageKind::Headers;
};

// Most operations first call fail(), which records the call and may answer with an error, and then
// lock mutex_ to read or change the script. The mutex isn't recursive, so fail() has to return
// before a method takes the lock itself. The script fields are public and not locked for the test,
// so they are best filled before workers run.
class ScriptedBackend : public engine::AccountBackend {
 public:
  // --- the script -------------------------------------------------------
  std::string kind = "Scripted";
  // The folder operations below change this list too, so a later listing shows what was created,
  // renamed or deleted.
  std::map<int64_t, std::vector<store::Folder>> folders;  // by mailbox id
  std::map<std::string, std::vector<Page>> pages;         // by folder id, delivered once
  // Not used up by a sync: the same token is answered each time, and none for a folder without an
  // entry.
  std::map<std::string, std::string> next_token;          // by folder id
  std::map<std::string, store::MessageBody> bodies;       // by message id
  std::map<std::string, Bytes> attachments;               // by attachment id
  // Left unset, this is answered as an empty optional, which is not the same as an empty list. The
  // contacts, directory and tasks below work alike.
  std::optional<std::vector<model::CalEvent>> events;
  std::optional<std::vector<model::Contact>> contacts;
  std::optional<std::vector<model::Contact>> directory;
  std::optional<std::vector<model::Task>> tasks;
  engine::UserProfile profile;
  std::map<std::string, std::string> shared_names;  // address -> display name
  std::map<int64_t, std::vector<ServerRuleJson>> server_rules;
  // Starts as an empty list and not as unset, so that create_category has somewhere to add to.
  std::optional<std::vector<MasterCategory>> categories = std::vector<MasterCategory>{};
  std::map<std::string, UnsubscribeHeaders> unsubscribe;  // by message id
  // Answers of apply_op, taken in order; success without renames when empty.
  std::deque<Result<std::optional<IdRenames>>> apply_answers;
  // Failures to inject, by operation name ("list_folders", "sync_folder:<folder>",
  // "fetch_body:<id>", "create_folder:<name>", ...), each used once.
  std::multimap<std::string, Error> failures;
  // Called at the start of list_folders, without the lock.
  std::function<void(int64_t mailbox)> on_list_folders;
  // Called inside apply_op, with the lock released (for tests that race).
  std::function<void()> during_apply;
  // Called before each page of a folder is handed over (folder id, page
  // number from 0), with the lock released.
  std::function<void(const std::string& folder, size_t page)> before_page;

  // --- what happened ----------------------------------------------------
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Counts by the start of the entry, so "apply_op" takes in every kind of op. An id needs care:
  // "list_folders:1" also counts "list_folders:12".
  size_t count(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& c : calls_) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  // Holds only the ops that succeeded, in the same order as applied_mailboxes(); a refused op
  // shows up in calls() alone.
  std::vector<model::Op> applied() const {
    std::lock_guard lock(mutex_);
    return applied_;
  }
  std::vector<int64_t> applied_mailboxes() const {
    std::lock_guard lock(mutex_);
    return applied_mailboxes_;
  }

  // --- AccountBackend ---------------------------------------------------
  std::string kind_name() const override { return kind; }
  // Neither recorded nor open to a scripted failure, unlike most of the calls below.
  Result<engine::SignedInUser> signed_in_user() override {
    return engine::SignedInUser{"me@example.test", "Me"};
  }
  Result<engine::UserProfile> my_profile() override {
    if (auto e = fail("my_profile")) return *e;
    return profile;
  }
  // An address missing from shared_names gets the no-access error, so a test needs no failure
  // entry for that case.
  Result<std::string> resolve_shared_mailbox(const std::string& address) override {
    if (auto e = fail("resolve_shared_mailbox")) return *e;
    std::lock_guard lock(mutex_);
    auto it = shared_names.find(address);
    if (it == shared_names.end()) return Error("You don't have access to " + address);
    return it->second;
  }
  // The hook runs before the folders are read, so a folder it adds is part of this very answer. A
  // scripted failure returns before the hook is reached.
  Result<std::vector<store::Folder>> list_folders(const store::Mailbox& m, store::Store&) override {
    if (auto e = fail("list_folders:" + std::to_string(m.id))) return *e;
    if (on_list_folders) on_list_folders(m.id);
    std::lock_guard lock(mutex_);
    return folders[m.id];
  }
  // Takes all pages of the folder out of the script in one step and hands them over one by one
  // without holding the lock, so on_page and the hook may call back into this backend. A second
  // sync finds no pages unless the test adds new ones.
  Result<std::optional<std::string>> sync_folder(const store::Mailbox&, const store::Folder& f,
                                                 std::optional<int64_t>, int64_t, store::Store&,
                                                 const engine::PageFn& on_page) override {
    if (auto e = fail("sync_folder:" + f.id)) return *e;
    std::vector<Page> script;
    std::optional<std::string> token;
    {
      std::lock_guard lock(mutex_);
      // The index adds an empty entry for a folder without pages, and the erase drops it again.
      script = std::move(pages[f.id]);
      pages.erase(f.id);
      if (auto it = next_token.find(f.id); it != next_token.end()) token = it->second;
    }
    std::function<void(const std::string&, size_t)> hook;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock so that it can be called without it.
      hook = before_page;
    }
    for (size_t n = 0; n < script.size(); ++n) {
      const Page& page = script[n];
      if (hook) hook(f.id, n);
      auto stored = on_page(page.messages, page.removed, page.bodies, page.kind);
      // Stops at the first page that can't be stored. With three pages and a failure on the
      // second, the third is never handed over, and it is gone from the script as well.
      if (!stored.ok()) return stored.error();
    }
    {
      // A failure once every page is handed over ("after_pages:<folder>").
      std::lock_guard lock(mutex_);
      // Looked up here and not through fail(), so it adds no entry to calls(). By now the pages
      // have been handed over and only the token is withheld.
      if (auto it = failures.find("after_pages:" + f.id); it != failures.end()) {
        Error e = it->second;
        failures.erase(it);
        return e;
      }
    }
    return token;
  }
  Result<store::MessageBody> fetch_body(const store::Mailbox&, const std::string& id,
                                        store::Store&) override {
    if (auto e = fail("fetch_body:" + id)) return *e;
    std::lock_guard lock(mutex_);
    // A body stays in the script and can be fetched again. A missing one is an error and doesn't
    // reach the hook.
    auto it = bodies.find(id);
    if (it == bodies.end()) return Error("no such body");
    if (on_fetch_body) on_fetch_body(id);
    return it->second;
  }
  // Called with mutex_ held, unlike the other hooks, so it must not call back into this backend:
  // calls() or count() would lock the same mutex again.
  std::function<void(const std::string&)> on_fetch_body;
  // Bodies handed over in groups of this many as they are read, as a
  // server's answers come; 0 leaves it to the one group of fetch_bodies.
  size_t body_group = 0;
  // Reads the bodies one at a time through fetch_body, so each is recorded and can be made to
  // fail. With body_group at 2, five ids arrive as groups of 2, 2 and 1.
  Status fetch_bodies_as_read(const store::Mailbox& m, const std::vector<std::string>& ids,
                              store::Store& store, const BodiesFn& arrived) override {
    if (body_group == 0) return AccountBackend::fetch_bodies_as_read(m, ids, store, arrived);
    std::vector<engine::FetchedBody> group;
    for (const auto& id : ids) {
      auto body = fetch_body(m, id, store);
      // A transient error ends the whole call, and bodies read into the current group but not yet
      // handed over are dropped. Any other error travels in the group as the result of that one
      // id.
      if (!body.ok() && body.error().is_transient()) return std::move(body).error();
      group.push_back(engine::FetchedBody{id, std::move(body)});
      // The exchange leaves an empty vector behind to collect the next group.
      if (group.size() == body_group) arrived(std::exchange(group, {}));
    }
    // The last group may be short. With no ids at all, arrived is never called.
    if (!group.empty()) arrived(std::move(group));
    return {};
  }
  Result<Bytes> fetch_attachment(const store::Mailbox&, const std::string& message_id,
                                 const model::Attachment& attachment) override {
    // The failure goes by the message id, the data below by the attachment id.
    if (auto e = fail("fetch_attachment:" + message_id)) return *e;
    std::lock_guard lock(mutex_);
    auto it = attachments.find(attachment.id);
    if (it == attachments.end()) return Error("no such attachment");
    return it->second;
  }
  // Takes its failures from apply_answers and not from failures. The call is recorded first, then
  // the hook runs, and the answer is chosen last, so the hook can see the call in calls() and
  // still add an answer for it.
  Result<std::optional<IdRenames>> apply_op(const store::Mailbox& m, const model::Op& op,
                                            store::Store&) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("apply_op:" + std::string(op.name()));
      hook = during_apply;
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    if (apply_answers.empty()) {
      applied_.push_back(op);
      applied_mailboxes_.push_back(m.id);
      return std::optional<IdRenames>{};
    }
    auto answer = std::move(apply_answers.front());
    apply_answers.pop_front();
    // A failed answer leaves both applied lists alone, which keeps them equal in length.
    if (answer.ok()) {
      applied_.push_back(op);
      applied_mailboxes_.push_back(m.id);
    }
    return answer;
  }
  Result<std::optional<std::vector<model::CalEvent>>> list_events(const store::Mailbox&, int64_t,
                                                                  int64_t) override {
    if (auto e = fail("list_events")) return *e;
    std::lock_guard lock(mutex_);
    return events;
  }
  Result<std::optional<std::vector<model::Contact>>> list_contacts(const store::Mailbox&,
                                                                   store::Store&) override {
    if (auto e = fail("list_contacts")) return *e;
    std::lock_guard lock(mutex_);
    return contacts;
  }
  Result<std::optional<std::vector<model::Task>>> list_tasks(const store::Mailbox&,
                                                             store::Store&) override {
    if (auto e = fail("list_tasks")) return *e;
    std::lock_guard lock(mutex_);
    return tasks;
  }
  Result<std::optional<std::vector<model::Contact>>> list_directory(const store::Mailbox&,
                                                                    store::Store&) override {
    if (auto e = fail("list_directory")) return *e;
    std::lock_guard lock(mutex_);
    return directory;
  }
  Result<std::vector<ServerRuleJson>> list_server_rules(const store::Mailbox& m,
                                                        store::Store&) override {
    if (auto e = fail("list_server_rules")) return *e;
    std::lock_guard lock(mutex_);
    return server_rules[m.id];
  }
  // Appends the rule even when an id is given, and replaces none. The id it answers is the new
  // count for that mailbox: "srv-1" after the first rule, "srv-2" after the second.
  Result<std::string> save_server_rule(const store::Mailbox& m,
                                       const std::optional<std::string>& id,
                                       const ServerRuleJson& rule, store::Store&) override {
    if (auto e = fail("save_server_rule")) return *e;
    std::lock_guard lock(mutex_);
    // The entry reads "save_server_rule:3::{}" for mailbox 3, no id and the rule "{}"; the empty
    // part between the colons is the missing id.
    calls_.back() += ":" + std::to_string(m.id) + ":" + id.value_or("") + ":" + rule;
    server_rules[m.id].push_back(rule);
    return "srv-" + std::to_string(server_rules[m.id].size());
  }
  // Only recorded: the rule stays in server_rules, and a later listing still returns it.
  Status delete_server_rule(const store::Mailbox&, const std::string& id, store::Store&) override {
    if (auto e = fail("delete_server_rule:" + id)) return *e;
    return {};
  }
  Result<std::vector<std::pair<std::string, std::string>>> raw_headers(const store::Mailbox&,
                                                                       const std::string&,
                                                                       store::Store&) override {
    return std::vector<std::pair<std::string, std::string>>{};
  }
  Result<UnsubscribeHeaders> unsubscribe_headers(const store::Mailbox&,
                                                 const std::string& id) override {
    if (auto e = fail("unsubscribe_headers")) return *e;
    std::lock_guard lock(mutex_);
    // An id without an entry gets default headers, not an error.
    return unsubscribe[id];
  }
  Status create_folder(const store::Mailbox& m, const std::optional<std::string>& parent,
                       const std::string& name, store::Store&) override {
    if (auto e = fail("create_folder:" + name)) return *e;
    std::lock_guard lock(mutex_);
    store::Folder f;
    // The id follows from the name, so a test can name the new folder without asking for it:
    // "Receipts" becomes "new-Receipts".
    f.id = "new-" + name;
    f.mailbox_id = m.id;
    f.parent_id = parent;
    f.name = name;
    folders[m.id].push_back(f);
    return {};
  }
  Status rename_folder(const store::Mailbox& m, const std::string& id, const std::string& name,
                       store::Store&) override {
    if (auto e = fail("rename_folder")) return *e;
    std::lock_guard lock(mutex_);
    // An id that isn't there changes nothing and still counts as success. The same holds for
    // delete_folder.
    for (auto& f : folders[m.id]) {
      if (f.id == id) f.name = name;
    }
    return {};
  }
  Status delete_folder(const store::Mailbox& m, const std::string& id, store::Store&) override {
    if (auto e = fail("delete_folder")) return *e;
    std::lock_guard lock(mutex_);
    std::erase_if(folders[m.id], [&](const store::Folder& f) { return f.id == id; });
    return {};
  }
  Result<std::optional<std::vector<MasterCategory>>> list_categories(const store::Mailbox&,
                                                                     store::Store&) override {
    if (auto e = fail("list_categories")) return *e;
    std::lock_guard lock(mutex_);
    return categories;
  }
  Result<std::string> create_category(const store::Mailbox&, const std::string& name,
                                      const std::string& color, store::Store&) override {
    if (auto e = fail("create_category:" + name)) return *e;
    std::lock_guard lock(mutex_);
    // The colour joins the recorded call after the name, as in "create_category:Work:red".
    calls_.back() += ":" + color;
    std::string id = "cat-" + name;
    // With categories unset the id is still answered, but nothing is kept.
    if (categories) categories->push_back({id, name, color});
    return id;
  }
  Status update_category(const store::Mailbox&, const std::string& id, const std::string& color,
                         store::Store&) override {
    if (auto e = fail("update_category")) return *e;
    std::lock_guard lock(mutex_);
    // The new colour is only recorded; the category in the list keeps its old one.
    calls_.back() += ":" + id + ":" + color;
    return {};
  }
  Status delete_category(const store::Mailbox&, const std::string& id, store::Store&) override {
    if (auto e = fail("delete_category")) return *e;
    std::lock_guard lock(mutex_);
    if (categories) std::erase_if(*categories, [&](const MasterCategory& c) { return c.id == id; });
    return {};
  }

 private:
  // Records the call and answers the failure scripted for it, if any.
  std::optional<Error> fail(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    auto it = failures.find(call);
    if (it == failures.end()) return std::nullopt;
    // Copied out first, because the erase destroys the entry.
    Error e = it->second;
    failures.erase(it);
    return e;
  }

  // Mutable so that the const readers above can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<model::Op> applied_;
  std::vector<int64_t> applied_mailboxes_;
};

}  // namespace engine_test
