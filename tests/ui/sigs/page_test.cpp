// The Signatures page drawn in the headless test window over a scratch
// cache: the organisation box and the lock by policy, the defaults grid,
// the editor's buttons, and what each frame saves.
#include "ui/sigs/page.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "signatures/signatures.hpp"
#include "store/store.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::sigs {
namespace {

class SignaturesPage : public mod::testing::Actions {
 protected:
  // The base runs first, and the display size has to be set before the first frame, since the page
  // is laid out to fit it. use_policy("") drops a TAMSIVANE_POLICY inherited from the shell that
  // started the tests, so each test begins without a policy.
  void SetUp() override {
    Actions::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(1400, 900);
    policy_file_ = std::filesystem::path(path()).parent_path() / "policy.json";
    use_policy("");
  }
  // The environment outlives a test, so the variable is removed here. The stepping clock set by
  // use_policy is replaced by one that stays at 0.
  void TearDown() override {
    unsetenv("TAMSIVANE_POLICY");
    signatures::set_policy_clock([] { return int64_t{0}; });
    Actions::TearDown();
  }
  // An empty text: no policy at all.
  void use_policy(const std::string& json) {
    if (json.empty()) {
      unsetenv("TAMSIVANE_POLICY");
    } else {
      // The unnamed stream is closed at the end of this statement, so the whole text is on disk
      // before the variable points at it. Opening it truncates, so a second policy in one test
      // replaces the first.
      std::ofstream(policy_file_) << json;
      setenv("TAMSIVANE_POLICY", policy_file_.c_str(), 1);
    }
    // Each reading is 100 later than the one before: 100, 200, 300 and so on. Every call of
    // use_policy installs a new lambda, which starts again from 0.
    signatures::set_policy_clock([t = int64_t{0}]() mutable { return t += 100; });
  }
  void save(const settings::Prefs& prefs) { signatures::save_prefs(db(), prefs); }
  // Loads from the cache at each call, so a test compares what the page saved and not what app_
  // holds in memory.
  settings::Prefs stored() { return signatures::load_prefs(db()); }
  std::function<void()> body() {
    return [this] { signatures_page(app_); };
  }
  // Draws a frame and then searches it. window_.find alone searches the frame already drawn, so
  // one drawn() followed by several find() calls checks a single frame.
  const widgets::DrawnItem* drawn(const std::string& text) {
    window_.frame(body());
    return window_.find(text);
  }
  // The closed texts of the defaults grid's boxes, by their ids.
  std::map<std::string, std::pair<std::string, bool>> grid() {
    // The page gives each of these boxes its id as hover text, which is how they are told from
    // other menus. The pair holds the text shown and whether the box is disabled.
    std::map<std::string, std::pair<std::string, bool>> out;
    for (const auto& i : window_.frame(body()))
      if (i.kind == widgets::DrawnItem::Kind::Menu && i.hover.starts_with("sigdef"))
        out[i.hover] = {i.text, i.disabled};
    return out;
  }
  // Kind 0 is the default for new mail and kind 1 the one for replies and forwards: mailbox 7
  // gives "sigdef7-0" and "sigdef7-1".
  std::string key(int64_t mailbox, int kind) {
    return "sigdef" + std::to_string(mailbox) + "-" + std::to_string(kind);
  }

  std::filesystem::path policy_file_;
  ui::testing::TestWindow window_;
};

TEST_F(SignaturesPage, NoPolicyNoBoxAndDefaultsFromTheList) {
  EXPECT_TRUE(drawn("No signatures yet. Create one, or import the one Outlook uses."));
  EXPECT_FALSE(drawn("\xee\x87\xbf  Managed by your organization"));
  auto g = grid();
  EXPECT_EQ(g[key(me_, 0)].first, "None");
  EXPECT_EQ(g[key(me_, 1)].first, "None");
  EXPECT_FALSE(g[key(me_, 0)].second);

  // Without stored defaults new messages take the first signature, replies
  // none; a stored id that names nothing current shows "None".
  settings::Prefs prefs;
  prefs.items = {{"s1", "Work", "<p>W</p>"}, {"s2", "Short", "<p>S</p>"}};
  // The entry for help_ names an id that no item has, while me_ has no entry. Only the missing
  // entry falls back to the first signature: me_ shows "Work", help_ shows "None".
  prefs.new_mail = {{help_, "s7"}};
  save(prefs);
  g = grid();
  EXPECT_EQ(g[key(me_, 0)].first, "Work");
  EXPECT_EQ(g[key(me_, 1)].first, "None");
  EXPECT_EQ(g[key(help_, 0)].first, "None");
  // Two mailboxes with two kinds each make four boxes.
  EXPECT_EQ(g.size(), 4u);

  // With no mailboxes only the header row is left.
  app_.mailboxes.clear();
  EXPECT_TRUE(grid().empty());
  EXPECT_TRUE(window_.find("Replies and forwards"));
}

TEST_F(SignaturesPage, PolicyBoxAndLock) {
  use_policy(R"({"OrgSignatureHTML": "<p>{{displayName}}</p>", "SignatureMode": "server"})");
  EXPECT_TRUE(drawn("\xee\x87\xbf  Managed by your organization"));
  EXPECT_TRUE(window_.find(
      "Your organization's mail server adds your signature when mail is sent, so Tamsivane "
      "doesn't add one."));
  EXPECT_TRUE(window_.find("Source: " + policy_file_.string()));
  // The policy sets a mode but no LockSignature, so the box appears without the lock mark.
  EXPECT_FALSE(window_.find("\xee\x84\x8b locked"));
  EXPECT_EQ(grid()[key(me_, 0)].first, "Added by my organization when sent");

  // LockSignature alone speaks about nothing: no box, nothing locked.
  use_policy(R"({"LockSignature": true})");
  EXPECT_FALSE(drawn("\xee\x87\xbf  Managed by your organization"));
  EXPECT_FALSE(grid()[key(me_, 0)].second);

  use_policy(R"({"OrgSignatureHTML": "<p>x</p>", "SignatureMode": "off", "LockSignature": true})");
  EXPECT_TRUE(drawn("Your organization has turned signatures off."));
  EXPECT_TRUE(window_.find("\xee\x84\x8b locked"));
  EXPECT_TRUE(window_.find("\xee\x84\x8b  Your organization manages which signature is used."));
  // The map is const, so the boxes are read with at(), which throws and fails the test if one
  // wasn't drawn; operator[] would add an empty entry instead.
  const auto g = grid();
  EXPECT_EQ(g.at(key(me_, 0)).first, "None");
  EXPECT_TRUE(g.at(key(me_, 0)).second);
  // Inert: a click opens nothing and stores nothing.
  window_.frame(body());
  for (const auto& i : window_.frame(body()))
    if (i.hover == key(me_, 0)) window_.click_at(i, body());
  EXPECT_FALSE(drawn("Work"));
  // Equal to default Prefs means that neither drawing under the lock nor the click wrote a default
  // for a mailbox.
  EXPECT_EQ(stored(), settings::Prefs{});
}

TEST_F(SignaturesPage, NewInsertFieldDeleteAndDefaults) {
  ASSERT_TRUE(window_.click("\xee\x84\xbd  New", body()));
  auto prefs = stored();
  ASSERT_EQ(prefs.items.size(), 1u);
  EXPECT_EQ(prefs.items[0].name, "Signature 1");
  EXPECT_EQ(prefs.items[0].html, kNewSignatureTemplate);
  // The selection is an index into the items, not an id. New moves it to the signature it adds: 0
  // after the first click, 1 after the second.
  EXPECT_EQ(app_.signatures.selected, 0u);

  ASSERT_TRUE(window_.click("\xee\x84\xbd  New", body()));
  EXPECT_EQ(app_.signatures.selected, 1u);
  ASSERT_TRUE(window_.click("\xee\x84\xbd Insert field", body()));
  ASSERT_TRUE(window_.click("Job title", body()));
  // Nobody has clicked into the text, so the field lands at the very end of the HTML. It goes into
  // items[1], the selected signature, not the first.
  EXPECT_TRUE(stored().items[1].html.ends_with("{{jobTitle}}"));

  // Choose Signature 2 for replies from the primary mailbox.
  for (const auto& i : window_.frame(body()))
    if (i.hover == key(me_, 1)) window_.click_at(i, body());
  // The open list's entry is drawn after the signature list's.
  std::optional<widgets::DrawnItem> entry;
  // The text is drawn twice, once in the signature list and once in the open menu. Overwriting
  // entry at each match leaves the last one, the menu's. It is a copy because click_at draws
  // further frames.
  for (const auto& i : window_.frame(body()))
    if (i.text == "Signature 2") entry = i;
  ASSERT_TRUE(entry);
  window_.click_at(*entry, body());
  EXPECT_EQ(stored().replies, (std::map<int64_t, std::string>{{me_, "s2"}}));
  EXPECT_EQ(grid()[key(me_, 1)].first, "Signature 2");

  // Delete the selected one: its default goes, the first is selected.
  app_.signatures.selected = 1;
  ASSERT_TRUE(window_.click("\xee\x86\x8e  Delete", body()));
  prefs = stored();
  ASSERT_EQ(prefs.items.size(), 1u);
  // Replies pointed at "s2", the signature just deleted. The entry is erased, not left naming an
  // id that is gone.
  EXPECT_TRUE(prefs.replies.empty());
  EXPECT_EQ(app_.signatures.selected, 0u);
}

TEST_F(SignaturesPage, TheStoredDefaultForNewMailIsTheOneShown) {
  ASSERT_TRUE(window_.click("\xee\x84\xbd  New", body()));
  auto g = grid();
  EXPECT_EQ(g[key(me_, 0)].first, "Signature 1");
  EXPECT_EQ(g[key(help_, 0)].first, "Signature 1");
  // Neither mailbox had an entry, so both show the first signature by fallback, and that choice is
  // written out as "s1" for each. Replies show "None" and get no entry.
  EXPECT_EQ(stored().new_mail, (std::map<int64_t, std::string>{{me_, "s1"}, {help_, "s1"}}));
  EXPECT_TRUE(stored().replies.empty());
  // A second signature changes nothing shown, so nothing stored either.
  ASSERT_TRUE(window_.click("\xee\x84\xbd  New", body()));
  EXPECT_EQ(stored().new_mail, (std::map<int64_t, std::string>{{me_, "s1"}, {help_, "s1"}}));
  EXPECT_EQ(grid()[key(me_, 0)].first, "Signature 1");
}

// The user's signature is created on purpose: without the policy it would become the shown and
// stored default, as in the test above. Here the organisation's is shown and new_mail stays empty.
TEST_F(SignaturesPage, AnOrganisationDefaultIsNotStoredAsTheUsersOwn) {
  use_policy(R"({"OrgSignatureHTML": "<p>{{displayName}}</p>"})");
  ASSERT_TRUE(window_.click("\xee\x84\xbd  New", body()));
  EXPECT_EQ(grid()[key(me_, 0)].first, "Organization signature");
  EXPECT_TRUE(stored().new_mail.empty());
}

TEST_F(SignaturesPage, TextTypedInTheBoxUnderTheNameGoesIntoTheSignature) {
  ASSERT_TRUE(window_.click("\xee\x84\xbd  New", body()));
  window_.frame(body());
  const widgets::DrawnItem* box = window_.find("Signature text");
  ASSERT_TRUE(box) << ::testing::PrintToString(window_.texts());
  // Under the name's row, above the preview and the HTML editor.
  const widgets::DrawnItem* insert = window_.find("\xee\x84\xbd Insert field");
  ASSERT_TRUE(insert);
  // y grows downwards, so the box's top edge lies below the button's bottom edge.
  EXPECT_GT(box->min.y, insert->max.y);
  window_.click_at(*box, body());
  // The click put the cursor somewhere in the text: go to its end.
  auto& io = ImGui::GetIO();
  // ImGui sees a key press when a key is down in one frame after being up in the one before, so
  // each key is held for one frame and then released. Ctrl must be up again before the characters
  // are queued, because the text box ignores typed characters while it is held.
  io.KeyCtrl = true;
  io.KeysDown[ImGuiKey_End] = true;
  window_.frame(body());
  io.KeysDown[ImGuiKey_End] = false;
  io.KeyCtrl = false;
  window_.frame(body());
  io.KeysDown[ImGuiKey_Enter] = true;
  window_.frame(body());
  io.KeysDown[ImGuiKey_Enter] = false;
  for (const char c : std::string("Kind regards & thanks")) io.AddInputCharacter(c);
  window_.frame(body());
  window_.frame(body());
  const std::string html = stored().items.at(0).html;
  EXPECT_TRUE(html.starts_with(std::string(kNewSignatureTemplate).substr(0, 100))) << html;
  // Enter continues the last paragraph with a <br> instead of opening a new one, and the typed &
  // is stored as an entity.
  EXPECT_TRUE(html.ends_with("{{mail}}<br>Kind regards &amp; thanks</p>")) << html;
}

TEST_F(SignaturesPage, ClampsTheSelectionAndKeepsAnUnreadableValue) {
  settings::Prefs prefs;
  prefs.items = {{"s1", "Work", "<p>W</p>"}, {"s2", "Short", "<p>S</p>"}};
  save(prefs);
  app_.signatures.selected = 5;
  window_.frame(body());
  // Index 5 with two items is brought back to the last one, 1.
  EXPECT_EQ(app_.signatures.selected, 1u);
  // Drawing alone saves nothing.
  ASSERT_TRUE(store::set_setting(db(), "signatures", "{broken").ok());
  window_.frame(body());
  EXPECT_EQ(store::get_setting(db(), "signatures"), "{broken");
  ASSERT_TRUE(window_.click("\xee\x84\xbd  New", body()));
  // The first real save moves the unreadable text to its own key before overwriting it. The page
  // then starts from an empty list, so one item is stored afterwards.
  EXPECT_EQ(store::get_setting(db(), "signatures.unreadable"), "{broken");
  EXPECT_EQ(stored().items.size(), 1u);
}

TEST_F(SignaturesPage, ImportButtonShowsTheStatusAndWaits) {
  ASSERT_TRUE(window_.click("\xee\x82\xb2  Import from Outlook", body()));
  EXPECT_TRUE(drawn("Couldn't find your Sent Items folder."));
  const auto* import = window_.find("\xee\x82\xb2  Import from Outlook");
  ASSERT_TRUE(import);
  EXPECT_FALSE(import->disabled);
  EXPECT_EQ(import->hover,
            "Finds the signature your Outlook has been adding to your recent sent mail");
  // With an import set in the app's state the button is drawn disabled, whereas the failed attempt
  // above left it enabled.
  app_.signatures.import = mod::SignatureImport{{"nothing"}, std::nullopt, host_.clock};
  EXPECT_TRUE(drawn("\xee\x82\xb2  Import from Outlook")->disabled);
}

}  // namespace
}  // namespace ui::sigs
