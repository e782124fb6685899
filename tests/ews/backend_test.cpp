// A Vintrelay account through the IMAP backend with the real EWS client:
// the connection test, the reads that fill the cache, changes and sending.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <ctime>

#include "engine/engine.hpp"
#include "engine/fast.hpp"
#include "engine/sync.hpp"
#include "ews/ews.hpp"
#include "fake_ews.hpp"
#include "imap/backend.hpp"
#include "imap/fake_imap.hpp"
#include "imap/registry.hpp"
#include "imap/secrets.hpp"
#include "imap/servers.hpp"
#include "store/changes.hpp"
#include "store/events.hpp"
#include "store/mailboxes.hpp"
#include "store/queue.hpp"
#include "store/store.hpp"

namespace {

using ews_test::FakeEws;
using imap::testing::FakeImap;
using imap::testing::FakeImapServer;

// The least the IMAP side needs: an inbox and a folder marked \Sent. Mail goes out and items are
// read through EWS, so the IMAP server holds no messages.
FakeImap inbox_only() {
  FakeImap f;
  f.list_lines = {"* LIST () \"/\" INBOX", "* LIST (\\Sent) \"/\" Sent"};
  return f;
}

// Puts a real ImapBackend and a real EWS service between two fake servers and a cache in a
// temporary directory. Each test works on the same three places: db for the cache, fake for what
// the EWS server saw and holds, and backend for direct calls. Tests that need the queue or a sync
// pass use make_engine() on top of these.
class VintrelayAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    http::set_test_trust(fake.trust());
    // The key store and the HTTP trust are set for the whole process. The key store has to be
    // replaced before set_account_password() below, so that the password isn't handled with the
    // machine's own; TearDown puts both settings back for later tests.
    imap::set_default_key_store(imap::fixed_key_store(std::nullopt));
    auto opened = store::open(dir.path() + "/cache.db");
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    db.emplace(std::move(*opened));
    account = imap::preset_account("vintrelay", kAddress, "", false);
    // The preset's server settings are replaced by those of the local fakes, so nothing leaves the
    // machine. This must be done before the account is saved.
    account.ews_url = fake.url();
    account.imap_host = imap_server.params().host;
    account.imap_port = imap_server.port();
    account.imap_security = "tls";
    // The backend is created from the directory and the options alone, so the account and the
    // password have to be stored for it to find them.
    ASSERT_TRUE(imap::save_account(*db, kAddress, account).ok());
    ASSERT_TRUE(imap::set_account_password(dir.path(), kAddress, kPassword).ok());
    imap::BackendOptions options;
    options.connect = imap_server.options();
    options.ews = ews;
    backend = imap::ImapBackend::create(dir.path(), options);
    auto id = store::add_mailbox(*db, kAddress, "Me", store::MailboxKind::Imap, 12);
    ASSERT_TRUE(id.ok());
    // Filled in by hand to match the row just added. The id must be the row's, as queued changes
    // and cached items are tied to it.
    mailbox.id = *id;
    mailbox.address = kAddress;
    mailbox.display_name = "Me";
    mailbox.kind = store::MailboxKind::Imap;
  }
  // An engine over the backend, on its own connection to the cache.
  engine::Engine make_engine() {
    // A second connection to the same file: what a test queues through db is seen by the engine,
    // and what the engine writes can be read back through db.
    auto opened = store::open(dir.path() + "/cache.db");
    EXPECT_TRUE(opened.ok());
    engine::Options options;
    options.data_dir = dir.path();
    // The values are given by position, so they must stay in the order of the engine's members.
    // The false is the offline flag.
    return engine::Engine{events.first,
                          util::Sender<engine::FastCommand>(),
                          util::Sender<util::Wake>(),
                          std::move(opened).value(),
                          std::make_shared<std::atomic<bool>>(false),
                          backend,
                          std::make_shared<const engine::Repaint>([] {}),
                          nullptr,
                          std::make_shared<const engine::Options>(options),
                          std::make_shared<const engine::Services>()};
  }
  void TearDown() override {
    imap::set_default_key_store(nullptr);
    http::set_test_trust({});
  }

  static constexpr const char* kAddress = "me@vnr.test";
  static constexpr const char* kPassword = "hunter2!pw";
  // Members are destroyed in reverse order, so backend and db go before the directory and the
  // servers they use. Keep these first when adding members.
  FakeEws fake;
  FakeImapServer imap_server{inbox_only()};
  imap::testing::TempDir dir;
  std::optional<store::Store> db;
  imap::Account account;
  std::shared_ptr<imap::EwsService> ews = ews::make_service();
  std::shared_ptr<imap::ImapBackend> backend;
  store::Mailbox mailbox;
  std::pair<util::Sender<engine::EngineEvent>, util::Receiver<engine::EngineEvent>> events =
      util::make_channel<engine::EngineEvent>();
};

TEST_F(VintrelayAccount, ConnectionTestSendsGetFolder) {
  imap::RegistryContext context;
  context.ews = ews.get();
  context.options = imap_server.options();
  auto tested = imap::test_connection(account, kPassword, context);
  ASSERT_TRUE(tested.ok()) << tested.error().full();
  // Only EWS requests appear here; the IMAP side of the connection test goes to the other fake.
  EXPECT_EQ(fake.operations(), std::vector<std::string>{"GetFolder"});

  // The answer has status 200 but is a web page, so success can't be judged by the status alone.
  fake.script({200, "<html>portal</html>", "text/html"});
  auto portal = imap::test_connection(account, kPassword, context);
  ASSERT_FALSE(portal.ok());
  EXPECT_NE(portal.error().message().find("wasn't an EWS reply"), std::string::npos);
  // Even the full error text, which may be shown or logged, must not contain the password.
  EXPECT_EQ(portal.error().full().find(kPassword), std::string::npos);
}

TEST_F(VintrelayAccount, ReadsChangesAndRenames) {
  fake.add("calendar",
           "<t:CalendarItem><t:Subject>Weekly</t:Subject><t:Start>2024-03-05T14:00:00Z</t:Start>"
           "<t:End>2024-03-05T15:00:00Z</t:End><t:CalendarItemType>Occurrence</t:CalendarItemType>"
           "</t:CalendarItem>");
  fake.add("tasks", "<t:Task><t:Subject>Pay</t:Subject></t:Task>");
  fake.add("contacts", "<t:Contact><t:DisplayName>Ann</t:DisplayName></t:Contact>");
  auto tasks = backend->list_tasks(mailbox, *db);
  ASSERT_TRUE(tasks.ok()) << tasks.error().full();
  // Three steps lead to a list: the Result may be an error, the optional inside may be empty, and
  // only then is there a vector. Hence the double dereferences below.
  ASSERT_TRUE(tasks->has_value());
  ASSERT_EQ((*tasks)->size(), 1u);
  EXPECT_EQ((**tasks)[0].title, "Pay");
  auto contacts = backend->list_contacts(mailbox, *db);
  ASSERT_TRUE(contacts.ok() && contacts->has_value());
  EXPECT_EQ((**contacts)[0].display_name, "Ann");
  // The range runs from 2024-03-05 00:53 to 2024-03-06 04:40 UTC, so the event at 14:00 on the 5th
  // (1709647200) lies inside it.
  auto events = backend->list_events(mailbox, 1709600000, 1709700000);
  ASSERT_TRUE(events.ok() && events->has_value());
  ASSERT_EQ((*events)->size(), 1u);
  // Derived from the item type "Occurrence" in the XML above.
  EXPECT_TRUE((**events)[0].recurring);
  EXPECT_EQ((**events)[0].mailbox_id, mailbox.id);

  model::CalEvent e;
  e.id = "local-1709647200-1";
  e.subject = "Lunch";
  e.start = 1709647200;
  e.end = 1709650800;
  // A successful create returns pairs of the old id and the new one. The first is the "local-" id
  // given here, the second must be an id the server knows.
  auto renamed = backend->apply_op(mailbox, model::Op{e}, *db);
  ASSERT_TRUE(renamed.ok()) << renamed.error().full();
  ASSERT_TRUE(renamed->has_value());
  ASSERT_EQ((*renamed)->size(), 1u);
  EXPECT_EQ((**renamed)[0].first, "local-1709647200-1");
  EXPECT_TRUE(fake.item((**renamed)[0].second).has_value());
}

TEST_F(VintrelayAccount, SendGoesThroughEwsWithBcc) {
  model::Outgoing out;
  out.from_mailbox = mailbox.id;
  out.to = {{"Ann", "ann@x.test"}};
  out.bcc = {{"", "hidden@x.test"}};
  out.subject = "Hello";
  out.body = "Hi Ann";
  auto sent = backend->apply_op(mailbox, model::Op{out}, *db);
  ASSERT_TRUE(sent.ok()) << sent.error().full();
  ASSERT_EQ(fake.sent_mime.size(), 1u);
  g_mime_init();
  // The recorded message is parsed again instead of searched as text, so header folding and
  // encoding don't affect the checks.
  GMimeStream* stream =
      g_mime_stream_mem_new_with_buffer(fake.sent_mime[0].data(), fake.sent_mime[0].size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(g_mime_message_get_subject(message), "Hello");
  // The list belongs to the message, so it is not released here and must not be used after the
  // message's unref below. The string made from it is the caller's and goes to g_free.
  InternetAddressList* bcc = g_mime_message_get_bcc(message);
  char* bcc_text = internet_address_list_to_string(bcc, nullptr, false);
  EXPECT_STREQ(bcc_text, "hidden@x.test");
  g_free(bcc_text);
  g_object_unref(message);
  g_object_unref(parser);
  g_object_unref(stream);
  // APPEND is how an IMAP client files a message in a folder. None may be sent here, so the IMAP
  // side doesn't file a copy of its own.
  for (const auto& command : imap_server.commands())
    EXPECT_EQ(command.find("APPEND"), std::string::npos) << command;

  // A portal page answering is no send: the change stays to be replayed.
  fake.script({200, "<html>portal</html>", "text/html"});
  auto portal = backend->apply_op(mailbox, model::Op{out}, *db);
  ASSERT_FALSE(portal.ok());
  // The backend puts its own words before the EWS client's error, so the user sees both what
  // failed and why.
  EXPECT_EQ(portal.error().message(),
            "Vintrelay couldn't send the message: The Vintrelay server's answer wasn't an EWS "
            "reply.");
  EXPECT_EQ(fake.sent_mime.size(), 1u);
}

TEST_F(VintrelayAccount, SyncPassFillsTheCache) {
  // One hour ahead of the real clock, because the pass fetches events around the current time and
  // a fixed date would drop out of that range.
  int64_t soon = std::time(nullptr) + 3600;
  fake.add("calendar", "<t:CalendarItem><t:Subject>Soon</t:Subject><t:Start>" +
                           ews::format_time(soon) + "</t:Start><t:End>" +
                           ews::format_time(soon + 1800) + "</t:End></t:CalendarItem>");
  fake.add("tasks", "<t:Task><t:Subject>Pay</t:Subject></t:Task>");
  fake.add("contacts", "<t:Contact><t:DisplayName>Ann Lee</t:DisplayName></t:Contact>");
  auto engine = make_engine();
  // Called directly, without a worker, so the cache is filled when it returns.
  engine::sync_mailbox(engine, mailbox, false);
  auto cached_events = store::events_in_range(*db, soon - 10, soon + 10, {mailbox.id});
  ASSERT_TRUE(cached_events.ok());
  ASSERT_EQ(cached_events->size(), 1u);
  EXPECT_EQ((*cached_events)[0].subject, "Soon");
  auto cached_tasks = store::list_tasks(*db);
  ASSERT_TRUE(cached_tasks.ok());
  ASSERT_EQ(cached_tasks->size(), 1u);
  EXPECT_EQ((*cached_tasks)[0].title, "Pay");
  auto cached_contacts = store::search_contacts(*db, "Ann");
  ASSERT_TRUE(cached_contacts.ok());
  ASSERT_EQ(cached_contacts->size(), 1u);
}

TEST_F(VintrelayAccount, TaskMadeAndEditedOfflineIsCreatedOnce) {
  model::Task task;
  task.id = "local-t1";
  task.mailbox_id = mailbox.id;
  task.list_id = "tasks";
  task.title = "Call the bank";
  task.body = "about the card";
  // Both changes are queued under the id "local-t1". The create gives the task a server id, and
  // the edit replayed after it has to use that id instead of the local one.
  ASSERT_TRUE(store::apply_and_queue(*db, mailbox.id, model::Op{task}).ok());
  task.completed = true;
  ASSERT_TRUE(store::apply_and_queue(*db, mailbox.id, model::Op{task}).ok());

  auto engine = make_engine();
  EXPECT_FALSE(engine::replay_pending_ops(engine).retry_later);
  // The order and the number both matter: a second CreateItem would mean that the edit had made
  // another task.
  EXPECT_EQ(fake.operations(), (std::vector<std::string>{"CreateItem", "UpdateItem"}));
  EXPECT_TRUE(store::list_pending_ops(*db)->empty());
  ASSERT_EQ(fake.count("tasks"), 1u);
  auto tasks = backend->list_tasks(mailbox, *db);
  ASSERT_TRUE(tasks.ok() && tasks->has_value());
  ASSERT_EQ((*tasks)->size(), 1u);
  EXPECT_TRUE((**tasks)[0].completed);
  EXPECT_EQ((**tasks)[0].body, "about the card");
}

// A create carried out whose answer never came: the next pass finds the
// item it made and takes the server's id for it, never making a second.
TEST_F(VintrelayAccount, ItemsWhoseCreateAnswerIsLostAreMadeOnce) {
  model::CalEvent event;
  event.id = "local-1709647200-1";
  event.mailbox_id = mailbox.id;
  event.subject = "Lunch";
  event.start = 1709647200;
  event.end = 1709650800;
  model::Task task;
  task.id = "local-t1";
  task.mailbox_id = mailbox.id;
  task.list_id = "tasks";
  task.title = "Call the bank";
  model::Contact contact;
  contact.id = "local-c1";
  contact.mailbox_id = mailbox.id;
  contact.display_name = "Ann Lee";
  for (model::Op op : {model::Op{event}, model::Op{task}, model::Op{contact}}) {
    ASSERT_TRUE(store::apply_and_queue(*db, mailbox.id, op).ok());
    // Called once for each queued item, so the answers to three creates are lost while the fake
    // still carries the creates out.
    fake.hang_up_next("CreateItem");
  }

  auto engine = make_engine();
  // Several passes are allowed since one may stop at a lost answer. The limit of six makes a queue
  // that never empties fail the check below instead of looping forever.
  for (int pass = 0; pass < 6 && !store::list_pending_ops(*db)->empty(); ++pass)
    engine::replay_pending_ops(engine);
  EXPECT_TRUE(store::list_pending_ops(*db)->empty());
  for (const char* folder : {"calendar", "tasks", "contacts"})
    EXPECT_EQ(fake.count(folder), 1u) << folder;
  auto tasks = store::list_tasks(*db);
  ASSERT_TRUE(tasks.ok());
  ASSERT_EQ(tasks->size(), 1u);
  // The server knows only its own ids, so finding the cached id there shows that the local one was
  // replaced.
  EXPECT_TRUE(fake.item((*tasks)[0].id).has_value()) << (*tasks)[0].id;
  auto contacts = store::search_contacts(*db, "Ann");
  ASSERT_TRUE(contacts.ok());
  ASSERT_EQ(contacts->size(), 1u);
  EXPECT_TRUE(fake.item((*contacts)[0].id).has_value()) << (*contacts)[0].id;
  auto events = store::events_in_range(*db, 1709640000, 1709660000, {mailbox.id});
  ASSERT_TRUE(events.ok());
  ASSERT_EQ(events->size(), 1u);
  EXPECT_TRUE(fake.item((*events)[0].id).has_value()) << (*events)[0].id;
}

// A local id is unique only here and only for now: a second task under
// the id of one already made and renamed (or made by another computer in
// the same second) is made too, each with one CreateItem.
TEST_F(VintrelayAccount, ACreateUnderAnIdUsedBeforeIsMadeToo) {
  auto engine = make_engine();
  // The engine, with whatever it remembers, stays the same for both rounds; only the title
  // differs, the id "local-t1" is used again.
  for (const char* title : {"Pay", "Call"}) {
    model::Task task;
    task.id = "local-t1";
    task.mailbox_id = mailbox.id;
    task.list_id = "tasks";
    task.title = title;
    ASSERT_TRUE(store::apply_and_queue(*db, mailbox.id, model::Op{task}).ok());
    // Forgets the operations of the round before, so the list checked below is this replay's
    // alone. An UpdateItem there would mean the second task was taken for the first.
    fake.clear_seen();
    engine::replay_pending_ops(engine);
    EXPECT_EQ(fake.operations(), std::vector<std::string>{"CreateItem"}) << title;
    EXPECT_TRUE(store::list_pending_ops(*db)->empty()) << title;
  }
  EXPECT_EQ(fake.count("tasks"), 2u);
  auto tasks = store::list_tasks(*db);
  ASSERT_TRUE(tasks.ok());
  ASSERT_EQ(tasks->size(), 2u);
  EXPECT_NE((*tasks)[0].id, (*tasks)[1].id);
  for (const auto& t : *tasks) EXPECT_TRUE(fake.item(t.id).has_value()) << t.id;
}

// A send whose answer was lost, then a restart (a new service over the
// cache reopened): the mark kept with the queue has the new process look in
// Sent Items before sending, so a message the server filed goes once.
TEST_F(VintrelayAccount, ASendLostBeforeARestartIsLookedForFirst) {
  // Makes the fake keep sent messages in Sent Items, so the search after the restart has something
  // to find.
  fake.files_sent = true;
  model::Outgoing out;
  out.from_mailbox = mailbox.id;
  out.to = {{"Ann", "ann@x.test"}};
  out.subject = "Once";
  out.body = "Hello";
  ASSERT_TRUE(store::add_pending_op(*db, mailbox.id, model::Op{out}).ok());
  // The server takes the message but its answer is lost. The checks below hold both halves: one
  // message sent, and the operation still queued.
  fake.hang_up_next("CreateItem");
  {
    // The inner block destroys the engine, and with it its connection to the cache, before the
    // restart is played out.
    auto engine = make_engine();
    engine::replay_pending_ops(engine);
  }
  ASSERT_EQ(fake.sent_mime.size(), 1u);
  ASSERT_EQ(store::list_pending_ops(*db)->size(), 1u);

  // The restart: nothing of the first process is left but the cache.
  db.reset();
  db.emplace(*store::open(dir.path() + "/cache.db"));
  imap::BackendOptions options;
  options.connect = imap_server.options();
  // A new service knows nothing of the first send. Sharing the fixture's ews here would let memory
  // of it stand in for the mark in the cache.
  options.ews = ews::make_service();
  backend = imap::ImapBackend::create(dir.path(), options);
  fake.clear_seen();
  {
    auto engine = make_engine();
    engine::replay_pending_ops(engine);
  }
  // One FindItem and no CreateItem: the message was found, so the operation is finished without
  // sending and leaves the queue.
  EXPECT_EQ(fake.operations(), std::vector<std::string>{"FindItem"});
  EXPECT_EQ(fake.sent_mime.size(), 1u);
  EXPECT_TRUE(store::list_pending_ops(*db)->empty());
}

}  // namespace
