// The body area: keyboard commands and list continuation only in Markdown,
// snippet shortcuts always, the snippet cache's age, the signature
// picker's options and locked state, the Heading menu's sizes, the
// formatting help with its Markdown switch, and the editors kept.
#include "ui/compose_ui/body.hpp"

#include <imgui_internal.h>

#include <cmath>
#include <set>

#include "compose_frame.hpp"
#include "signatures/signatures.hpp"
#include "snippets/snippets.hpp"
#include "store/store.hpp"
#include "ui/compose/compose.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::mod::testing {
namespace {

namespace c = ui::compose;

// Each test starts with one saved snippet, whose Cc lets a test see that expanding it fills more
// than the body.
class ComposeBody : public ComposeFrame {
 protected:
  void SetUp() override {
    ComposeFrame::SetUp();
    settings::Snippet thanks;
    thanks.id = "s1";
    thanks.name = "Thanks";
    // The shortcut is stored without the semicolon that is typed in front of it.
    thanks.shortcut = "ty";
    thanks.body = "Thank you!";
    thanks.cc = "team@example.com";
    snippets::save_snippets(db(), {thanks});
  }
  // A window whose editor has the keyboard with the caret at `caret`.
  c::ComposeState editing(std::string body, size_t caret, bool markdown = true) {
    c::ComposeState s = c::new_compose(me_, "grace@example.com");
    s.id = 11;
    // Otherwise the To field could take the keyboard, and typed text would miss the body.
    s.focus_to = false;
    s.markdown = markdown;
    s.body = std::move(body);
    s.restore_selection = c::Selection{caret, caret};
    // Focus and caret requests take effect over several ImGui frames, so a few pass before a test
    // sends input.
    for (int i = 0; i < 3; ++i) frame(s);
    return s;
  }
};

TEST_F(ComposeBody, KeyboardCommandsAndListsOnlyInMarkdown) {
  for (bool markdown : {true, false}) {
    auto s = editing("- one", 5, markdown);
    EXPECT_EQ(s.selection, c::Selection(5, 5));
    // With nothing selected, the bold command inserts a placeholder at the caret. In plain text
    // the same key must leave the body as it is.
    frame(s, "", 'B', true);
    EXPECT_EQ(s.body, markdown ? "- one**bold text**" : "- one") << markdown;
    // The editor shows the new text with the placeholder selected.
    frame(s);
    // Typing replaces the selected placeholder and leaves the asterisks, giving "**X**". In plain
    // text there was no placeholder, so X is simply added at the caret.
    frame(s, "X");
    EXPECT_EQ(s.body, markdown ? "- one**X**" : "- oneX") << markdown;
    // The body is changed from outside the editor, so the caret is set again and two frames pass
    // before Enter is pressed.
    s.body = "- one";
    s.restore_selection = c::Selection{5, 5};
    for (int i = 0; i < 2; ++i) frame(s);
    press_enter(s);
    EXPECT_EQ(s.body, markdown ? "- one\n- " : "- one\n") << markdown;
  }
}

// The space after a known shortcut triggers the expansion, and both the shortcut and that space
// are replaced: "Hi ;TY " becomes "Hi Thank you!". Without the space, or with an empty or unknown
// name, the text stays as typed.
TEST_F(ComposeBody, SnippetShortcutExpandsAlsoInPlainText) {
  struct Case {
    const char* typed;
    const char* body;
  };
  const Case cases[] = {
      {"Hi ;TY ", "Hi Thank you!"},
      {"Hi ;ty", "Hi ;ty"},
      {"Hi ; ", "Hi ; "},
      {"Hi ;nope ", "Hi ;nope "},
  };
  for (bool markdown : {true, false})
    for (const auto& k : cases) {
      auto s = editing("", 0, markdown);
      frame(s, k.typed);
      frame(s);
      EXPECT_EQ(s.body, k.body) << k.typed;
      // Cc is filled only in the row that expands. The cast to std::string makes this compare
      // text, not two pointers.
      EXPECT_EQ(s.cc, std::string(k.body) == "Hi Thank you!" ? "team@example.com" : "");
    }
}

TEST_F(ComposeBody, PreviewTakesTheEditorAwayAndWriteGivesTheCaretBack) {
  auto s = editing("ab cd", 2);
  frame(s, "", 'P', true, true);
  EXPECT_TRUE(s.preview);
  // Text typed during the preview must not reach the hidden editor.
  frame(s, "zz");
  EXPECT_EQ(s.body, "ab cd");
  frame(s, "", 'P', true, true);
  EXPECT_FALSE(s.preview);
  // The editor needs a few frames to get the keyboard and its caret back; X then lands at position
  // 2, where the caret was before the preview.
  for (int i = 0; i < 3; ++i) frame(s);
  frame(s, "X");
  EXPECT_EQ(s.body, "abX cd");
}

// Each editor keeps an undo list, and closed windows' editors never come
// back: only the most recently drawn are kept, so a window still in use
// keeps its undo while one left behind long ago loses it.
TEST_F(ComposeBody, OnlyRecentEditorsKeepTheirUndo) {
  // Ids keep counting up through both rounds, so each extra window gets an editor of its own and
  // none matches the first window's id 11.
  uint64_t next_id = 100;
  for (int others : {10, 64}) {
    SCOPED_TRACE(others);
    auto s = editing("", 0);
    // The text goes in through the editor, not by setting the body, because undo needs a recorded
    // edit to take back.
    frame(s, "abc");
    frame(s);
    ASSERT_EQ(s.body, "abc");
    for (int i = 0; i < others; ++i) {
      c::ComposeState o = c::new_compose(me_, "");
      o.id = next_id++;
      o.focus_to = false;
      frame(o);
    }
    // Back in the first window, its editor given the keyboard again.
    s.restore_selection = c::Selection{3, 3};
    for (int i = 0; i < 2; ++i) frame(s);
    frame(s, "", 'Z', true);
    // After 10 other windows undo still empties the body. After 64 the first editor has been
    // dropped with its undo list, so the text stays.
    EXPECT_EQ(s.body, others < 64 ? "" : "abc");
  }
}

TEST_F(ComposeBody, SnippetListIsKeptForFiveSeconds) {
  const auto first = c::cached_snippets(app_);
  ASSERT_EQ(first->size(), 1u);
  // Saving doesn't refresh the cache, so the old list is still served until its age reaches five
  // seconds.
  snippets::save_snippets(db(), {});
  host_.clock += std::chrono::milliseconds(4999);
  // The same list object must come back at 4999 ms, not just an equal one. One millisecond later
  // the cache is read anew.
  EXPECT_EQ(c::cached_snippets(app_), first);
  host_.clock += std::chrono::milliseconds(1);
  EXPECT_TRUE(c::cached_snippets(app_)->empty());
  // A refresh makes a new list instead of changing the old one, so code still holding the earlier
  // result can go on using it.
  EXPECT_EQ(first->size(), 1u) << "a reader's list changed under it";
}

using FollowUpMenu = Actions;

// The delays are seven days, none and five days in seconds. None is stored as "0", an explicit
// default.
TEST_F(FollowUpMenu, StoresTheWindowsLengthAsTheDefaultEvenWhenNotAChoice) {
  for (int64_t seconds : {int64_t{604800}, int64_t{0}, int64_t{432000}}) {
    c::ComposeState s = c::new_compose(me_, "");
    s.remind_after = seconds;
    bool open = true;
    // The menu's return value says whether it stays open, and the lambda keeps the value from the
    // latest frame.
    auto body = [&] { open = c::show_followup_menu(app_, s); };
    ui::testing::TestWindow window;
    // One frame has to be drawn first so that the item exists and can be clicked.
    window.frame(body);
    ASSERT_TRUE(window.click("Use this for every new message", body));
    EXPECT_EQ(store::get_setting(db(), "followup_default"), std::to_string(seconds));
    window.frame(body);
    EXPECT_FALSE(open) << "the menu stayed open";
  }
}

// The order is fixed: no signature, the user's own, the organization's if it has one, and the
// server's last. The server option is offered even when no policy is set.
TEST(SignaturePicker, OptionsAndTheManagedState) {
  settings::Prefs prefs;
  prefs.items = {{"s1", "Work", "<p>W</p>"}, {"s2", "Short", "<p>S</p>"}};
  settings::Policy none;
  settings::Policy org;
  org.OrgSignatureHTML = "<p>{{displayName}}</p>";
  org.OrgSignatureName = "Company";
  settings::Policy blank_org = org;
  // HTML made up of spaces counts as no organization signature, so this policy gives the same
  // options as none.
  blank_org.OrgSignatureHTML = "  ";

  using O = std::vector<c::SignatureOption>;
  const O mine{{"", "No signature"}, {"s1", "Work"}, {"s2", "Short"}};
  O with_org = mine;
  with_org.push_back({"org", signatures::org_signature_name(org)});
  const c::SignatureOption server{"server", "Added by my organization when sent"};
  auto plus_server = [&server](O o) {
    o.push_back(server);
    return o;
  };
  EXPECT_EQ(c::signature_options(prefs, none), plus_server(mine));
  EXPECT_EQ(c::signature_options(prefs, org), plus_server(with_org));
  EXPECT_EQ(c::signature_options(prefs, blank_org), plus_server(mine));

  const auto options = c::signature_options(prefs, none);
  EXPECT_EQ(c::signature_label(options, "s2"), "Short");
  EXPECT_EQ(c::signature_label(options, "server"), "Added by my organization when sent");
  // A kept signature isn't one of the options, so its label falls back to "No signature".
  EXPECT_EQ(c::signature_label(options, c::kKeptSignature), "No signature");

  // The signature is managed when the lock is set and the policy also gives HTML that isn't blank
  // or a mode. The mode "off" is enough; the lock alone isn't, and without the lock the other two
  // have no effect.
  struct Case {
    bool lock;
    std::optional<std::string> html, mode;
    bool managed;
  };
  const Case cases[] = {
      {false, "<p>x</p>", "server", false},   {true, std::nullopt, std::nullopt, false},
      {true, "<p>x</p>", std::nullopt, true}, {true, " ", std::nullopt, false},
      {true, std::nullopt, "off", true},
  };
  for (const auto& k : cases) {
    settings::Policy p;
    p.LockSignature = k.lock;
    p.OrgSignatureHTML = k.html;
    p.SignatureMode = k.mode;
    EXPECT_EQ(c::signature_managed(p), k.managed) << k.lock << k.html.value_or("-");
  }
}

TEST_F(ComposeBody, SignatureFollowsTheMailboxUntilPickedByHand) {
  settings::Prefs prefs;
  prefs.items = {{"s1", "Work", "<p>Work sig</p>"}, {"s2", "Help", "<p>Help sig</p>"}};
  // Each mailbox has its own signature for new mail, so a change of sender shows up as a change of
  // choice.
  prefs.new_mail = {{me_, "s1"}, {help_, "s2"}};
  signatures::save_prefs(db(), prefs);
  c::ComposeState s = c::new_compose(me_, "");
  c::follow_sending_mailbox(db(), s);
  EXPECT_EQ(s.signature_choice, "s1");
  s.from_mailbox = help_;
  c::follow_sending_mailbox(db(), s);
  EXPECT_EQ(s.signature_choice, "s2");
  // Picked by hand: a later change of mailbox keeps it.
  c::render_signature_choice(s, db(), "");
  // This flag is what stops the next call from replacing the choice; rendering the empty choice
  // alone wouldn't.
  s.keep_signature = true;
  s.from_mailbox = me_;
  c::follow_sending_mailbox(db(), s);
  EXPECT_EQ(s.signature_choice, "");
  // The new mailbox is recorded even though the signature was left alone.
  EXPECT_EQ(s.signature_mailbox, me_);
}

TEST(HeadingMenu, EachHeadingInItsOwnSize) {
  ui::testing::TestWindow window;
  std::optional<format::FormatAction> action;
  const theme::Fonts fonts;
  auto body = [&] { c::heading_menu(fonts, action); };
  window.frame(body);
  // Measures the drawn item's height. A missing item fails the check and returns 0, so the test
  // goes on without following a null pointer.
  auto height = [&](const char* text) {
    const auto* item = window.find(text);
    EXPECT_NE(item, nullptr) << text;
    return item ? item->max.y - item->min.y : 0.0f;
  };
  const float h1 = height("Heading 1"), h2 = height("Heading 2"), h3 = height("Heading 3");
  EXPECT_GT(h1, h2);
  EXPECT_GT(h2, h3);
  EXPECT_GT(h3, height("Normal text"));
  ASSERT_TRUE(window.click("Heading 2", body));
  ASSERT_TRUE(action);
  // get_if returns null if the click produced another kind of action, so that is checked before
  // the fields are read.
  const auto* prefix = std::get_if<format::FormatAction::LinePrefix>(&action->value);
  ASSERT_NE(prefix, nullptr);
  EXPECT_EQ(prefix->kind, format::LinePrefixKind::Heading);
  EXPECT_EQ(prefix->level, 2);
}

using FormattingHelp = Actions;

TEST_F(FormattingHelp, TheSwitchIsAlsoTheNextWindowsDefault) {
  c::ComposeState s = c::new_compose(me_, "");
  // The two clicks below expect off and then on, which holds only if the window starts with
  // Markdown on.
  ASSERT_TRUE(s.markdown);
  const theme::Fonts fonts;
  auto body = [&] { c::formatting_help(app_, fonts, s); };
  ui::testing::TestWindow window;
  window.frame(body);
  for (const char* text : {"Type it, or use the toolbar", "Emphasis", "Divider",
                           "Recipients get normal formatted email; they never see the symbols."})
    EXPECT_NE(window.find(text), nullptr) << text;
  struct Case {
    bool markdown;
    const char* stored;
  };
  for (const Case& k : {Case{false, "0"}, Case{true, "1"}}) {
    // One click changes this window and the stored setting together.
    ASSERT_TRUE(window.click("Format messages with Markdown", body));
    EXPECT_EQ(s.markdown, k.markdown);
    EXPECT_EQ(store::get_setting(db(), "compose_markdown"), k.stored);
    // The new window is built without naming a mode; opening it applies the stored default. It is
    // added at the end of the list, where the next line reads it.
    mod::open_compose(app_, c::new_compose(me_, ""));
    EXPECT_EQ(app_.actions.compose_windows.back().markdown, k.markdown) << k.stored;
  }
}

// Relative luminance from 0 for black to 1 for white. The channels are made linear before they are
// weighted, and alpha is ignored, so the colour is taken as opaque.
double luminance(theme::Color c) {
  auto channel = [](uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// The lighter colour goes on top, so the order of the arguments doesn't matter and the result is
// at least 1. Black on white gives 1.05 / 0.05 = 21.
double contrast(theme::Color a, theme::Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The examples are drawn in their colour on the pop-up, and that colour
// reads against the pop-up's background (3:1 at least) in both themes.
TEST_F(FormattingHelp, ExamplesReadOnThePopUpInBothThemes) {
  c::ComposeState s = c::new_compose(me_, "");
  const theme::Fonts fonts;
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    app_.palette = dark ? theme::dark_palette() : theme::light_palette();
    ui::testing::TestWindow window;
    // The examples take their colour from the palette, but the pop-up's background is read from
    // ImGui's style, so both have to be switched to the same theme.
    theme::apply_theme(app_.palette, dark);
    auto body = [&] {
      ImGui::OpenPopup("help");
      if (ImGui::BeginPopup("help")) {
        c::formatting_help(app_, fonts, s);
        ImGui::EndPopup();
      }
    };
    // ImGui hides a new pop-up while it works out its size, so its contents are inspected after a
    // few frames.
    for (int i = 0; i < 3; ++i) window.frame(body);
    // The stack is indexed next, so exactly one open pop-up is required first.
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1);
    const ImGuiWindow* popup = GImGui->OpenPopupStack[0].Window;
    ASSERT_NE(popup, nullptr);
    std::set<ImU32> drawn;
    // ImGui stores a colour in each vertex, so the set holds the colours that were really drawn in
    // the pop-up, text included.
    for (const ImDrawVert& v : popup->DrawList->VtxBuffer) drawn.insert(v.col);
    const theme::Color example = c::example_colour(app_.palette);
    EXPECT_TRUE(drawn.count(theme::straight(example))) << "no example in its colour";
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_PopupBg];
    // The style keeps channels as floats from 0 to 1. They are scaled to bytes and rounded, since
    // plain truncation could end one step too low.
    const theme::Color background{static_cast<uint8_t>(std::lround(bg.x * 255)),
                                  static_cast<uint8_t>(std::lround(bg.y * 255)),
                                  static_cast<uint8_t>(std::lround(bg.z * 255)), 255};
    EXPECT_GE(contrast(example, background), 3.0);
  }
}

}  // namespace
}  // namespace ui::mod::testing
