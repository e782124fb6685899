/*
 * Checks how the routing backend picks one of two backends for a call, and how the backend set is
 * put together from a mode string at start. The routing tests wire two scripted backends to one
 * router and read their recorded calls to see which one was reached. The backend set tests pass in
 * factories that build scripted backends, then look at the returned set and at the mailbox rows
 * left in the database. Rows added by one start stay for the next within a test, which is how
 * seeding only once is shown.
 */
#include "engine/backend_set.hpp"

#include "engine_fixture.hpp"

namespace engine_test {
namespace {

class Routing : public EngineFixture {
 protected:
  void SetUp() override {
    // This override replaces the base set-up, so it has to be called by hand.
    EngineFixture::SetUp();
    inner = std::make_shared<ScriptedBackend>();
    inner->kind = "Demo (offline)";
    imap = std::make_shared<ScriptedBackend>();
    imap->kind = "IMAP";
    router = std::make_shared<engine::RoutingBackend>(inner, imap);
    primary = add_mailbox("me@example.test");
    imap_box = add_mailbox("me@imap.test", store::MailboxKind::Imap);
  }
  // Builds a send whose sending mailbox can differ from the mailbox it is queued under, which is
  // the case the router has to tell apart.
  model::Op send_from(int64_t mailbox) {
    model::Outgoing out;
    out.from_mailbox = mailbox;
    out.subject = "Hi";
    return model::Op{out};
  }
  std::shared_ptr<ScriptedBackend> inner, imap;
  std::shared_ptr<engine::RoutingBackend> router;
  int64_t primary = 0, imap_box = 0;
};

TEST_F(Routing, CallsGoByTheMailboxKind) {
  // The router goes by the name of the inner backend, not that of the IMAP one.
  EXPECT_EQ(router->kind_name(), "Demo (offline)");
  // The first star opens the Result, the second the optional row inside it.
  auto p = **store::get_mailbox(*db, primary);
  auto i = **store::get_mailbox(*db, imap_box);
  (void)router->list_folders(p, *db);
  (void)router->list_folders(i, *db);
  (void)router->list_events(i, 0, 1);
  (void)router->apply_op(i, model::Op{model::Op::MarkRead{{"x"}, true}}, *db);
  // The whole call lists are compared, so a call that reached the wrong backend as well would fail
  // here.
  EXPECT_EQ(inner->calls(), std::vector<std::string>{"list_folders:" + std::to_string(primary)});
  EXPECT_EQ(imap->calls(), (std::vector<std::string>{"list_folders:" + std::to_string(imap_box),
                                                     "list_events", "apply_op:MarkRead"}));
}

TEST_F(Routing, ASendGoesByItsSendingMailbox) {
  auto p = **store::get_mailbox(*db, primary);
  ASSERT_TRUE(router->apply_op(p, send_from(imap_box), *db).ok());
  // Queued under the primary mailbox but sent from the IMAP one: the backend and the mailbox
  // handed to it both follow the sender.
  EXPECT_EQ(imap->applied_mailboxes(), std::vector<int64_t>{imap_box});
  EXPECT_EQ(inner->count("apply_op"), 0u);

  // The sending mailbox was removed: the queued mailbox sends it.
  ASSERT_TRUE(store::remove_mailbox(*db, imap_box).ok());
  // The op still names the removed id, which no longer finds a row, so routing falls back to p.
  ASSERT_TRUE(router->apply_op(p, send_from(imap_box), *db).ok());
  EXPECT_EQ(inner->applied_mailboxes(), std::vector<int64_t>{primary});
}

class BackendSetTest : public EngineFixture {
 protected:
  engine::BackendFactories factories() {
    engine::BackendFactories f;
    f.make_imap = [] { return std::make_shared<ScriptedBackend>(); };
    f.make_demo = [] {
      auto demo = std::make_shared<ScriptedBackend>();
      demo->kind = "Demo (offline)";
      return demo;
    };
    // Reads graph_fails and writes graph_args when it is called, so a test sets the flag before it
    // builds the set and reads the arguments after.
    f.make_graph = [this](const std::string& id, const std::string& tenant,
                          const std::filesystem::path& tokens) -> util::Result<engine::GraphParts> {
      graph_args = id + "|" + tenant + "|" + tokens.string();
      if (graph_fails) return Error("no client");
      auto g = std::make_shared<GraphFake>();
      // One object fills both parts, since GraphFake is a backend and a client at once.
      return engine::GraphParts{g, g};
    };
    f.demo_mailboxes = {{"user@demo.test", "User", store::MailboxKind::Primary, 12},
                        {"helpdesk@demo.test", "Help Desk", store::MailboxKind::Shared, 6},
                        {"billing@demo.test", "Billing", store::MailboxKind::Shared, 6}};
    return f;
  }
  struct GraphFake : ScriptedBackend, engine::GraphClient {
    GraphFake() { kind = "Microsoft 365"; }
    bool is_signed_in() const override { return true; }
  };
  bool graph_fails = false;
  std::string graph_args;
};

TEST_F(BackendSetTest, Microsoft365ModeHasTheClientAndAMinuteInterval) {
  auto set = *engine::build_backend_set({"m365", "client", "contoso"}, dir, *db, factories());
  EXPECT_EQ(set.backend->kind_name(), "Microsoft 365");
  EXPECT_NE(set.graph, nullptr);
  EXPECT_EQ(set.interval, 60s);
  EXPECT_EQ(graph_args, "client|contoso|" + (dir / "tokens.json").string());
  // This mode leaves an empty cache empty: the demo mailboxes are not put in.
  EXPECT_TRUE((*store::list_mailboxes(*db)).empty());
}

TEST_F(BackendSetTest, DemoModeSeedsAnEmptyCacheOnly) {
  // The mode has to match exactly, so a capital letter or a leading space runs the demo. All three
  // passes share one database: the first seeds three rows, the other two find them and add none,
  // so the count stays 3 and not 9.
  for (const char* mode : {"demo", "M365", " m365"}) {
    SCOPED_TRACE(mode);
    auto set = *engine::build_backend_set({mode, "", ""}, dir, *db, factories());
    EXPECT_EQ(set.backend->kind_name(), "Demo (offline)");
    EXPECT_EQ(set.graph, nullptr);
    EXPECT_EQ(set.interval, 20s);
    auto mailboxes = *store::list_mailboxes(*db);
    ASSERT_EQ(mailboxes.size(), 3u) << "seeded once, never again";
    EXPECT_EQ(mailboxes[0].address, "user@demo.test");
  }
}

// A mailbox that can't be written (here the second) fails the start and
// leaves none: the demo started with a part or none of them and never
// seeded them again.
TEST_F(BackendSetTest, AMailboxThatCantBeWrittenFailsTheStartAndLeavesNone) {
  // The count is 0 before the first insert, which passes, and 1 before the second, which is
  // refused. ABORT undoes only the failing statement, so the first row goes away only if the
  // seeding as a whole is rolled back.
  ASSERT_TRUE(db->db()
                  .exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON mailboxes "
                        "WHEN (SELECT count(*) FROM mailboxes) >= 1 "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                  .ok());
  auto set = engine::build_backend_set({"demo", "", ""}, dir, *db, factories());
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().message(), "Couldn't add the demo mailboxes");
  EXPECT_TRUE((*store::list_mailboxes(*db)).empty());
  ASSERT_TRUE(db->db().exec("DROP TRIGGER refuse").ok());
  // With the trigger gone, the next start has to seed all three, which works only because the
  // failed one left no row behind.
  ASSERT_TRUE(engine::build_backend_set({"demo", "", ""}, dir, *db, factories()).ok());
  EXPECT_EQ((*store::list_mailboxes(*db)).size(), 3u);
}

TEST_F(BackendSetTest, AnyMailboxAtAllPreventsSeeding) {
  // The one row is no demo mailbox, yet it is enough to stop the seeding.
  add_mailbox("me@imap.test", store::MailboxKind::Imap);
  (void)engine::build_backend_set({"demo", "", ""}, dir, *db, factories());
  EXPECT_EQ((*store::list_mailboxes(*db)).size(), 1u);
}

// The user disabled and renamed the demo primary mailbox; a listing that
// fails must not bring it back enabled under its old name.
TEST_F(BackendSetTest, FailedListingStopsWithoutSeeding) {
  const int64_t id = add_mailbox("user@demo.test");
  add_mailbox("broken@demo.test");
  // The text put in in_unified breaks the listing, while the renamed row can still be read alone
  // by its id, as is done below.
  ASSERT_TRUE(db->db()
                  .exec("UPDATE mailboxes SET enabled=0, display_name='Old work' WHERE id=" +
                        std::to_string(id) +
                        "; UPDATE mailboxes SET in_unified='x' WHERE address='broken@demo.test'")
                  .ok());
  auto set = engine::build_backend_set({"demo", "", ""}, dir, *db, factories());
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().message(), "Couldn't read the mailboxes");
  auto kept = store::get_mailbox(*db, id);
  ASSERT_TRUE(kept.ok() && *kept);
  EXPECT_FALSE((*kept)->enabled);
  EXPECT_EQ((*kept)->display_name, "Old work");
}

TEST_F(BackendSetTest, FailedGraphClientRunsTheDemoWithoutSeedingTheMicrosoft365Cache) {
  // A Graph client that can't be made doesn't fail the start. The demo backend runs with its 20
  // second interval, but the mode asked for was m365, so no demo mailboxes are written to that
  // cache.
  graph_fails = true;
  auto set = *engine::build_backend_set({"m365", "", ""}, dir, *db, factories());
  EXPECT_EQ(set.backend->kind_name(), "Demo (offline)");
  EXPECT_EQ(set.graph, nullptr);
  EXPECT_EQ(set.interval, 20s);
  EXPECT_TRUE((*store::list_mailboxes(*db)).empty());
}

}  // namespace
}  // namespace engine_test
