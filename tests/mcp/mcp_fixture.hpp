// A small cache that the MCP tools are tried on: two mailboxes (the user's
// own and a shared help desk), their folders, a handful of messages with and
// without bodies, events, contacts and tasks. Every test gets its own data
// folder and the server built over it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/tools.hpp"
#include "store/bodies.hpp"
#include "store/events.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "store/queue.hpp"
#include "store/store.hpp"
#include "store/store_fixture.hpp"

namespace mcp::testing {

using Json = nlohmann::json;

using store::testing::TempDir;

// 2026-11-14 12:00:00 UTC; messages are spread over the hours before it.
inline constexpr int64_t kNoon = 1794657600;

// SetUp fixes the time zone, opens a store in a temporary folder, moves it into an McpServer and
// fills it with seed data. Tests then call tools through ok() and fails(), which go straight to
// call_tool, or through answer_line(), which sends a full request line to handle_line. db()
// returns the server's own store, so what a test writes is what the next tool call reads, and the
// other way round. Effects are checked through the stored rows, the pending operations and the
// audit log on disk.
class McpTest : public ::testing::Test {
 protected:
  // The zone is set before anything else so that dates without an offset give the same instants on
  // every machine.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    auto opened = store::open((dir_.path() / "cache-demo.db").string());
    // A fatal failure here ends SetUp before value() is taken from a failed result, and the test
    // body is then skipped.
    ASSERT_TRUE(opened.ok()) << opened.error().full();
    server_.emplace(McpServer{dir_.path(), std::move(opened).value(), {}});
    // A hand-off never starts a real program here.
    server_->launch.program = "/nonexistent/tamsivane-stand-in";
    server_->launch.timeout_ms = 0;
    seed();
  }

  McpServer& server() { return *server_; }
  // Valid only once SetUp has filled server_. The const reference doesn't mean read-only: settings
  // and seed rows are written through it.
  const store::Store& db() { return server_->store; }
  const std::filesystem::path& data_dir() { return dir_.path(); }

  Result<Json> call(std::string_view tool, const Json& args = Json::object()) {
    return call_tool(*server_, tool, args);
  }
  // A failed call is recorded but doesn't stop the test. The null Json returned then yields null
  // for a looked-up key, so the following expectations fail with readable output.
  Json ok(std::string_view tool, const Json& args = Json::object()) {
    auto r = call(tool, args);
    EXPECT_TRUE(r.ok()) << tool << ": " << (r.ok() ? "" : r.error().full());
    return r.ok() ? *r : Json();
  }
  // Returns the full error text for an exact comparison. If the tool succeeds, the empty string
  // can't equal an expected message, so the caller's check fails as well.
  std::string fails(std::string_view tool, const Json& args = Json::object()) {
    auto r = call(tool, args);
    EXPECT_FALSE(r.ok()) << tool << " succeeded: " << (r.ok() ? r->dump() : "");
    return r.ok() ? std::string() : r.error().full();
  }

  // The whole answer line the server writes for a tools/call of `tool`.
  std::string answer_line(std::string_view tool, const Json& args) {
    // The request carries an id, which in JSON-RPC means that a reply is due; that is why a
    // missing line counts as a failure.
    Json request = {{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", args}}}};
    auto line = handle_line(*server_, request.dump());
    EXPECT_TRUE(line.has_value());
    return line.value_or("");
  }

  // The value can be chosen so that a test can store something that should not switch sending on,
  // such as "true".
  void allow_send(const std::string& value = "1") {
    ASSERT_TRUE(store::set_setting(db(), "mcp_allow_send", value).ok());
  }

  // Reads the file afresh at each call. If no log has been written yet, the stream yields nothing
  // and the result is empty, so audit_lines() gives 0.
  std::string audit_text() {
    std::ifstream in(dir_.path() / "mcp-audit.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  size_t audit_lines() {
    std::string t = audit_text();
    return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
  }
  int64_t queued() { return store::count_pending_ops(db()); }

  // There are two layers to unwrap: the lookup can fail, or it can succeed and find nothing.
  // Either one records a failure and returns a default message, so the caller never dereferences
  // an empty value.
  store::Message message(const std::string& id) {
    auto m = store::get_message(db(), id);
    EXPECT_TRUE(m.ok() && *m) << id;
    return m.ok() && *m ? **m : store::Message{};
  }
  store::Folder folder(const std::string& id) {
    auto f = store::get_folder(db(), id);
    EXPECT_TRUE(f.ok() && *f) << id;
    return f.ok() && *f ? **f : store::Folder{};
  }

  static store::Message msg(const std::string& id, int64_t mailbox, const std::string& folder,
                            int64_t received) {
    store::Message m;
    m.id = id;
    m.mailbox_id = mailbox;
    m.folder_id = folder;
    m.subject = "Subject " + id;
    m.from_name = "Sender " + id;
    m.from_addr = id + "@example.net";
    m.received = received;
    m.preview = "preview of " + id;
    return m;
  }

  int64_t own_ = 0;     // the user's own mailbox
  int64_t shared_ = 0;  // a shared help desk mailbox

 private:
  // Passing nullopt for well_known makes an ordinary folder, as with projects1.
  static store::Folder make_folder(const std::string& id, int64_t mailbox, const std::string& name,
                                   std::optional<std::string> well_known,
                                   std::optional<std::string> parent = std::nullopt) {
    store::Folder f;
    f.id = id;
    f.mailbox_id = mailbox;
    f.name = name;
    f.well_known = std::move(well_known);
    f.parent_id = std::move(parent);
    return f;
  }

  // The order matters: mailbox ids are needed for the folders, and messages have to be stored
  // before their folders are recounted. Many tests expect exact counts from this data, so adding a
  // row here can change their numbers.
  void seed() {
    auto a =
        store::add_mailbox(db(), "morgan@example.com", "Morgan", store::MailboxKind::Primary, 12);
    auto b =
        store::add_mailbox(db(), "help@example.com", "Help Desk", store::MailboxKind::Shared, 12);
    ASSERT_TRUE(a.ok() && b.ok());
    own_ = *a;
    shared_ = *b;
    ASSERT_TRUE(
        store::sync_folders(db(), own_,
                            {make_folder("inbox1", own_, "Inbox", "inbox"),
                             make_folder("projects1", own_, "Projects", std::nullopt, "inbox1"),
                             make_folder("archive1", own_, "Archive", "archive"),
                             make_folder("deleted1", own_, "Deleted Items", "deleteditems"),
                             make_folder("sent1", own_, "Sent Items", "sentitems")})
            .ok());
    ASSERT_TRUE(
        store::sync_folders(db(), shared_,
                            {make_folder("inbox2", shared_, "Inbox", "inbox"),
                             make_folder("deleted2", shared_, "Deleted Items", "deleteditems")})
            .ok());
    std::vector<store::Message> ms;
    // One message per hour going back from noon: m1 at 11:00, m5 at 07:00. Then m6 at 11:30 is the
    // newest and d1 at 02:00 the oldest.
    for (int i = 1; i <= 5; ++i)
      ms.push_back(msg("m" + std::to_string(i), own_, "inbox1", kNoon - i * 3600));
    // This conversation holds m1, m2 and m6, so it crosses both mailboxes.
    ms[0].conversation_id = "conv-a";
    ms[0].is_read = false;
    ms[0].to = {{"Morgan", "morgan@example.com"}, {"Pat", "pat@example.org"}};
    // The first address differs from the shared mailbox's only in its capitals.
    ms[0].cc = {{"", "HELP@example.com"}, {"Lee", "lee@example.org"}};
    ms[0].categories = {"Red category"};
    ms[1].conversation_id = "conv-a";
    ms[1].is_read = true;
    ms[1].flag = model::FlagStatus::Flagged;
    // The next three share a subject apart from reply and forward prefixes, and have no
    // conversation id set.
    ms[2].subject = "Lunch";
    ms[3].subject = "re: Lunch";
    ms[4].subject = "FW: Lunch";
    ms.push_back(msg("m6", shared_, "inbox2", kNoon - 30 * 60));
    ms.back().conversation_id = "conv-a";
    ms.push_back(msg("d1", own_, "deleted1", kNoon - 10 * 3600));
    ASSERT_TRUE(store::upsert_messages(db(), ms).ok());
    // Only the folders that received messages need new counts.
    for (const auto& f : {"inbox1", "inbox2", "deleted1"})
      ASSERT_TRUE(store::recount_folder(db(), f).ok());

    store::MessageBody body;
    body.message_id = "m1";
    body.is_html = false;
    body.content =
        "Hello **there**\n\nYour code is 483920.\n\n> earlier words\n> more earlier words";
    body.text = body.content;
    body.attachments = {{"a1", "logo.png", 10, "image/png", true, "logo"},
                        {"a2", "report.pdf", 2048, "application/pdf", false, ""}};
    ASSERT_TRUE(store::put_body(db(), body).ok());

    model::CalEvent e1;
    e1.id = "ev1";
    e1.mailbox_id = own_;
    e1.subject = "Planning";
    e1.start = kNoon + 3600;
    e1.end = kNoon + 7200;
    e1.organizer = {"Pat", "pat@example.org"};
    e1.attendees = {{"Morgan", "morgan@example.com"}};
    e1.join_url = "https://meet.example.com/1";
    e1.show_as = "busy";
    // Starts as a copy, so the organizer, attendees and busy state carry over. The id, mailbox,
    // subject and times are replaced and the join link is cleared, giving one event with a link
    // and one without.
    model::CalEvent e2 = e1;
    e2.id = "ev2";
    e2.mailbox_id = shared_;
    e2.subject = "Desk review";
    e2.start = kNoon + 86400 * 2;
    e2.end = e2.start + 1800;
    e2.join_url.clear();
    ASSERT_TRUE(store::upsert_events(db(), {e1, e2}).ok());

    model::Contact c;
    c.id = "c1";
    c.mailbox_id = own_;
    c.display_name = "Pat Quinn";
    c.emails = {"pat@example.org"};
    c.company = "Example Org";
    ASSERT_TRUE(store::upsert_contacts(db(), {c}).ok());

    model::Task t1;
    t1.id = "t1";
    t1.mailbox_id = own_;
    t1.list_id = "list-own";
    t1.title = "Renew certificate";
    t1.due = kNoon + 86400;
    // Also a copy, in the same list as t1, but completed and with no due date.
    model::Task t2 = t1;
    t2.id = "t2";
    t2.title = "File report";
    t2.due.reset();
    t2.completed = true;
    ASSERT_TRUE(store::upsert_tasks(db(), {t1, t2}).ok());
  }

  // Members are destroyed in reverse order, so declaring the folder first keeps it in place until
  // the server and its open database are gone.
  TempDir dir_;
  std::optional<McpServer> server_;
};

}  // namespace mcp::testing
