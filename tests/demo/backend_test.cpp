/*
 * Runs the demo backend against a real store in a temporary folder, with a clock the tests move by
 * hand, so timed deliveries and generated ids come out exact. The fixture stands in for the sync
 * engine: its sync helper hands the backend a page callback that writes to the same database the
 * backend works on. Tests then read folders, messages and bodies back through the store instead of
 * relying on return values alone. Those that need a few empty folders call small_folders first,
 * while others let the demo seed fill the mailbox.
 */
#include "demo/backend.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "demo/content.hpp"
#include "store/bodies.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh database with the primary mailbox added before the shared one. The order
// matters: the mailbox id is the middle part of the folder and message ids, so literals such as
// demo-1-inbox mean the primary mailbox and demo-2-inbox-0 the help desk.
class DemoBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tv-demob-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable string, and it returns the name
    // of the folder it made.
    dir_ = ::mkdtemp(tmpl.data());
    auto db = store::open((fs::path(dir_) / "cache.db").string());
    ASSERT_TRUE(db.ok());
    db_.emplace(std::move(db).value());
    primary_ = add(demo::kUserAddress, demo::kUserName, store::MailboxKind::Primary);
    helpdesk_ = add(demo::kHelpdeskAddress, demo::kHelpdeskName, store::MailboxKind::Shared);
    demo::DemoBackend::Options o;
    o.body_delay = std::chrono::milliseconds(0);
    // The lambda reads now_ whenever it is called, so adding to now_ moves the backend's time
    // without building a new one.
    o.clock = [this] { return now_; };
    backend_ = std::make_unique<demo::DemoBackend>(o);
  }
  void TearDown() override {
    // The store is closed first, so no database file is still open when its folder is deleted.
    db_.reset();
    fs::remove_all(dir_);
  }
  store::Mailbox add(std::string_view addr, std::string_view name, store::MailboxKind kind) {
    auto id = store::add_mailbox(*db_, addr, name, kind, 12);
    // One star unwraps the result and the other the optional row inside it. That fits here because
    // the row was stored one line above.
    return **store::get_mailbox(*db_, *id);
  }
  // A folder list with one Inbox and one Sent Items, without the seeded mail.
  void small_folders(const store::Mailbox& m) {
    // The first four folders carry or stand beside well-known names the backend looks for, while
    // Projects has none and serves as the ordinary folder that tests rename and delete. Ids are
    // built from mailbox and key, as in demo-1-projects.
    ASSERT_TRUE(store::sync_folders(*db_, m.id, {demo::make_folder(m.id, "inbox", "Inbox", "inbox", std::nullopt),
                                                  demo::make_folder(m.id, "sent", "Sent Items", "sentitems", std::nullopt),
                                                  demo::make_folder(m.id, "deleted", "Deleted Items", "deleteditems",
                                                                    std::nullopt),
                                                  demo::make_folder(m.id, "projects", "Projects", std::nullopt,
                                                                    std::nullopt)})
                    .ok());
  }
  // Reads the row afresh on each call, so a test sees the counts as they are now and not as they
  // were before a sync.
  store::Folder folder(const std::string& id) { return **store::get_folder(*db_, id); }

  // Syncs the folder, storing what the backend pages out as the engine would.
  size_t sync(const store::Mailbox& m, const std::string& folder_id) {
    size_t delivered = 0;
    // The callback stores and counts messages but ignores the page's other two lists. Its status
    // goes back to the backend, so a failed write can reach the result checked below.
    auto r = backend_->sync_folder(
        m, folder(folder_id), std::nullopt, 0, *db_,
        [&](const std::vector<store::Message>& page, const std::vector<std::string>&,
            const std::vector<store::MessageBody>&) {
          delivered += page.size();
          return store::upsert_messages(*db_, page);
        });
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r->value_or(""), "demo");
    return delivered;
  }

  std::string dir_;
  std::optional<store::Store> db_;
  store::Mailbox primary_, helpdesk_;
  // Generated ids contain this time, as in demo-rule-1800000000- and demo-cat-1800000000-6, so a
  // new start value means new expected ids.
  int64_t now_ = 1'800'000'000;
  std::unique_ptr<demo::DemoBackend> backend_;
};

// With the start at T, nothing comes at T or T+90, one message at T+91, and none on a second sync
// in that same second. At T+182 Sent Items is synced first and gets nothing, yet the Inbox still
// receives its message: syncing another folder doesn't use up a delivery.
TEST_F(DemoBackendTest, InboxGetsOneMessageEvery91Seconds) {
  small_folders(primary_);
  const std::string inbox = "demo-1-inbox";
  EXPECT_EQ(sync(primary_, inbox), 0u) << "the first delivery waits 91 s after start";
  now_ += 90;
  EXPECT_EQ(sync(primary_, inbox), 0u);
  now_ += 1;
  EXPECT_EQ(sync(primary_, inbox), 1u);
  EXPECT_EQ(sync(primary_, inbox), 0u);
  EXPECT_EQ(sync(primary_, "demo-1-sent"), 0u) << "only an Inbox receives mail";
  now_ += 91;
  EXPECT_EQ(sync(primary_, "demo-1-sent"), 0u);
  EXPECT_EQ(sync(primary_, inbox), 1u);
  auto f = folder(inbox);
  // The folder began empty, so the two deliveries are its whole content, and both are unread.
  EXPECT_EQ(f.total, 2);
  EXPECT_EQ(f.unread, 2);
  auto ids = *store::message_ids_in_folder(*db_, inbox);
  for (const auto& id : ids) {
    EXPECT_EQ(id.rfind("demo-1-m", 0), 0u) << id;
    // The sync helper ignores the list of bodies in a page, so the body found here did not come
    // through it.
    EXPECT_TRUE(store::has_body(*db_, id));
  }
}

// The engine stores a page on its writer's thread, often after the backend
// has returned: the Inbox's counts hold the delivered message before it is
// stored and after, once.
TEST_F(DemoBackendTest, ADeliveryCountsBeforeAndAfterItsPageIsStored) {
  small_folders(primary_);
  const std::string inbox = "demo-1-inbox";
  now_ += 91;
  // Pages are kept here and reported as stored, which imitates a writer that hasn't run yet.
  std::vector<store::Message> held;
  auto r = backend_->sync_folder(primary_, folder(inbox), std::nullopt, 0, *db_,
                                 [&](const std::vector<store::Message>& page, const std::vector<std::string>&,
                                     const std::vector<store::MessageBody>&) -> util::Status {
                                   held.insert(held.end(), page.begin(), page.end());
                                   return {};
                                 });
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(held.size(), 1u);
  // No message row exists at this point, so the count can't come from counting rows.
  EXPECT_EQ(folder(inbox).unread, 1);
  EXPECT_EQ(folder(inbox).total, 1);
  ASSERT_TRUE(store::upsert_messages(*db_, held).ok());
  now_ += 91;
  // One held message stored late plus one new delivery must give 2. A result of 3 would mean that
  // the late page was counted a second time.
  EXPECT_EQ(sync(primary_, inbox), 1u);
  EXPECT_EQ(folder(inbox).unread, 2);
  EXPECT_EQ(folder(inbox).total, 2);
}

TEST_F(DemoBackendTest, BodiesOnDemandAreDeterministic) {
  small_folders(primary_);
  store::Message m;
  // The row is made by hand, with no seed or delivery behind it: a body can be built from the
  // stored row alone.
  m.id = "demo-1-inbox-9";
  m.mailbox_id = primary_.id;
  m.folder_id = "demo-1-inbox";
  m.subject = "RE: Budget variance for May";
  m.from_name = "Priya Raman";
  m.to = {{"", "morgan@x.example"}};
  ASSERT_TRUE(store::upsert_messages(*db_, {m}).ok());
  // Two fetches of one id must match to the byte, so the content can't depend on how many bodies
  // were made before.
  auto a = backend_->fetch_body(primary_, m.id, *db_);
  auto b = backend_->fetch_body(primary_, m.id, *db_);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->content, b->content);
  EXPECT_NE(a->content.find("Hi morgan@x.example,"), std::string::npos) << "an empty name greets the address";
  EXPECT_NE(a->content.find("Variance summary"), std::string::npos);
  // The row shows the start of the body made for it.
  ASSERT_TRUE(store::put_body(*db_, *a).ok());
  EXPECT_EQ((*store::get_message(*db_, m.id))->preview.rfind("Hi morgan@x.example,", 0), 0u);
  // An id with no row in the store gives an error, not an invented body.
  auto gone = backend_->fetch_body(primary_, "demo-1-inbox-404", *db_);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().message(), "message gone");
}

// A seeded message without its body already shows the start of the body
// a fetch makes, so the bodies a first sync prefetches change no row the
// list shows; a recent message's seeded body starts its row the same way.
TEST_F(DemoBackendTest, FetchingASeededBodyLeavesItsRowAsItWas) {
  // Only the shared mailbox is seeded, so the ids in this test start with demo-2.
  ASSERT_TRUE(demo::seed_mailbox(helpdesk_, *db_).ok());
  auto missing = store::messages_missing_body(*db_, helpdesk_.id, 40);
  ASSERT_TRUE(missing.ok());
  ASSERT_GE(missing->size(), 40u) << "the older seeded messages come without bodies";
  for (const auto& id : *missing) {
    const auto before = **store::get_message(*db_, id);
    // The preview is compared at three points: in the row before, in the fetched body, and in the
    // row after put_body, which can rewrite it.
    auto body = backend_->fetch_body(helpdesk_, id, *db_);
    ASSERT_TRUE(body.ok()) << id;
    EXPECT_EQ(body->preview.value_or(""), before.preview) << id;
    ASSERT_TRUE(store::put_body(*db_, *body).ok());
    const auto after = **store::get_message(*db_, id);
    EXPECT_EQ(after.preview, before.preview) << id;
    // Guards against a hollow match: two empty previews would be equal too.
    EXPECT_EQ(after.preview.rfind("Hi ", 0), 0u) << id;
  }
  // The first inbox message is recent enough to be seeded with its body, so it is read from the
  // store without a fetch.
  const auto recent = **store::get_message(*db_, "demo-2-inbox-0");
  const auto stored = **store::get_body(*db_, recent.id);
  EXPECT_EQ(recent.preview, demo::first_words(stored.text, 40));
}

TEST_F(DemoBackendTest, SendFilesACopyInSentItems) {
  small_folders(primary_);
  model::Outgoing out;
  out.from_mailbox = primary_.id;
  out.to = {{"Ann", "ann@example.com"}};
  out.bcc = {{"", "hidden@example.com"}};
  out.subject = "Hello";
  out.body = "plain body";
  auto r = backend_->apply_op(primary_, model::Op{out}, *db_);
  ASSERT_TRUE(r.ok()) << r.error().full();
  auto ids = *store::message_ids_in_folder(*db_, "demo-1-sent");
  ASSERT_EQ(ids.size(), 1u);
  auto m = **store::get_message(*db_, ids[0]);
  // The sender's own copy counts as read and carries the mailbox's address as its sender.
  EXPECT_TRUE(m.is_read);
  EXPECT_EQ(m.from_addr, demo::kUserAddress);
  auto body = **store::get_body(*db_, ids[0]);
  EXPECT_EQ(body.content.rfind("<html><body><div>", 0), 0u);
  // The closing tags are 6 + 7 + 7 = 20 characters, hence the 20 here. The typed text is wrapped
  // in HTML for content, while text keeps it plain.
  EXPECT_EQ(body.content.substr(body.content.size() - 20), "</div></body></html>");
  EXPECT_EQ(body.text, "plain body");

  // Other changes were applied locally already: nothing happens here.
  auto mark = backend_->apply_op(primary_, model::Op{model::op::MarkRead{{ids[0]}, false}}, *db_);
  ASSERT_TRUE(mark.ok());
  // The operation asked for unread, yet the row is still read: the backend reported success and
  // left the change to whoever applied it locally.
  EXPECT_TRUE((*store::get_message(*db_, ids[0]))->is_read);

  // Sent before the mailbox's first pass stored its folders: they come now
  // and the copy is filed (it was dropped, the send reported done).
  out.from_mailbox = helpdesk_.id;
  out.subject = "Before the first pass";
  // Checks the starting point: small_folders ran for the primary mailbox only, so the help desk
  // has no folder to file into yet.
  ASSERT_TRUE(store::folders_of_mailbox(*db_, helpdesk_.id)->empty());
  auto early = backend_->apply_op(helpdesk_, model::Op{out}, *db_);
  ASSERT_TRUE(early.ok()) << early.error().full();
  auto sent = *store::folder_by_well_known(*db_, helpdesk_.id, "sentitems");
  ASSERT_TRUE(sent);
  // The copy is looked for by its subject, since the folders that come with the send may bring
  // other sent mail along.
  bool filed = false;
  const auto filed_ids = store::message_ids_in_folder(*db_, *sent);
  ASSERT_TRUE(filed_ids.ok());
  for (const auto& id : *filed_ids) {
    auto m = store::get_message(*db_, id);
    ASSERT_TRUE(m.ok()) << id << ": " << m.error().full();
    filed = filed || (*m && (*m)->subject == "Before the first pass");
  }
  EXPECT_TRUE(filed);
}

TEST_F(DemoBackendTest, ServerRulesKeepSequenceOrder) {
  // Saved out of order on purpose, so that a list in order of insertion would fail. No id is
  // passed, so each call creates a rule.
  for (int seq : {3, 1, 2}) {
    auto id = backend_->save_server_rule(primary_, std::nullopt, R"({"displayName":"r","sequence":)" +
                                                                     std::to_string(seq) + "}", *db_);
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id->rfind("demo-rule-1800000000-", 0), 0u) << *id;
  }
  // This rule has no sequence and is read back as 0, which puts it ahead of 1, 2 and 3 although it
  // was saved last.
  auto none = backend_->save_server_rule(primary_, std::string("nope"), R"({"displayName":"s"})", *db_);
  ASSERT_TRUE(none.ok());
  EXPECT_NE(*none, "nope") << "an unknown id is replaced by a new one";
  auto rules = backend_->list_server_rules(primary_, *db_);
  ASSERT_TRUE(rules.ok());
  ASSERT_EQ(rules->size(), 4u);
  std::vector<int64_t> seqs;
  for (const auto& r : *rules) {
    auto j = nlohmann::json::parse(r);
    seqs.push_back(j.value("sequence", 0));
    // Neither field was in the JSON that was saved, so the backend adds them to what it lists.
    EXPECT_EQ(j["isReadOnly"], false);
    EXPECT_EQ(j["hasError"], false);
  }
  EXPECT_EQ(seqs, (std::vector<int64_t>{0, 1, 2, 3}));
  // Deleting an unknown id succeeds and removes nothing; with the next delete, four rules become
  // three.
  EXPECT_TRUE(backend_->delete_server_rule(primary_, "unknown", *db_).ok());
  EXPECT_TRUE(backend_->delete_server_rule(primary_, *none, *db_).ok());
  EXPECT_EQ(backend_->list_server_rules(primary_, *db_)->size(), 3u);
  auto refused = backend_->list_server_rules(helpdesk_, *db_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "Exchange rules can only be managed for your own mailbox (Microsoft Graph doesn't allow it for shared "
            "mailboxes).");
}

TEST_F(DemoBackendTest, Categories) {
  auto list = backend_->list_categories(primary_, *db_);
  // Two layers: the result says whether the call worked, and the optional inside is empty where
  // categories aren't offered, as for the shared mailbox below.
  ASSERT_TRUE(list.ok() && list->has_value());
  ASSERT_EQ((*list)->size(), 6u);
  EXPECT_EQ((*list)->at(2).color, "preset3");
  EXPECT_FALSE(backend_->list_categories(helpdesk_, *db_)->has_value()) << "not offered for shared mailboxes";
  // The name differs from an existing one only in case and the colour is another, and it is still
  // refused: names are compared without regard to case.
  auto dup = backend_->create_category(primary_, "RED CATEGORY", "preset2", *db_);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message(), "A tag with that name already exists.");
  auto id = backend_->create_category(primary_, "Travel", "preset9", *db_);
  ASSERT_TRUE(id.ok());
  // The id joins the clock's time and a number, here 6 with six categories already in the list.
  EXPECT_EQ(*id, "demo-cat-1800000000-6");
  // Updating an id that doesn't exist is reported as success and adds nothing, as the count of 7
  // below confirms.
  EXPECT_TRUE(backend_->update_category(primary_, "no-such-id", "preset1", *db_).ok());
  EXPECT_TRUE(backend_->update_category(primary_, *id, "preset1", *db_).ok());
  auto after = **backend_->list_categories(primary_, *db_);
  ASSERT_EQ(after.size(), 7u);
  // The new category sits at the end of the list, at index 6, and its colour went from preset9 to
  // preset1.
  EXPECT_EQ(after[6].color, "preset1");
  EXPECT_TRUE(backend_->delete_category(primary_, "demo-cat-0", *db_).ok());
  EXPECT_EQ((**backend_->list_categories(primary_, *db_)).size(), 6u);
}

TEST_F(DemoBackendTest, FolderChanges) {
  small_folders(primary_);
  // Clashes with Projects at the top level in spite of the lower case. The same name is accepted
  // below inside demo-1-projects, so only folders under one parent are compared.
  auto dup = backend_->create_folder(primary_, std::nullopt, "projects", *db_);
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message(), "A folder with that name already exists here.");
  EXPECT_TRUE(backend_->create_folder(primary_, std::string("demo-1-projects"), "projects", *db_).ok());
  EXPECT_TRUE(backend_->rename_folder(primary_, "demo-1-projects", "Inbox", *db_).ok()) << "names are not checked";
  EXPECT_EQ(backend_->rename_folder(primary_, "nope", "x", *db_).error().message(), "Folder not found");
  EXPECT_TRUE(backend_->delete_folder(primary_, "demo-1-projects", *db_).ok());
  // Deleting moves the folder: its row stays in the store and gets Deleted Items as its parent.
  EXPECT_EQ(folder("demo-1-projects").parent_id.value_or(""), "demo-1-deleted");
  EXPECT_FALSE(backend_->delete_folder(primary_, "demo-1-deleted", *db_).ok());
  EXPECT_FALSE(folder("demo-1-deleted").parent_id.has_value()) << "never its own parent";
}

TEST_F(DemoBackendTest, SharedMailboxNamesAndAttachments) {
  struct Case {
    const char* address;
    const char* name;  // the refusal when not resolved
    bool resolved;
  };
  // Only mailboxes the sample organisation holds open; a made-up one is
  // refused, not added under a name guessed from the address.
  const Case cases[] = {
      {"HELPDESK@brightwater.example", "Brightwater Help Desk", true},
      {"billing@brightwater.example", "Brightwater Billing", true},
      {"Grace.Okafor@brightwater.example", "Grace Okafor", true},
      {"nobody@brightwater.example",
       "There's no mailbox at nobody@brightwater.example that you have Full Access to. Check the "
       "address.",
       false},
      {"priya.raman@aldercrest.example",
       "There's no mailbox at priya.raman@aldercrest.example that you have Full Access to. Check "
       "the address.",
       false},
      {"@x.example",
       "There's no mailbox at @x.example that you have Full Access to. Check the address.", false},
      {"no-at-sign", "'no-at-sign' is not an email address", false}};
  // The table's name column holds either the display name or the refusal, so one comparison covers
  // both outcomes. Upper case in an address doesn't matter. An address with nothing before the at
  // sign still gets the mailbox refusal; only one without the sign is called no address.
  for (const auto& c : cases) {
    auto r = backend_->resolve_shared_mailbox(c.address);
    ASSERT_EQ(r.ok(), c.resolved) << c.address;
    EXPECT_EQ(r.ok() ? *r : r.error().message(), c.name);
  }
  model::Attachment a;
  a.id = "m-a0";
  a.name = "a.pdf";
  // Neither the empty mailbox nor the message m is in the store, so the bytes can be made from the
  // attachment's own fields.
  auto bytes = backend_->fetch_attachment(store::Mailbox{}, "m", a);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "Demo attachment: a.pdf\n");

  // Ids count up by position, from -a0 to -a2. The third entry has no content but keeps its 9, so
  // the size is taken from the input and not measured.
  auto sent = demo::sent_attachments(
      {{"a.pdf", "application/pdf", "QQ==", 1}, {"b", "", "", 0}, {"c", "", "", 9}}, "demo-1-m4");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (model::Attachment{"demo-1-m4-a0", "a.pdf", 1, "application/pdf", false, ""}));
  EXPECT_EQ(sent[2].id, "demo-1-m4-a2");
  EXPECT_EQ(sent[2].size, 9);
  EXPECT_TRUE(demo::sent_attachments({}, "x").empty());
}

}  // namespace
