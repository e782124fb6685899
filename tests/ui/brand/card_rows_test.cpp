// The sender card's own rows and buttons, in a plain test window.
#include "ui/brand/card_rows.hpp"

#include <gtest/gtest.h>

#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::brand {
namespace {

using testing::TestWindow;
namespace icon = theme::icon;

// Checks the sender card's building blocks without a cache or the card itself: first the text
// worked out for a person, then the rows, copy buttons and action buttons drawn from it. The
// drawing functions are wrapped in lambdas that TestWindow runs frame by frame, and a click's
// result is copied out into a local of the test. Contacts are built by one helper, so each case
// gives just the name, title, company and phones it is about.
model::Contact contact(std::string name, std::string title, std::string company,
                       std::vector<std::string> phones) {
  model::Contact c;
  c.id = "c1";
  c.display_name = std::move(name);
  c.job_title = std::move(title);
  c.company = std::move(company);
  c.phones = std::move(phones);
  return c;
}

TEST(SenderIdentity, Lines) {
  const Sender named{"Ann Lee", "ann@example.com"};
  const Sender bare{"", "ann@example.com"};
  // An empty contact field counts as missing: the name falls from contact to sender to address,
  // and the role is "CTO · Acme" with both parts but just "Acme" or "CTO" with one. Of phones "1",
  // "2", "3" the first two are kept.
  struct Case {
    const char* what;
    Sender sender;
    std::optional<model::Contact> contact;
    std::string name;
    std::optional<std::string> role;
    std::vector<std::string> phones;
  } cases[] = {
      {"no name, no contact", bare, std::nullopt, "ann@example.com", std::nullopt, {}},
      {"sender's name", named, std::nullopt, "Ann Lee", std::nullopt, {}},
      {"contact's name first",
       named,
       contact("Dr Ann Lee", "CTO", "Acme", {}),
       "Dr Ann Lee",
       "CTO \xc2\xb7 Acme",
       {}},
      {"contact without a name", named, contact("", "", "", {}), "Ann Lee", std::nullopt, {}},
      {"company alone", bare, contact("A", "", "Acme", {}), "A", "Acme", {}},
      {"title alone", bare, contact("A", "CTO", "", {}), "A", "CTO", {}},
      {"two of three phones",
       bare,
       contact("A", "", "", {"1", "2", "3"}),
       "A",
       std::nullopt,
       {"1", "2"}},
  };
  // The address is compared with the sender's in each case, so a contact may change the name but
  // not the address shown.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto l = identity_lines(c.sender, c.contact);
    EXPECT_EQ(l.name, c.name);
    EXPECT_EQ(l.role, c.role);
    EXPECT_EQ(l.address, c.sender.address);
    EXPECT_EQ(l.phones, c.phones);
  }
}

TEST(SenderIdentity, DrawnRowsAndCopies) {
  TestWindow w;
  const theme::Color muted = theme::rgb(0x888888);
  const Sender sender{"Ann Lee", "ann@example.com"};
  const auto card =
      contact("Ann Lee", "CTO", "Acme", {"+1 555 0100", "+1 555 0101", "+1 555 0102"});
  std::optional<CopyRequest> copy;
  auto body = [&] {
    // Assigned only when a request comes back, so a frame without a click can't wipe out the one
    // before it.
    if (auto c = sender_identity(sender, card, muted)) copy = c;
  };
  w.frame(body);
  const std::string p = std::string(icon::kPhone) + " ";
  // Pins the drawing order: each copy icon follows the row it belongs to, the name and role have
  // none, and the third phone isn't drawn.
  EXPECT_EQ(w.texts(), (std::vector<std::string>{"Ann Lee", "CTO \xc2\xb7 Acme", "ann@example.com",
                                                 icon::kCopy, p + "+1 555 0100", icon::kCopy,
                                                 p + "+1 555 0101", icon::kCopy}));
  std::vector<std::string> hovers;
  for (const auto& i : w.frame(body))
    if (i.kind == widgets::DrawnItem::Kind::Button) hovers.push_back(i.hover);
  EXPECT_EQ(hovers,
            (std::vector<std::string>{"Copy address", "Copy phone number", "Copy phone number"}));

  // Click each copy button by its place: the one right of its row.
  auto items = w.frame(body);
  std::vector<widgets::DrawnItem> buttons;
  for (const auto& i : items)
    if (i.kind == widgets::DrawnItem::Kind::Button) buttons.push_back(i);
  // The three buttons share one icon and two share a hover text, so they can't be found by label;
  // their order in the frame ties them to `want`.
  ASSERT_EQ(buttons.size(), 3u);
  const CopyRequest want[] = {{"address", "ann@example.com"},
                              {"phone number", "+1 555 0100"},
                              {"phone number", "+1 555 0101"}};
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Cleared before each click, or a dead button would pass on the request left by the previous
    // one.
    copy.reset();
    w.click_at(buttons[i], body);
    ASSERT_TRUE(copy) << i;
    EXPECT_EQ(*copy, want[i]);
  }
}

TEST(SenderCard, CloseCaptionAndListActions) {
  TestWindow w;
  CardAction slot = CardAction::None;
  // The action comes back through `slot`, not as a return value, so the test puts it back to None
  // before trying Escape.
  auto close = [&] { card_close_button(theme::rgb(0x333333), slot); };
  ASSERT_TRUE(w.click(icon::kClose, close));
  EXPECT_EQ(slot, CardAction::Close);
  EXPECT_EQ(w.find(icon::kClose)->hover, "");
  slot = CardAction::None;
  w.key(ImGuiKey_Escape, close);
  EXPECT_EQ(slot, CardAction::Close);

  w.frame([] { local_mail_caption(theme::rgb(0x888888)); });
  EXPECT_EQ(w.texts(), (std::vector<std::string>{"From mail kept on this computer"}));

  ListAction got = ListAction::None;
  auto banner = [&] {
    auto a = mailing_list_actions(theme::rgb(0xCC0000), theme::rgb(0x0000CC));
    // Frames that report None leave `got` alone, so the click's answer is still there after any
    // quiet frame that follows.
    if (a != ListAction::None) got = a;
  };
  ASSERT_TRUE(w.click("Block sender", banner));
  EXPECT_EQ(got, ListAction::BlockSender);
  ASSERT_TRUE(w.click("Unsubscribe", banner));
  EXPECT_EQ(got, ListAction::Unsubscribe);
  EXPECT_EQ(w.find("Block sender")->hover,
            "Delete everything from this address, now and in future");
  EXPECT_EQ(w.find("Unsubscribe")->hover,
            "Asks the list to remove you. Uses one-click unsubscribe when the sender supports it.");
}

}  // namespace
}  // namespace ui::brand
