// The Settings window in the real window under Xvfb, on the demo account:
// its tabs, check boxes and close button found by what the window drew, and
// its forms' labels looked at on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "store/store.hpp"
#include "ui/dialogs/drawn_ink.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::has;
using ui::testing::wait_for;

constexpr const char* kSettings = "Account Settings";
// The rail's gear at its foot, and the title bar's "File".
const Find kGear{"Account Settings", "main"};
const Find kFile{"File", "main"};
const Find kClose{"Close##title-bar", kSettings};
// On the Productivity page, the split-Inbox box (its first control).
const Find kSplitBox{"Show the Inbox in splits", kSettings};

std::string setting(const GuiApp& app, const std::string& key) {
  auto s = store::open((app.data_dir() / "cache-demo.db").string());
  if (!s.ok()) return {};
  return store::get_setting(*s, key).value_or("(unset)");
}

// The demo's first pass has drawn the list.
bool list_drawn(const GuiApp& app) { return !ui::testing::message_rows(app).empty(); }

// The tab row: the window's first row of controls, from "Connection" on.
std::vector<Control> tabs(const GuiApp& app) {
  std::vector<Control> out;
  const auto first = app.find({"Connection", kSettings}, 0ms);
  if (!first) return out;
  for (const auto& c : app.find_all({"", kSettings, true}))
    if (c.y0 == first->y0 && !c.shown.empty()) out.push_back(c);
  return out;
}

// The tab drawn selected: its label has a fill behind it, which shows in the
// strip left of the label's text, where every other tab shows the window's
// background. Empty while no one tab is.
std::string selected_tab(const GuiApp& app) {
  const auto row = tabs(app);
  if (row.size() < 3) return {};
  const auto p = app.stable_picture(300ms);
  std::vector<ui::testing::Rgb> strip;
  for (const auto& t : row) strip.push_back(app.pixel(p, t.x0 + 1, t.y()));
  std::string selected;
  for (size_t i = 0; i < row.size(); ++i) {
    size_t alike = 0;
    for (size_t j = 0; j < row.size(); ++j)
      if (j != i && ui::testing::near(strip[i], strip[j], 6)) ++alike;
    if (alike == 0) {
      if (!selected.empty()) return {};
      selected = row[i].shown;
    } else if (alike != row.size() - 2 && alike != row.size() - 1) {
      return {};
    }
  }
  return selected;
}

// Where the page's controls lie, by label: what its scroll offset moves.
// Labels shown more than once are left out.
std::map<std::string, int> page_layout(const GuiApp& app) {
  const auto row = tabs(app);
  std::map<std::string, int> out;
  if (row.empty()) return out;
  std::map<std::string, int> seen;
  for (const auto& c : app.find_all({"", kSettings, true}))
    if (c.y0 > row.front().y1 && !c.label.empty()) {
      out[c.label] = c.y0;
      ++seen[c.label];
    }
  for (const auto& [label, n] : seen)
    if (n > 1) out.erase(label);
  return out;
}

// Whether the controls the two layouts share lie where they did; false when
// they share none.
bool same_offset(const std::map<std::string, int>& a, const std::map<std::string, int>& b) {
  int shared = 0;
  for (const auto& [label, y] : a)
    if (const auto it = b.find(label); it != b.end()) {
      if (it->second != y) return false;
      ++shared;
    }
  return shared > 0;
}

// Opens the window through `opener` until a page shows.
bool open_settings(const GuiApp& app, const Find& opener) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!app.click_on(opener)) continue;
    if (app.find({"Connection", kSettings}, 20s)) return true;
  }
  return false;
}

TEST(SettingsWindow, TheRailOpensItOnMailboxesAndTheCloseButtonClosesIt) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(wait_for([&] { return list_drawn(app); }, ui::testing::kDemoReady))
      << "the list never drew";

  ASSERT_TRUE(open_settings(app, kGear)) << "no Settings window; drawn:\n"
                                         << app.describe_controls();
  // "Connection" is the first tab; the second one is the selected one.
  std::string selected;
  EXPECT_TRUE(wait_for([&] { return (selected = selected_tab(app)) == "Mailboxes & Cache"; }, 20s))
      << "selected: \"" << selected << "\"";
  const auto row = tabs(app);
  ASSERT_GE(row.size(), 2u);
  EXPECT_EQ(row[1].shown, "Mailboxes & Cache");

  ASSERT_TRUE(app.click_on(kClose));
  EXPECT_TRUE(app.gone({"", kSettings, true}, 20s)) << "still open";
  EXPECT_TRUE(list_drawn(app));
}

TEST(SettingsWindow, FileOpensProductivityWhoseSplitInboxBoxTurnsTheSplitsOff) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(wait_for([&] { return list_drawn(app); }, ui::testing::kDemoReady))
      << "the list never drew";
  EXPECT_EQ(setting(app, "split_inbox"), "(unset)");

  ASSERT_TRUE(open_settings(app, kFile)) << "no Settings window; drawn:\n"
                                         << app.describe_controls();
  ASSERT_TRUE(wait_for([&] { return selected_tab(app) == "Productivity"; }, 20s))
      << "Productivity, the last tab, isn't selected";
  const auto box = [&] { return app.find(kSplitBox, 0ms); };
  ASSERT_TRUE(app.find(kSplitBox, 20s)) << app.describe_controls();
  EXPECT_TRUE(box()->checked);
  ASSERT_TRUE(app.click_on(kSplitBox));
  EXPECT_TRUE(wait_for([&] { return setting(app, "split_inbox") == "0"; }, 20s))
      << setting(app, "split_inbox");
  EXPECT_TRUE(wait_for([&] { return box() && !box()->checked; }, 20s));
  ASSERT_TRUE(app.click_on(kSplitBox));
  EXPECT_TRUE(wait_for([&] { return setting(app, "split_inbox") == "1"; }, 20s))
      << setting(app, "split_inbox");
  EXPECT_TRUE(wait_for([&] { return box() && box()->checked; }, 20s));
}

// Each tab keeps its own scroll offset: Productivity scrolled, another tab
// shown, Productivity again shows the same part of its page.
TEST(SettingsWindow, ATabKeepsItsScrollOffsetAcrossOtherTabs) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(wait_for([&] { return list_drawn(app); }, ui::testing::kDemoReady));
  ASSERT_TRUE(open_settings(app, kFile));
  ASSERT_TRUE(wait_for([&] { return selected_tab(app) == "Productivity"; }, 20s));
  const auto box = app.find(kSplitBox, 20s);
  ASSERT_TRUE(box);
  const auto top = page_layout(app);
  ASSERT_FALSE(top.empty());
  app.click(box->x(), box->y(), 4, 5);  // four wheel steps down, over the page
  ASSERT_TRUE(wait_for(
      [&] {
        const auto now = page_layout(app);
        return !now.empty() && !same_offset(top, now);
      },
      20s))
      << "the page didn't scroll";
  app.settle();
  const auto scrolled = page_layout(app);

  ASSERT_TRUE(app.click_on({"Background & AI agents", kSettings}));
  ASSERT_TRUE(wait_for(
      [&] {
        return selected_tab(app) == "Background & AI agents" && !app.find(kSplitBox, 0ms);
      },
      20s))
      << "the other tab didn't show";
  ASSERT_TRUE(app.click_on({"Productivity", kSettings}));
  EXPECT_TRUE(wait_for(
      [&] { return selected_tab(app) == "Productivity" && same_offset(scrolled, page_layout(app)); },
      20s))
      << "Productivity came back at another offset";
}

// A form's labels each on one line: its drawn rectangle no taller than a
// line of the page (a tab's height), its text's pixels in one band that
// tall, and the field beside it starting after it.
void expect_labels_on_one_line(const GuiApp& app, const std::vector<std::string>& labels) {
  const auto tab = app.find({"Connection", kSettings}, 0ms);
  ASSERT_TRUE(tab);
  const int line = tab->y1 - tab->y0;
  const auto pic = app.stable_picture();
  const auto drawn = app.find_all({"", kSettings, true});
  for (const auto& label : labels) {
    SCOPED_TRACE(label);
    const auto c = app.find({label, kSettings}, 0ms);
    ASSERT_TRUE(c) << app.describe_controls();
    EXPECT_LE(c->y1 - c->y0, line) << "drawn " << c->y1 - c->y0 << " tall";
    const auto ink = ui::testing::ink_box(app, pic, *c);
    ASSERT_TRUE(ink) << "no text in its rectangle";
    EXPECT_LE(ink->y1 - ink->y0, line) << "text from y " << ink->y0 << " to " << ink->y1;
    // Beside its first line.
    const int first = std::min(c->y(), c->y0 + line / 2);
    std::optional<Control> field;
    for (const auto& f : drawn)
      if (f.x0 > c->x0 && f.y0 <= first && first < f.y1 && (!field || f.x0 < field->x0))
        field = f;
    EXPECT_TRUE(field) << "nothing beside it";
    if (field) {
      EXPECT_GE(field->x0, c->x1) << "runs into " << field->label;
    }
  }
}

// Labels of two-column forms wrapped in their column one letter a line.
TEST(SettingsWindow, ConnectionAdvancedAndTheSnippetEditorShowEachLabelOnOneLine) {
  GuiApp app;
  ASSERT_TRUE(app.find_window());
  app.wait_title([](const std::string& t) { return has(t, "All Inboxes"); },
                 ui::testing::kDemoReady);
  ASSERT_TRUE(wait_for([&] { return list_drawn(app); }, ui::testing::kDemoReady));
  ASSERT_TRUE(open_settings(app, kGear)) << app.describe_controls();

  ASSERT_TRUE(app.click_on({"Connection", kSettings}));
  const Find data_source{"Data source", kSettings};
  ASSERT_TRUE(wait_for(
      [&] {
        if (app.find(data_source, 0ms)) return true;
        return app.click_on({"Advanced", kSettings}, 5s) && app.find(data_source, 5s);
      },
      60s))
      << app.describe_controls();
  app.settle();
  expect_labels_on_one_line(app, {"Data source", "Application (client) ID", "Tenant"});

  ASSERT_TRUE(app.click_on({"Snippets", kSettings}));
  const Find name_field{"##name", kSettings};
  ASSERT_TRUE(wait_for(
      [&] {
        if (app.find(name_field, 0ms)) return true;
        return app.click_on({"New snippet", kSettings}, 5s) && app.find(name_field, 5s);
      },
      60s))
      << app.describe_controls();
  app.settle();
  expect_labels_on_one_line(app, {"Name", "Shortcut", "Subject", "Cc / Bcc"});
}

}  // namespace
