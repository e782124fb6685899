// The main window's title bar and status bar drawn without a window, read
// back through the probe as the window tests read the real one: the account
// shown at the title bar's right, and the status bar's counters that open
// the window behind them.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/mod/app.hpp"
#include "ui/probe/probe.hpp"
#include "ui/shell/pane_tree.hpp"
#include "ui/shell/shell.hpp"
#include "ui/support/drawn_items.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"

namespace {

using ui::mod::App;
using ui::mod::SettingsTab;
using ui::testing::Control;

constexpr unsigned long kWindow = 7;
constexpr float kWidth = 1440, kHeight = 900;

store::Mailbox mailbox(int64_t id, std::string name, std::string address, store::MailboxKind kind,
                       std::optional<std::string> error = std::nullopt) {
  store::Mailbox m;
  m.id = id;
  m.display_name = std::move(name);
  m.address = std::move(address);
  m.kind = kind;
  m.last_error = std::move(error);
  return m;
}

class Bars : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::probe_folder();
    ASSERT_TRUE(ui::probe::enabled()) << "the probe was read before it was pointed anywhere";
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(kWidth, kHeight);
    io.IniFilename = nullptr;
    fonts_ = std::make_unique<ui::theme::FontAtlas>(ui::theme::find_system_fonts());
    ASSERT_TRUE(fonts_->build(io.Fonts));
    app_.host = &host_;
  }
  void TearDown() override {
    ui::probe::forget(ImGui::GetCurrentContext());
    fonts_.reset();
    ImGui::DestroyContext();
    ui::testing::remove_probe_folder();
  }

  // One frame of both bars with the pointer at `mouse`, and of the view
  // dialog while it is open.
  std::vector<Control> frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 0.1f;
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ui::probe::begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ui::shell::title_bar(app_, *fonts_, ui::shell::WindowState{}, kWidth);
    ui::shell::status_bar(app_, *fonts_, kWidth, kHeight);
    ImGui::End();
    ui::shell::view_dialog(app_, *fonts_);
    ImGui::Render();
    ui::probe::end_frame(kWindow);
    return ui::testing::drawn_items(kWindow);
  }

  std::optional<Control> item(const std::string& label) {
    for (auto& i : frame())
      if (i.label == label) return i;
    return std::nullopt;
  }
  // The avatar's label is its initials and this id.
  std::optional<Control> account() {
    const std::string id = "##account";
    for (auto& i : frame())
      if (i.label.size() >= id.size() &&
          i.label.compare(i.label.size() - id.size(), id.size(), id) == 0)
        return i;
    return std::nullopt;
  }
  bool any_containing(const std::string& part) {
    for (const auto& i : frame())
      if (i.label.find(part) != std::string::npos) return true;
    return false;
  }

  // Points at the item, presses and releases there, a frame each.
  void click(const Control& i) {
    frame(ui::testing::middle(i));
    frame(ui::testing::middle(i), true);
    frame(ui::testing::middle(i));
    frame();
  }

  // Whether the toolkit shows a tooltip after the pointer rests on the item.
  bool tooltip_after_rest(const Control& i) {
    for (int n = 0; n < 6; ++n) frame(ui::testing::middle(i));
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip && tip->Active;
  }

  ui::testing::FakeHost host_;
  App app_;
  std::unique_ptr<ui::theme::FontAtlas> fonts_;
};

// The account at the title bar's right: the avatar of the primary mailbox
// (else the first) once Microsoft 365 has a mailbox, the "Sign in" pill
// otherwise, with the tooltip of its mode.
TEST_F(Bars, TitleBarShowsTheAccountOrSignIn) {
  using K = store::MailboxKind;
  const std::string pill = std::string(ui::theme::icon::kSignIn) + "  Sign in";
  struct Case {
    const char* what;
    const char* mode;
    std::vector<store::Mailbox> mailboxes;
    std::string hover;  // the pill's, or the avatar's with "|" for each line break
    bool avatar;
    std::string initials = {};
  };
  const std::vector<Case> cases = {
      {"demo",
       "demo",
       {mailbox(1, "Demo User", "me@demo.example", K::Primary)},
       "You're viewing demo data. Sign in with your work or school account.",
       false},
      {"m365 before sign-in", "m365", {}, "Sign in with your work or school account", false},
      {"m365 shared first",
       "m365",
       {mailbox(2, "Help Desk", "help@x.example", K::Shared),
        mailbox(1, "Ada Lovelace", "ada@x.example", K::Primary)},
       "Ada Lovelace|ada@x.example|Account Settings",
       true,
       "AL"},
      {"m365 no primary",
       "m365",
       {mailbox(2, "Help Desk", "help@x.example", K::Shared),
        mailbox(3, "Sales", "sales@x.example", K::Delegate)},
       "Help Desk|help@x.example|Account Settings",
       true,
       "HD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app_.config.mode = c.mode;
    app_.mailboxes = c.mailboxes;
    const auto pill_item = item(pill);
    const auto avatar = account();
    if (!c.avatar) {
      ASSERT_TRUE(pill_item);
      EXPECT_EQ(pill_item->hover, c.hover);
      EXPECT_TRUE(tooltip_after_rest(*pill_item));
      EXPECT_FALSE(avatar);
      continue;
    }
    EXPECT_FALSE(any_containing("Sign in")) << "the pill is still drawn beside the avatar";
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->hover, c.hover);
    EXPECT_EQ(avatar->label, c.initials + "##account");
    EXPECT_EQ(avatar->x1 - avatar->x0, 28);
    EXPECT_EQ(avatar->y1 - avatar->y0, 28);
    EXPECT_TRUE(tooltip_after_rest(*avatar));
  }
}

TEST_F(Bars, TheAvatarOpensAccountSettingsOnConnection) {
  app_.config.mode = "m365";
  app_.mailboxes = {mailbox(1, "Ada Lovelace", "ada@x.example", store::MailboxKind::Primary)};
  app_.settings_tab = SettingsTab::Tags;
  const auto avatar = account();
  ASSERT_TRUE(avatar);
  click(*avatar);
  EXPECT_TRUE(app_.settings_open);
  EXPECT_EQ(app_.settings_tab, SettingsTab::Connection);
}

// Each counter shows only while it counts something, says what it is on
// hover, and a click opens the window behind it.
TEST_F(Bars, StatusBarCountersOpenWhatTheyCount) {
  using K = store::MailboxKind;
  using ui::theme::icon::kAttention;
  using ui::theme::icon::kClock;
  using ui::theme::icon::kQueued;
  struct Case {
    const char* what;
    int64_t scheduled = 0, pending = 0;
    int errors = 0;
    std::string label;  // empty: no counter
    std::string hover;
    bool outbox = false;     // the click opens Scheduled & Outbox
    bool mailboxes = false;  // the click opens Settings on Mailboxes
  };
  const std::vector<Case> cases = {
      {"scheduled", 2, 0, 0, std::string(kClock) + " 2 scheduled##status",
       "Messages waiting to send later. Click to change or cancel.", true, false},
      {"queued", 0, 1, 0, std::string(kQueued) + " 1 queued##status",
       "Changes waiting to reach the server. Click to see them.", true, false},
      {"one mailbox", 0, 0, 1, std::string(kAttention) + " 1 mailbox needs attention##status",
       "Mailboxes whose last sync failed. Click to see them in Settings.", false, true},
      {"two mailboxes", 0, 0, 2, std::string(kAttention) + " 2 mailboxes need attention##status",
       "Mailboxes whose last sync failed. Click to see them in Settings.", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app_.scheduled_count = c.scheduled;
    app_.pending_count = c.pending;
    app_.mailboxes = {mailbox(1, "Ada", "ada@x.example", K::Primary)};
    for (int i = 0; i < c.errors; ++i)
      app_.mailboxes.push_back(
          mailbox(10 + i, "Shared", "s@x.example", K::Shared, std::string("Access denied")));
    app_.remind.show_scheduled_outbox = false;
    app_.settings_open = false;
    app_.settings_tab = SettingsTab::Tags;
    const auto counter = item(c.label);
    ASSERT_TRUE(counter) << c.label;
    EXPECT_EQ(counter->hover, c.hover);
    EXPECT_TRUE(tooltip_after_rest(*counter));
    click(*counter);
    EXPECT_EQ(app_.remind.show_scheduled_outbox, c.outbox);
    EXPECT_EQ(app_.settings_open, c.mailboxes);
    if (c.mailboxes) {
      EXPECT_EQ(app_.settings_tab, SettingsTab::Mailboxes);
    }
  }
  // Nothing counted, nothing shown.
  app_.scheduled_count = app_.pending_count = 0;
  app_.mailboxes = {mailbox(1, "Ada", "ada@x.example", K::Primary)};
  EXPECT_FALSE(any_containing("scheduled"));
  EXPECT_FALSE(any_containing("queued"));
  EXPECT_FALSE(any_containing("attention"));
}

// The saved view's name box explains itself, for a new view only, in the
// muted text colour.
TEST_F(Bars, ViewDialogExplainsANewViewInMutedText) {
  const ImU32 muted = ui::theme::im(app_.palette.text_muted);
  auto vertices_in_muted = [&] {
    size_t n = 0;
    const ImGuiWindow* w = ImGui::FindWindowByName("Save current view###view-name");
    if (!w) w = ImGui::FindWindowByName("Rename view###view-name");
    if (!w || !w->DrawList) return n;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
      if (v.col == muted) ++n;
    return n;
  };
  app_.panes.view_dialog = ui::mod::ViewDialog{};
  frame();
  frame();
  EXPECT_GT(vertices_in_muted(), 0u);
  app_.panes.view_dialog = ui::mod::ViewDialog{"Morning", std::string("v1"), false};
  frame();
  frame();
  EXPECT_EQ(vertices_in_muted(), 0u);
}

}  // namespace
