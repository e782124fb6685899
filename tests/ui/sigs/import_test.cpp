// The import from sent mail over a scratch cache: its statuses, the waits
// for bodies and pictures on the host's clock, the pictures written into the
// stored HTML, and the defaults it fills.
#include "ui/sigs/import.hpp"

#include <gtest/gtest.h>

#include "signatures/signatures.hpp"
#include "store/bodies.hpp"
#include "ui/images/loader.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "util/base64.hpp"

namespace ui::sigs {
namespace {

using namespace std::chrono_literals;

// The id "Signature" is the marker that detection looks for, and cid:logo@x refers to the
// attachment put_body adds under that content id.
constexpr const char* kSignature =
    "<div id=\"Signature\"><p>Ada Lovelace</p><p><img src=\"cid:logo@x\" alt=\"Logo\"></p></div>";

class SignatureImport : public mod::testing::Actions {
 protected:
  void add_sent_folder() {
    ASSERT_TRUE(store::sync_folders(db(), me_,
                                    {make_folder("inbox-a", me_, "inbox", "Inbox"),
                                     make_folder("archive-a", me_, "archive", "Archive"),
                                     make_folder("deleted-a", me_, "deleteditems", "Deleted Items"),
                                     make_folder("projects-a", me_, std::nullopt, "Projects"),
                                     make_folder("sent-a", me_, "sentitems", "Sent Items")})
                    .ok());
    // The folders were written straight to the store, so the app's own list must be reloaded
    // before an import can find Sent Items.
    mod::reload_mailboxes(app_);
  }
  // Sent messages s1 (newest) .. sN; bodies for those `with_body` names.
  void add_sent(int n, const std::function<bool(int)>& with_body,
                const std::string& signature = kSignature,
                const std::string& logo_type = "image/png") {
    std::vector<store::Message> ms;
    for (int i = 1; i <= n; ++i)
      ms.push_back(message("s" + std::to_string(i), me_, "sent-a", now_ - 100 * i));
    upsert(ms);
    for (int i = 1; i <= n; ++i)
      if (with_body(i)) put_body("s" + std::to_string(i), signature, logo_type);
  }
  void put_body(const std::string& id, const std::string& signature, const std::string& logo_type) {
    store::MessageBody b;
    b.message_id = id;
    b.is_html = true;
    // The id makes each body differ, so the signature is the only part that repeats.
    b.content = "<p>Message " + id + "</p>" + signature;
    model::Attachment logo;
    logo.id = "att-" + id;
    logo.name = "logo.png";
    logo.content_type = logo_type;
    logo.inline_ = true;
    logo.content_id = "logo@x";
    b.attachments = {logo};
    ASSERT_TRUE(store::put_body(db(), b).ok());
  }
  // Needs a stored body with at least one attachment. It places the bytes in the loader as already
  // loaded, so the import finds the picture without waiting for a fetch.
  void picture_ready(const std::string& message_id, const std::string& bytes) {
    auto body = *store::get_body(db(), message_id);
    const auto key = images::attachment_key(message_id, body->attachments[0]);
    auto data = std::make_shared<engine::Bytes>(bytes.begin(), bytes.end());
    app_.pictures.loader.pictures[key] =
        images::PictureState{images::PictureState::Kind::Ready, data};
  }
  // One frame; answers whether it changed the set.
  bool step() {
    bool dirty = false;
    import_step(app_, prefs_, dirty);
    return dirty;
  }
  std::string status() const {
    return app_.signatures.status ? app_.signatures.status->text : "(none)";
  }
  size_t body_fetches() {
    size_t n = 0;
    for (const auto& c : fast_commands())
      if (std::holds_alternative<engine::FastCommand::FetchBody>(c)) ++n;
    return n;
  }
  settings::Prefs prefs_;
};

TEST_F(SignatureImport, StatusesWithoutEnoughMail) {
  // A status from an earlier run, there to show that each start replaces or clears it.
  app_.signatures.status = mod::ImportStatus{"old", true};
  start_import(app_);
  EXPECT_EQ(status(), kNoSentItems);
  EXPECT_FALSE(app_.signatures.import);

  add_sent_folder();
  start_import(app_);
  EXPECT_EQ(status(), kSentItemsEmpty);
  EXPECT_FALSE(app_.signatures.import);

  // One message is enough to start but too few for anything to repeat, so the failure comes from
  // the first step and not from start_import.
  add_sent(1, [](int) { return true; });
  start_import(app_);
  ASSERT_TRUE(app_.signatures.import);
  EXPECT_FALSE(app_.signatures.status);
  EXPECT_FALSE(step());
  EXPECT_EQ(status(), kNothingRepeated);
  EXPECT_FALSE(app_.signatures.import);
  EXPECT_TRUE(prefs_.items.empty());
}

TEST_F(SignatureImport, WaitsForBodiesThenLeavesTheMissingOut) {
  add_sent_folder();
  // s2 and s4 are not cached; s4's fetch is already under way.
  add_sent(4, [](int i) { return i % 2 == 1; });
  // With s4 already being fetched, only s2 is asked for: one fetch for two missing bodies.
  mod::live_list(app_).fetching_bodies.insert("s4");
  start_import(app_);
  EXPECT_EQ(body_fetches(), 1u);
  EXPECT_EQ(app_.signatures.import->message_ids,
            (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
  // The signature is taken from the first matching message, s1, so its logo is the only one
  // needed.
  picture_ready("s1", "PNGBYTES");

  // Bodies are waited for during 15 seconds. At 14.9 the import still holds on; 100 milliseconds
  // later it goes ahead with s1 and s3, which are enough for a repeat.
  host_.advance(14s + 900ms);
  EXPECT_FALSE(step());
  EXPECT_TRUE(app_.signatures.import);
  host_.advance(100ms);
  EXPECT_TRUE(step());
  EXPECT_FALSE(app_.signatures.import);
  EXPECT_EQ(status(), kImported);
  EXPECT_TRUE(app_.signatures.status->success);
  ASSERT_EQ(prefs_.items.size(), 1u);
  EXPECT_EQ(prefs_.items[0].name, "Outlook signature");
  // This is the signature's own id, the first free one in an empty set, and has nothing to do with
  // the message named s1.
  EXPECT_EQ(prefs_.items[0].id, "s1");
  EXPECT_NE(prefs_.items[0].html.find("Ada Lovelace"), std::string::npos);
  EXPECT_NE(prefs_.items[0].html.find("data:image/png;base64," + util::base64_encode("PNGBYTES")),
            std::string::npos)
      << prefs_.items[0].html;
  // Text before the marker belongs to the message and must not be stored with the signature.
  EXPECT_EQ(prefs_.items[0].html.find("Message"), std::string::npos);
}

TEST_F(SignatureImport, ABodyArrivingEndsTheWaitEarly) {
  add_sent_folder();
  add_sent(3, [](int i) { return i != 3; });
  start_import(app_);
  EXPECT_FALSE(step());
  // The clock isn't moved here, so only the arrival of the last body can end the wait.
  put_body("s3", kSignature, "image/png");
  picture_ready("s1", "x");
  EXPECT_TRUE(step());
  EXPECT_EQ(status(), kImported);
}

TEST_F(SignatureImport, APictureStillLoadingAfterThirtySecondsKeepsItsSource) {
  add_sent_folder();
  add_sent(3, [](int) { return true; });
  start_import(app_);
  // The bodies are all there, so this first step already reaches the pictures, and their 30
  // seconds run from here.
  EXPECT_FALSE(step());  // the logo is asked for and pending
  EXPECT_TRUE(app_.signatures.import);
  bool asked = false;
  for (const auto& c : fast_commands())
    asked = asked || std::holds_alternative<engine::FastCommand::LoadAttachment>(c);
  EXPECT_TRUE(asked);
  host_.advance(29s);
  EXPECT_FALSE(step());
  // 29 + 1 reaches the limit exactly. The import then succeeds with the cid source left in place
  // rather than failing over one picture.
  host_.advance(1s);
  EXPECT_TRUE(step());
  EXPECT_EQ(status(), kImported);
  EXPECT_NE(prefs_.items[0].html.find("cid:logo@x"), std::string::npos) << prefs_.items[0].html;
}

TEST_F(SignatureImport, OnlyAPictureTypeReachesTheAddress) {
  // A plain picture type is kept in lower case. Anything else, including an empty subtype or a
  // type with parameters, becomes image/png as a whole: "image/gif; name=a.gif" doesn't fall back
  // to image/gif.
  const std::pair<const char*, const char*> cases[] = {
      {"image/png", "image/png"},
      {"image/JPEG", "image/jpeg"},
      {"image/svg+xml", "image/svg+xml"},
      {"text/html", "image/png"},
      {"image/png\" x=\"", "image/png"},
      {"", "image/png"},
      {"image/", "image/png"},
      {"image/gif; name=a.gif", "image/png"},
  };
  // The two bytes of "ab" are YWI= in base64, which fixes the rest of the address.
  for (const auto& [type, kept] : cases)
    EXPECT_EQ(picture_address(type, "ab"), std::string("data:") + kept + ";base64,YWI=") << type;

  add_sent_folder();
  // The quote in this type would close the src attribute and turn the rest into an attribute of
  // its own if it were copied into the HTML.
  add_sent(
      2, [](int) { return true; }, kSignature, "image/png\" onerror=\"x");
  // Ready before the import starts, so a single step can finish it.
  picture_ready("s1", "ab");
  start_import(app_);
  EXPECT_TRUE(step());
  EXPECT_NE(prefs_.items[0].html.find("src=\"data:image/png;base64,YWI=\""), std::string::npos)
      << prefs_.items[0].html;
  EXPECT_EQ(prefs_.items[0].html.find("onerror"), std::string::npos);
}

TEST_F(SignatureImport, KeepsTheMailboxsDefaultForNewMessages) {
  add_sent_folder();
  add_sent(2, [](int) { return true; });
  picture_ready("s1", "x");
  prefs_.items = {{"s1", "Mine", "<p>m</p>"}};
  // The mailbox has a default for new messages but none for replies. The import fills only the
  // missing one, and leaves the other mailbox's empty reply choice alone.
  prefs_.new_mail = {{me_, "s1"}};
  prefs_.replies = {{help_, ""}};
  app_.signatures.selected = 0;
  start_import(app_);
  EXPECT_TRUE(step());
  ASSERT_EQ(prefs_.items.size(), 2u);
  EXPECT_EQ(prefs_.items[1].id, "s2");
  // The selection moves from 0 to the imported signature, which is added at the end.
  EXPECT_EQ(app_.signatures.selected, 1u);
  EXPECT_EQ(prefs_.new_mail, (std::map<int64_t, std::string>{{me_, "s1"}}));
  EXPECT_EQ(prefs_.replies, (std::map<int64_t, std::string>{{me_, "s2"}, {help_, ""}}));
}

}  // namespace
}  // namespace ui::sigs
