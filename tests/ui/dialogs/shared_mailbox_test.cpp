// The Add Shared Mailbox window: the owner choice and the lookup rules, the
// request rule, the sync worker's answers, and the window over a scratch
// cache with two Vintrelay accounts.
#include "ui/dialogs/shared_mailbox.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "imap/registry.hpp"
#include "store/mailboxes.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

using Owners = std::vector<std::pair<std::string, std::string>>;
using Form = mod::SharedMailboxForm;

// Records each lookup started and keeps its sending end.
struct Lookups {
  // Both lists grow together: senders[i] answers the lookup started for owners[i].
  std::vector<std::string> owners;
  std::vector<util::Sender<mod::SharedMailboxListing>> senders;
  // The returned function holds a pointer to this object, so the object must outlive it and stay
  // in place. No thread is started: a lookup stays unanswered until the test sends through its
  // sender.
  LookupStart start() {
    return [this](util::Sender<mod::SharedMailboxListing> tx, const std::string& owner) {
      owners.push_back(owner);
      senders.push_back(std::move(tx));
    };
  }
};

const Owners kTwo = {{"ada@vnr.example", "Ada"}, {"bo@vnr.example", "Bo"}};

TEST(SharedMailboxFrame, WithoutMicrosoft365TheFirstOwnerIsLookedUp) {
  Form form;
  Lookups lookups;
  // The result is true here, where a lookup awaits its answer. The tests below get false when
  // nothing is looked up and once the listing has been taken in.
  EXPECT_TRUE(shared_mailbox_frame(form, kTwo, false, lookups.start()));
  EXPECT_EQ(form.owner, "ada@vnr.example");
  EXPECT_EQ(lookups.owners, std::vector<std::string>{"ada@vnr.example"});
  EXPECT_EQ(form.state, Form::State::NoneYet);
  // A running lookup for the owner is not started again.
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  EXPECT_EQ(lookups.owners.size(), 1u);
}

TEST(SharedMailboxFrame, Microsoft365WithoutOwnersLooksNothingUp) {
  Form form;
  Lookups lookups;
  EXPECT_FALSE(shared_mailbox_frame(form, {}, true, lookups.start()));
  EXPECT_TRUE(form.owner.empty());
  EXPECT_TRUE(lookups.owners.empty());
  // An owner that is gone is dropped.
  form.owner = "gone@vnr.example";
  // The owner is checked against the current list on each frame, so an account removed while the
  // window is open does not stay selected.
  shared_mailbox_frame(form, {}, true, lookups.start());
  EXPECT_TRUE(form.owner.empty());
  // With Microsoft 365 available an owner is not chosen for the user.
  shared_mailbox_frame(form, kTwo, true, lookups.start());
  EXPECT_TRUE(form.owner.empty());
}

TEST(SharedMailboxFrame, SwitchingOwnersKeepsOnlyTheLastListing) {
  Form form;
  Lookups lookups;
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  form.owner = "bo@vnr.example";
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  form.owner = "ada@vnr.example";
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  // Going back to Ada starts a third lookup, since her first was given up when Bo was chosen. An
  // answer is tied to its own lookup, not just to the owner's name.
  EXPECT_EQ(lookups.owners,
            (std::vector<std::string>{"ada@vnr.example", "bo@vnr.example", "ada@vnr.example"}));
  // The abandoned lookups' answers go nowhere.
  EXPECT_FALSE(lookups.senders[0].send({std::nullopt, {{"old@x", "Old"}}}));
  // A send fails once the receiving end is gone, and the form dropped that end when the owner
  // changed. A slow answer for Bo thus cannot fill Ada's list.
  EXPECT_FALSE(lookups.senders[1].send({std::nullopt, {{"bo-team@x", "Bo team"}}}));
  ASSERT_TRUE(lookups.senders[2].send({std::nullopt, {{"team@x", "Team"}}}));
  // This frame collects the waiting answer, moves the form to Listed and notes in listed_for whose
  // listing it is.
  EXPECT_FALSE(shared_mailbox_frame(form, kTwo, false, lookups.start()));
  EXPECT_EQ(form.state, Form::State::Listed);
  EXPECT_EQ(form.listed_for, "ada@vnr.example");
  ASSERT_EQ(form.listing.mailboxes.size(), 1u);
  EXPECT_EQ(form.listing.mailboxes[0].first, "team@x");
  // A listing of the owner is kept; a failure is a listing too.
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  // Still three lookups: a listing that matches the owner stops a new one from starting on every
  // frame.
  EXPECT_EQ(lookups.owners.size(), 3u);
  form.owner = "bo@vnr.example";
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  // Fourth lookup, index 3, answered with an error and no mailboxes.
  ASSERT_TRUE(lookups.senders[3].send({"The server said no.", {}}));
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  EXPECT_EQ(form.listing.error, "The server said no.");
  shared_mailbox_frame(form, kTwo, false, lookups.start());
  // The failure counts as Bo's listing, so the count stays at four. Otherwise a server that
  // refuses would be asked again on each drawn frame.
  EXPECT_EQ(lookups.owners.size(), 4u);
}

TEST(SharedMailboxRules, TypedAddressListHeightAndPeriods) {
  // Surrounding spaces are trimmed, and text without "@" gives no address.
  const std::pair<const char*, std::optional<std::string>> typed[] = {
      {"  desk@example.com ", "desk@example.com"}, {"desk", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, want] : typed) EXPECT_EQ(typed_address(text), want) << text;
  // The height is the screen's less 304, kept between 80 and 190: 494 just reaches 190, 400 gives
  // 96, and 300 would give -4 and becomes 80.
  const std::pair<float, float> heights[] = {
      {1000, 190}, {494, 190}, {400, 96}, {300, 80}, {0, 80}};
  for (const auto& [screen, want] : heights) EXPECT_EQ(shared_list_height(screen), want) << screen;
  std::vector<std::string> labels;
  // The labels are made from the offered periods themselves, so adding, removing or reordering a
  // period shows up here.
  for (uint32_t m : offline_periods()) labels.push_back(offline_period_label(m));
  EXPECT_EQ(labels, (std::vector<std::string>{"1 month", "3 months", "6 months", "12 months",
                                              "24 months", "All"}));
}

// Holds a Microsoft 365 session.
class Session : public engine::GraphClient {
 public:
  // This fixed answer is enough for microsoft365_available to turn true; no request is made.
  bool is_signed_in() const override { return true; }
  void sign_out() override {}
};

class SharedMailboxWindow : public mod::testing::Actions {
 protected:
  // Each address needs both a mailbox row and an account whose provider is "vintrelay" to be
  // offered as an owner. The App works from its own list of mailboxes, so it is reloaded after the
  // store is written.
  void SetUp() override {
    Actions::SetUp();
    for (const char* address : {"ada@vnr.example", "bo@vnr.example"}) {
      ASSERT_TRUE(store::add_mailbox(db(), address, address, store::MailboxKind::Imap, 6).ok());
      settings::Account account;
      account.provider = "vintrelay";
      ASSERT_TRUE(imap::save_account(*app_.store, address, account).ok());
    }
    mod::reload_mailboxes(app_);
  }
  // Empties the queue as it reads, so a second call returns just what was sent since the first.
  std::vector<engine::SyncCommand::Variant> sent() {
    std::vector<engine::SyncCommand::Variant> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      out.push_back(c.value->value);
    return out;
  }
  void draw() { add_shared_mailbox_window(app_); }
  ui::testing::TestWindow window_;
};

TEST_F(SharedMailboxWindow, OwnersAndMicrosoft365) {
  EXPECT_EQ(shared_mailbox_owners(app_),
            (Owners{{"ada@vnr.example", "ada@vnr.example"}, {"bo@vnr.example", "bo@vnr.example"}}));
  // A Vintrelay shared mailbox opens nothing itself.
  settings::Account shared;
  shared.provider = "vintrelay";
  // shared_of marks the account as reached through Ada's. Saving it replaces Bo's own account,
  // which leaves Ada as the one owner.
  shared.shared_of = "ada@vnr.example";
  ASSERT_TRUE(imap::save_account(*app_.store, "bo@vnr.example", shared).ok());
  EXPECT_EQ(shared_mailbox_owners(app_).size(), 1u);
  EXPECT_FALSE(microsoft365_available(app_));
  app_.graph = std::make_shared<Session>();
  EXPECT_TRUE(microsoft365_available(app_));
}

TEST_F(SharedMailboxWindow, ListedAddressesAreAddedExactlyAndOneRequestGoes) {
  Form& form = app_.menus.shared_mailbox;
  form = {};
  // With the owner already listed, drawing starts no lookup and the listing set here stays.
  form.owner = form.listed_for = "ada@vnr.example";
  form.state = Form::State::Listed;
  form.listing.mailboxes = {{"Help@Example.com", "Help caps"}, {"team@vnr.example", "Team"}};
  // Stored with a capital T while the listing has a small one; the listed row must still show as
  // "Added".
  ASSERT_TRUE(
      store::add_mailbox(db(), "Team@vnr.example", "Team", store::MailboxKind::Imap, 6).ok());
  mod::reload_mailboxes(app_);
  window_.frame([&] { draw(); });
  const auto texts = window_.texts();
  // help@example.com is cached; the listed capitals differ, so it may be added.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Added"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Add"), 2);  // the row's and the form's
  form.cache_months = 0;
  // Two buttons read "Add". The command checked below carries the listed mailbox's name, so this
  // click lands on the row's button and not on the form's.
  ASSERT_TRUE(window_.click("Add", [&] { draw(); }));
  // A second press is tried at once. It may find a button or not, provided the form is then marked
  // as adding; either way just one command may have gone out.
  ASSERT_TRUE(window_.click("Add", [&] { draw(); }) || form.adding);
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 1u);
  const auto* add = std::get_if<engine::SyncCommand::AddImapSharedMailbox>(&commands[0]);
  ASSERT_TRUE(add);
  EXPECT_EQ(add->owner, "ada@vnr.example");
  // The address goes out with the server's capitals, not lower-cased.
  EXPECT_EQ(add->address, "Help@Example.com");
  EXPECT_EQ(add->display_name, "Help caps");
  EXPECT_EQ(add->cache_months, 0);
  EXPECT_TRUE(window_.find("Checking access\xe2\x80\xa6"));
}

TEST_F(SharedMailboxWindow, Microsoft365TakesTheTypedAddress) {
  app_.graph = std::make_shared<Session>();
  app_.menus.shared_mailbox = {};
  Form& form = app_.menus.shared_mailbox;
  window_.frame([&] { draw(); });
  EXPECT_TRUE(form.owner.empty());
  // No receiver means no lookup is running, as no owner was chosen.
  EXPECT_FALSE(form.lookup_rx);
  EXPECT_TRUE(window_.find("Email address of the shared mailbox:"));
  // Without "@" nothing happens.
  form.address = "desk";
  // The button can be pressed, yet the address rule stops the request: no command goes out and the
  // form does not wait for an answer.
  ASSERT_TRUE(window_.click("Add", [&] { draw(); }));
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(form.adding);
  form.address = " desk@example.com ";
  form.cache_months = 12;
  ASSERT_TRUE(window_.click("Add", [&] { draw(); }));
  const auto commands = sent();
  ASSERT_EQ(commands.size(), 1u);
  // Without an owner the request is AddMailbox of kind Shared. AddImapSharedMailbox is for a
  // mailbox opened through an owner's account.
  const auto* add = std::get_if<engine::SyncCommand::AddMailbox>(&commands[0]);
  ASSERT_TRUE(add);
  EXPECT_EQ(add->address, "desk@example.com");
  EXPECT_EQ(add->cache_months, 12);
  EXPECT_EQ(add->kind, store::MailboxKind::Shared);
}

// The title bar's close control of the shown window.
widgets::DrawnItem close_control(const char* title) {
  // If no window has this title, the item comes back with its default position.
  const ImGuiWindow* w = ImGui::FindWindowByName(title);
  widgets::DrawnItem item;
  if (!w) return item;
  const ImGuiStyle& style = ImGui::GetStyle();
  // A single point, the middle of the button, set in from the top right corner by the frame
  // padding and half the font size. For a window at (100, 50), 400 wide, with padding (4, 3) and
  // font size 13, that is (489.5, 59.5).
  item.min = item.max =
      ImVec2(w->Pos.x + w->Size.x - style.FramePadding.x - ImGui::GetFontSize() / 2,
             w->Pos.y + style.FramePadding.y + ImGui::GetFontSize() / 2);
  return item;
}

// Each way out leaves the form closed with nothing asked of the worker, with
// the field empty (it keeps taking the keyboard) or an address typed.
TEST_F(SharedMailboxWindow, CloseEscapeAndCancelLeaveIt) {
  app_.graph = std::make_shared<Session>();
  // An ASSERT inside a lambda leaves just that lambda, so if "Cancel" is not found the loop goes
  // on and the check that the form closed fails as well.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"close", [&] { window_.click_at(close_control("Add Shared Mailbox"), [&] { draw(); }); }},
      {"escape", [&] { window_.key(ImGuiKey_Escape, [&] { draw(); }); }},
      {"cancel", [&] { ASSERT_TRUE(window_.click("Cancel", [&] { draw(); })); }},
  };
  for (const char* typed : {"", "desk@example.com"})
    for (const auto& [what, leave] : ways) {
      // A fresh form for each of the six runs, because the way out before it closed the last one.
      app_.menus.shared_mailbox = {};
      app_.menus.shared_mailbox.address = typed;
      window_.frame([&] { draw(); });
      // ImGui settles a new window's size and keyboard focus over its first frames. close_control
      // reads that size and Escape depends on the focus, so the window is drawn twice before
      // leaving.
      window_.frame([&] { draw(); });
      leave();
      EXPECT_FALSE(app_.menus.shared_mailbox.open()) << what << " '" << typed << "'";
      EXPECT_TRUE(app_.menus.shared_mailbox.address.empty()) << what;
    }
  EXPECT_TRUE(sent().empty());
}

TEST_F(SharedMailboxWindow, TheWorkersAnswers) {
  using E = engine::EngineEvent;
  Form& form = app_.menus.shared_mailbox;
  form = {};
  form.adding = true;
  // A failure ends the waiting but keeps the form, with the message in it, so the user can correct
  // the address.
  mod::handle_engine_event(app_, E::MailboxAddFailed{"desk@example.com is already added."});
  EXPECT_FALSE(form.adding);
  EXPECT_EQ(form.error, "desk@example.com is already added.");
  mod::handle_engine_event(app_, E::MailboxAdded{7});
  EXPECT_FALSE(form.open());
  // The one toast is for the success; the failure before it was shown in the form alone.
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"Mailbox added \xe2\x80\x93 syncing now"});
  // A closed form drops a failure.
  mod::handle_engine_event(app_, E::MailboxAddFailed{"late"});
  EXPECT_FALSE(form.open());
  EXPECT_FALSE(form.error);
}

}  // namespace
}  // namespace ui::dialogs
