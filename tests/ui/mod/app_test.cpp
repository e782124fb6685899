/*
 * Checks the main window's logic with no window and no real waiting. Where an app is needed, a
 * test builds an App, points its host at a FakeHost, calls frame_logic or a single function, then
 * reads App's fields and what the host recorded. Time is the host's clock, moved by hand with
 * advance, so limits can be tested to the nanosecond. Engine events and control requests are
 * queued first and take effect in the next frame_logic call, so a test has to queue, run a frame
 * and then look. The palette, preference and switch tests need no app and run plain functions over
 * tables of inputs.
 */
#include "ui/mod/app.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "ui/shell/shell.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/theme/icons.hpp"
#include "util/json.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ui::mod::App;
using ui::testing::FakeHost;
using ui::theme::Color;
using ui::theme::Palette;
using ui::theme::rgb;

// Other views name the palette's entries differently; the same entry must
// come out whichever name a view uses. Each row: the other name, the field,
// its dark and light values.
TEST(Palette, OtherNamesMapByPosition) {
  // The pointer to member lets one loop read the same entry from both palettes. The other name
  // appears in failure messages alone and takes no part in the lookup.
  struct Row {
    const char* other_name;
    Color Palette::*field;
    uint32_t dark, light;
  };
  // Row order is part of the test: row i must describe entry i of the record. Names cross over, so
  // rows can't be matched by name: the other views' "card" is the field window, while their
  // "window" is background, and their "text_muted" is text_faint.
  const Row rows[] = {
      {"window", &Palette::background, 0x0D0D11, 0xF3F3F8},
      {"panel", &Palette::panel, 0x111116, 0xF8F8FB},
      {"surface", &Palette::field, 0x0F0F14, 0xFFFFFF},
      {"card", &Palette::window, 0x15151C, 0xFFFFFF},
      {"border", &Palette::border, 0x24242E, 0xE3E3EC},
      {"text / text_primary", &Palette::text, 0xE4E6EE, 0x1A1A24},
      {"text_secondary", &Palette::text_muted, 0x8B8FA0, 0x5C6072},
      {"text_muted", &Palette::text_faint, 0x5D6072, 0x9497A8},
      {"accent", &Palette::accent, 0x8B5CF6, 0x7C3AED},
      {"accent_secondary", &Palette::accent_alt, 0x22D3EE, 0x06B6D4},
      {"accent_strong", &Palette::accent_text, 0xA78BFA, 0x6D28D9},
      {"accent_tint", &Palette::accent_bg, 0x1E1833, 0xF1EBFE},
      {"selected", &Palette::accent_bg_strong, 0x221B3A, 0xEAE1FD},
      {"hover", &Palette::hover, 0x1A1A22, 0xF0F0F6},
      {"danger", &Palette::red, 0xF7768E, 0xE11D48},
      {"flag", &Palette::red_2, 0xF7768E, 0xE11D48},
      {"success", &Palette::green, 0x34D399, 0x059669},
      {"warning", &Palette::amber, 0xE0AF68, 0xB45309},
      {"ribbon_fill", &Palette::raised, 0x121218, 0xFFFFFF},
      {"tint", &Palette::tint, 0x1C1C26, 0xF2EFFA},
      {"code / code_bg", &Palette::code, 0x0B0B10, 0xF6F6FA},
  };
  // The record holds exactly these 21 entries, in this order.
  static_assert(sizeof(Palette) == 21 * sizeof(Color));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    EXPECT_EQ(ui::theme::dark_palette().*r.field, rgb(r.dark)) << r.other_name;
    EXPECT_EQ(ui::theme::light_palette().*r.field, rgb(r.light)) << r.other_name;
    // Reads the record as an array of Color, which the size assertion above makes reasonable by
    // ruling out padding and extra entries. The address check is needed besides the values because
    // some entries share both colours: red and red_2 are equal in dark and in light, so swapping
    // them would pass the two checks before this one.
    const auto* base = reinterpret_cast<const Color*>(&ui::theme::dark_palette());
    EXPECT_EQ(&(ui::theme::dark_palette().*r.field), base + i) << r.other_name << " is entry " << i;
  }
}

TEST(Palette, WithAlphaPremultipliesAndStraightUndoesIt) {
  // The three channels differ, so a mix-up of their order shows in the results below.
  const Color c = rgb(0xC42B1C);
  // At alpha 0 the colour channels go to zero as well, as premultiplied colour requires.
  EXPECT_EQ(ui::theme::with_alpha(c, 0), Color{});
  // The colour's own alpha of 9 is replaced, not multiplied in: at 255 the channels stay 1, 2, 3.
  EXPECT_EQ(ui::theme::with_alpha(Color{1, 2, 3, 9}, 255), (Color{1, 2, 3, 255}));
  // 0xC4 * 16 / 255 = 12.3 -> 12; 0x2B * 16 / 255 = 2.7 -> 3; 0x1C * 16 / 255 = 1.76 -> 2.
  EXPECT_EQ(ui::theme::with_alpha(c, 16), (Color{12, 3, 2, 16}));
  // The toolkit gets straight alpha: opaque colours pass unchanged.
  EXPECT_EQ(ui::theme::straight(c), 0xFF1C2BC4u);
  // Undoing the premultiplication divides by alpha, so zero alpha is a case of its own and gives
  // 0.
  EXPECT_EQ(ui::theme::straight(Color{}), 0u);
  // The packed value has red in its lowest byte, as the opaque case shows with 0xC4 at the end, so
  // the mask picks red. 64 * 255 / 128 = 127.5, which rounds up to 128.
  EXPECT_EQ(ui::theme::straight(Color{64, 0, 0, 128}) & 0xFFu, 128u);
}

TEST(Preferences, UnparsableOrUnsafeValuesKeepTheirDefaults) {
  // A row sets one key but lists all four preferences, so a value that leaks into another
  // preference fails too.
  struct Case {
    const char* key;
    const char* value;  // nullptr: absent
    float zoom;
    double mark_read;
    bool notifications;
    ui::mod::ThemeChoice theme;
  };
  using T = ui::mod::ThemeChoice;
  // Zoom accepts 0.25 and 4 themselves, and a value outside goes back to 1 instead of being
  // clamped: 4.01 gives 1, not 4. "nan" and "inf" can parse as numbers, so they need rejecting
  // apart from plain text, and "1.5x" shows that the whole text must parse. A zero is refused for
  // zoom but kept for mark_read_secs. Notifications go off for "0" and not for "false", and theme
  // names are case-sensitive.
  const Case cases[] = {
      {"zoom", nullptr, 1.0f, 1.0, true, T::System},
      {"zoom", "1.5", 1.5f, 1.0, true, T::System},
      {"zoom", "0.25", 0.25f, 1.0, true, T::System},
      {"zoom", "4", 4.0f, 1.0, true, T::System},
      {"zoom", "nan", 1.0f, 1.0, true, T::System},
      {"zoom", "inf", 1.0f, 1.0, true, T::System},
      {"zoom", "0", 1.0f, 1.0, true, T::System},
      {"zoom", "1e30", 1.0f, 1.0, true, T::System},
      {"zoom", "4.01", 1.0f, 1.0, true, T::System},
      {"zoom", "1.5x", 1.0f, 1.0, true, T::System},
      {"mark_read_secs", "abc", 1.0f, 1.0, true, T::System},
      {"mark_read_secs", "0", 1.0f, 0.0, true, T::System},
      {"mark_read_secs", "nan", 1.0f, 1.0, true, T::System},
      {"mark_read_secs", "2.5", 1.0f, 2.5, true, T::System},
      {"notifications", "false", 1.0f, 1.0, true, T::System},
      {"notifications", "0", 1.0f, 1.0, false, T::System},
      {"theme", "dark", 1.0f, 1.0, true, T::Dark},
      {"theme", "light", 1.0f, 1.0, true, T::Light},
      {"theme", "Dark", 1.0f, 1.0, true, T::System},
  };
  for (const auto& c : cases) {
    // The preferences come through a lookup function, so no store is needed. Keys other than the
    // row's report as absent, which makes the other three expectations the defaults.
    auto p = ui::mod::read_preferences([&c](const std::string& key) -> std::optional<std::string> {
      if (key == c.key && c.value) return std::string(c.value);
      return std::nullopt;
    });
    const std::string what = std::string(c.key) + "=" + (c.value ? c.value : "(absent)");
    // Exact comparison works for these floats because 0.25, 1, 1.5 and 4 have exact binary forms.
    EXPECT_EQ(p.zoom, c.zoom) << what;
    EXPECT_DOUBLE_EQ(p.mark_read_secs, c.mark_read) << what;
    EXPECT_EQ(p.notifications, c.notifications) << what;
    EXPECT_EQ(p.theme, c.theme) << what;
  }
}

store::Mailbox mailbox(int64_t id, const std::string& address, store::MailboxKind kind) {
  store::Mailbox m;
  m.id = id;
  m.address = address;
  m.kind = kind;
  return m;
}

// Sets well_known, which the archive folder in the title test leaves at its default. That is how
// the two kinds of folder differ there.
store::Folder inbox(int64_t mailbox_id, int64_t unread) {
  store::Folder f;
  f.id = "inbox-" + std::to_string(mailbox_id);
  f.mailbox_id = mailbox_id;
  f.well_known = "inbox";
  f.unread = unread;
  return f;
}

TEST(WindowTitle, ViewAddressAndInboxUnread) {
  FakeHost host;
  App app;
  app.host = &host;
  // With no mailboxes the address and the count drop out together with their separators.
  EXPECT_EQ(ui::mod::window_title_text(app), "All Inboxes - Tamsivane");
  // The primary mailbox's address even when a shared one comes first; the
  // unread count sums every mailbox's Inbox, and other folders don't count.
  app.mailboxes = {mailbox(2, "help@x.example", store::MailboxKind::Shared),
                   mailbox(1, "me@x.example", store::MailboxKind::Primary)};
  // Its 50 unread would make the total 53 if it were counted; the expected 3 is 2 + 1 from the two
  // inboxes.
  store::Folder archive;
  archive.unread = 50;
  app.folders[1] = {inbox(1, 2), archive};
  app.folders[2] = {inbox(2, 1)};
  EXPECT_EQ(ui::mod::window_title_text(app), "All Inboxes - me@x.example - Tamsivane (3)");
  app.active_kind = ui::mod::SurfaceKind::People;
  EXPECT_EQ(ui::mod::window_title_text(app), "People - me@x.example - Tamsivane (3)");
  app.active_kind = ui::mod::SurfaceKind::Tasks;
  // With no folders the sum is 0 and the bracketed count disappears. Erasing the second mailbox
  // removes the primary one, so the address falls back to the shared mailbox that is left.
  app.folders.clear();
  app.mailboxes.erase(app.mailboxes.begin() + 1);
  EXPECT_EQ(ui::mod::window_title_text(app), "To-Do List - help@x.example - Tamsivane");
}

// The title goes to the window on the first frame and again only when it
// changes.
TEST(FrameLogic, TitleIsSentOnlyWhenItChanges) {
  FakeHost host;
  App app;
  app.host = &host;
  EXPECT_TRUE(ui::mod::frame_logic(app));  // the first frame applies the theme
  // The result tells whether this frame applied a theme, so a second frame with nothing changed
  // gives false.
  EXPECT_FALSE(ui::mod::frame_logic(app));
  // A list title that is set takes the place of "All Inboxes".
  app.list_title = "Flagged";
  ui::mod::frame_logic(app);
  // Three frames ran but two titles arrived: the second frame had the same title and sent nothing.
  EXPECT_EQ(host.titles,
            (std::vector<std::string>{"All Inboxes - Tamsivane", "Flagged - Tamsivane"}));
}

TEST(FrameLogic, ThemeFollowsTheSettingElseTheSystemElseLight) {
  FakeHost host;
  App app;
  app.host = &host;
  // Neither the setting nor the host's dark flag has been touched here, so light is the last
  // fallback.
  ui::mod::frame_logic(app);
  EXPECT_FALSE(app.dark);
  EXPECT_EQ(app.palette, ui::theme::light_palette());
  host.dark = true;
  EXPECT_TRUE(ui::mod::frame_logic(app));
  EXPECT_EQ(app.palette, ui::theme::dark_palette());
  // The host still says dark, so this shows the setting winning over the system. The frame after
  // it returns false because the theme is already in place.
  app.prefs.theme = ui::mod::ThemeChoice::Light;
  EXPECT_TRUE(ui::mod::frame_logic(app));
  EXPECT_FALSE(app.dark);
  EXPECT_FALSE(ui::mod::frame_logic(app));
}

struct EngineFixture {
  FakeHost host;
  App app;
  util::Sender<engine::EngineEvent> events;
  int reloads = 0;
  EngineFixture() {
    app.host = &host;
    auto [tx, rx] = util::make_channel<engine::EngineEvent>();
    events = tx;
    // The receiving ends of both command channels are locals and end with the constructor, so
    // nothing here ever reads a command the app sends.
    auto [sync_tx, sync_rx] = util::make_channel<engine::SyncCommand>();
    auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
    app.engine.emplace(ui::mod::EngineLink{sync_tx, fast_tx, std::move(rx), {}});
    app.reload_message_list_hook = [this](App&) { ++reloads; };
    app.prefs.notifications = false;
  }
  // Queues the event; App doesn't change until the next frame_logic call takes it off the channel.
  void push(engine::EngineEvent::Variant v) { events.send(engine::EngineEvent{std::move(v)}); }
};

// Reloads of the list are at most one per 250 ms: exactly 250 ms after the
// last one is not enough, 1 ns more is.
TEST(FrameLogic, ListReloadsAreThrottled) {
  EngineFixture f;
  // Starts the throttle's 250 ms from a known moment.
  f.app.last_list_reload = f.host.clock;
  for (int i = 0; i < 10; ++i) f.push(engine::EngineEvent::MessagesChanged{});
  f.host.advance(250ms);
  ui::mod::frame_logic(f.app);
  EXPECT_EQ(f.reloads, 0);
  // The reload that was held back is remembered in list_dirty, so it isn't lost when no further
  // event comes. The 260 ms repaint asked for below brings a frame past the limit even if the user
  // does nothing.
  EXPECT_TRUE(f.app.list_dirty);
  ASSERT_FALSE(f.host.delayed_repaints.empty());
  EXPECT_EQ(f.host.delayed_repaints.back(), std::chrono::nanoseconds(260ms));
  f.host.advance(1ns);
  ui::mod::frame_logic(f.app);
  EXPECT_EQ(f.reloads, 1);
  ui::mod::frame_logic(f.app);
  EXPECT_EQ(f.reloads, 1);  // ten events, one reload
}

TEST(EngineEvents, StatusBusyToastsAndErrors) {
  // Toasts keep the order of the events. Of the nine pushed, Status, MailboxBusy and ScheduledSent
  // make no toast, which leaves six; the indexes below count those six, so adding an event in the
  // middle shifts them.
  EngineFixture f;
  f.push(engine::EngineEvent::Status{"Send/Receive..."});
  f.push(engine::EngineEvent::MailboxBusy{7, true});
  f.push(engine::EngineEvent::NewMessages{"Morgan", "Hello — again", "Ana", 1});
  f.push(engine::EngineEvent::Notice{true, "Folder exists"});
  f.push(engine::EngineEvent::OpFailed{"Couldn't move"});
  f.push(engine::EngineEvent::NewMessages{"Helpdesk", "x", "Bo", 3});
  f.push(engine::EngineEvent::RemindersDue{"Call back", "Bo", 1});
  f.push(engine::EngineEvent::RemindersDue{"", "", 2});
  f.push(engine::EngineEvent::ScheduledSent{"Quarterly"});
  ui::mod::frame_logic(f.app);
  EXPECT_EQ(f.app.status, "Scheduled message sent: Quarterly");  // the later status text wins
  EXPECT_EQ(f.app.syncing_mailboxes, (std::set<int64_t>{7}));
  ASSERT_EQ(f.app.toasts.size(), 6u);
  // With a count of 1 the toast quotes the subject; above 1 it gives the number instead. Reminders
  // follow the same pattern in the next two checks.
  EXPECT_EQ(f.app.toasts[3].text, "3 new messages in Helpdesk");
  EXPECT_EQ(f.app.toasts[4].text, "Reminder: Call back");
  EXPECT_EQ(f.app.toasts[5].text, "2 reminders are back in your inbox");
  EXPECT_EQ(f.app.toasts[0].text, "New mail in Morgan: Hello — again");
  EXPECT_EQ(f.app.toasts[0].kind, ui::mod::ToastKind::Info);
  EXPECT_EQ(f.app.toasts[1].kind, ui::mod::ToastKind::Error);
  EXPECT_EQ(f.app.toasts[2].text, "Couldn't move");
  // The first toast to go wakes the window.
  EXPECT_EQ(f.host.delayed_repaints.back(), std::chrono::nanoseconds(4s));
  // The mailbox's id leaves the set when it reports that it is no longer busy.
  f.push(engine::EngineEvent::MailboxBusy{7, false});
  ui::mod::frame_logic(f.app);
  EXPECT_TRUE(f.app.syncing_mailboxes.empty());
}

// A running sync draws a still mark and asks for no frames of its own; a
// toast wakes the window when its time is up, not before.
TEST(FrameLogic, ASyncAsksForNoFramesAndToastsWakeWhenTheyGo) {
  EngineFixture f;
  f.push(engine::EngineEvent::MailboxBusy{7, true});
  ui::mod::frame_logic(f.app);
  EXPECT_TRUE(f.host.delayed_repaints.empty());

  // This toast goes at 4 s and "Moved", pushed at 1.5 s, goes at 5.5 s. At 1.5 s the nearer end is
  // 2.5 s away, hence the first wake-up; at 4 s "Sent" is dropped and "Moved" has 1.5 s left,
  // hence the second.
  ui::mod::push_toast(f.app, "Sent");
  f.host.advance(1500ms);
  ui::mod::push_toast(f.app, "Moved");
  // Cleared so that the comparison below sees the requests of the next frame alone.
  f.host.delayed_repaints.clear();
  ui::mod::frame_logic(f.app);
  EXPECT_EQ(f.host.delayed_repaints, std::vector<std::chrono::nanoseconds>{2500ms});
  f.host.advance(2500ms);
  f.host.delayed_repaints.clear();
  ui::mod::frame_logic(f.app);
  ASSERT_EQ(f.app.toasts.size(), 1u);
  EXPECT_EQ(f.host.delayed_repaints, std::vector<std::chrono::nanoseconds>{1500ms});
}

TEST(Toasts, LifetimesByKind) {
  FakeHost host;
  App app;
  app.host = &host;
  ui::mod::push_toast(app, "info");
  ui::mod::push_error_toast(app, "error");
  ui::mod::push_toast(app, "undo");
  // Set after the push, as display_time is below, and still honoured: the lifetime is worked out
  // when toasts are dropped, not when they are pushed.
  app.toasts.back().undo = true;
  ui::mod::push_toast(app, "held");
  app.toasts.back().display_time = 10s;
  auto texts = [&app] {
    std::vector<std::string> out;
    for (const auto& t : app.toasts) out.push_back(t.text);
    return out;
  };
  const auto t0 = host.clock;
  struct Step {
    std::chrono::nanoseconds at;
    std::vector<std::string> left;
  };
  // A toast is gone at exactly its limit, not just after it: info is there at 4 s less 1 ns and
  // missing at 4 s. Undo lasts 7 s, an error 8 s, and an explicit display_time of 10 s overrides
  // the usual lifetime. Steps must run in rising time, because all share one app and a dropped
  // toast doesn't come back.
  const Step steps[] = {
      {4s - 1ns, {"info", "error", "undo", "held"}},
      {4s, {"error", "undo", "held"}},
      {7s, {"error", "held"}},
      {8s, {"held"}},
      {10s, {}},
  };
  for (const auto& s : steps) {
    ui::mod::drop_expired_toasts(app, t0 + s.at);
    EXPECT_EQ(texts(), s.left) << s.at.count();
  }
}

TEST(Toasts, IconByKindActionAndText) {
  struct Case {
    const char* text;
    ui::mod::ToastKind kind;
    bool action;
    unsigned icon;
  };
  using K = ui::mod::ToastKind;
  // The checks have an order of precedence: error first, then the presence of an action, then the
  // text. The first row meets all three conditions and still gets the error's icon.
  const Case cases[] = {
      {"Reminder: call", K::Error, true, 0xE193},  // an error wins over everything
      {"Sending", K::Info, true, 0xE4F2},          // a held send
      {"Reminder: call Bo", K::Info, false, 0xE03A},
      {"3 reminders are back in your inbox", K::Info, false, 0xE03A},
      {"Scheduled for 9:00", K::Info, false, 0xE087},
      {"Moved", K::Info, false, 0xE06C},
      {"Copied address", K::Info, false, 0xE219},
      {"Archived 3 messages", K::Info, false, 0xE06C},
  };
  for (const auto& c : cases) {
    ui::mod::Toast t;
    t.text = c.text;
    t.kind = c.kind;
    if (c.action) t.action = ui::mod::ToastAction{7};
    EXPECT_EQ(ui::mod::toast_icon(t), c.icon) << c.text;
  }
  EXPECT_EQ(ui::shell::drag_ghost_text(1), "Move 1 item");
  EXPECT_EQ(ui::shell::drag_ghost_text(2), "Move 2 items");
}

TEST(ControlRequests, RaiseReachesTheHost) {
  FakeHost host;
  App app;
  app.host = &host;
  // One frame handles both requests and empties the queue. No folders are loaded, so "f" can't be
  // found.
  app.control_rx.push_back(mcp::control::Raise{});
  app.control_rx.push_back(mcp::control::ShowFolder{"f"});
  ui::mod::frame_logic(app);
  // A folder that isn't there still brings the window forward.
  EXPECT_EQ(host.commands, (std::vector<std::string>{"raise", "raise"}));
  EXPECT_TRUE(app.control_rx.empty());
}

// Start-up on an empty data folder seeds the demo and reports how long the
// cache took to open.
TEST(CreateApp, StartsOnTheDemoAccount) {
  // The app's workers may still be closing the cache when it has gone.
  const util::TempDir dir("tv-app");
  FakeHost host;
  ui::mod::StartOptions options;
  options.data_dir = dir.path();
  options.started = std::chrono::steady_clock::now();
  // Without the engine no messages arrive, so the title checked at the end has no unread count.
  options.start_engine = false;
  auto app = ui::mod::create_app(options, host);
  ASSERT_TRUE(app.ok()) << app.error().full();
  // The first star opens the result, which is why success is asserted before it; the second
  // follows the owning pointer inside.
  App& a = **app;
  // Finding the text at position 0 makes this a prefix test. The time between prefix and suffix
  // varies from run to run, so it isn't compared.
  EXPECT_EQ(a.status.rfind("Ready \xe2\x80\x93 opened cache in ", 0), 0u) << a.status;
  EXPECT_EQ(a.status.substr(a.status.size() - 3), " ms");
  EXPECT_EQ(ui::mod::account_kinds_text(a), "Demo (offline)");
  ASSERT_FALSE(a.mailboxes.empty());
  EXPECT_GT(a.cache_size, 0);
  // Measured again a minute and ten seconds on.
  EXPECT_EQ(a.cache_size_at, host.clock + 60s);
  // The messages arrive with the engine's first pass, not started here.
  EXPECT_EQ(ui::mod::window_title_text(a),
            "All Inboxes - " + a.mailboxes.front().address + " - Tamsivane");
  // Ends the app while the host and the folder still exist. The reference a must not be used after
  // this.
  app->reset();
}

// The cache file is measured again once more than 10 s have passed since the
// last measure, not at every frame.
TEST(FrameLogic, CacheSizeIsMeasuredAgainAfterTenSeconds) {
  const util::TempDir dir("tv-cache-size");
  const std::string cache = dir.file("cache-demo.db");
  // Appends, so sizes add up over calls. The stream is a temporary that closes at the end of the
  // statement, so the bytes are in the file before the next frame measures it.
  auto grow = [](const std::string& path, size_t n) {
    std::ofstream(path, std::ios::app) << std::string(n, 'x');
  };
  grow(cache, 100);
  FakeHost host;
  App app;
  app.host = &host;
  app.cache_path = cache;
  // Makes now the last measure, so at exactly 10 s the size still stands at 0 and 1 ns later it
  // becomes 100.
  app.cache_size_at = host.clock;
  ui::mod::frame_logic(app);
  EXPECT_EQ(app.cache_size, 0);
  host.advance(10s);
  ui::mod::frame_logic(app);
  EXPECT_EQ(app.cache_size, 0);
  host.advance(1ns);
  ui::mod::frame_logic(app);
  EXPECT_EQ(app.cache_size, 100);
  // The log counts with the file.
  grow(cache, 50);
  grow(cache + "-wal", 25);
  host.advance(10s);
  ui::mod::frame_logic(app);
  EXPECT_EQ(app.cache_size, 100);
  host.advance(1ns);
  ui::mod::frame_logic(app);
  // 100 + 50 in the cache file and 25 in the "-wal" file beside it.
  EXPECT_EQ(app.cache_size, 175);
}

TEST(StartSwitches, RibbonTabTakesASmallNumber) {
  struct Case {
    const char* text;
    int tab;
  };
  // Tabs 1 to 4 are accepted and the rest give 0. One leading plus and any leading zeros are fine,
  // even at twenty digits, but spaces, trailing letters and a second plus are not. The large
  // numbers guard against wrapping or overflowing into the valid range.
  const Case cases[] = {
      {"1", 1},
      {"4", 4},
      {"0", 0},
      {"5", 0},
      {"-1", 0},
      {"+3", 3},
      {"003", 3},
      {"", 0},
      {"+", 0},
      {"3 ", 0},
      {" 3", 0},
      {"3a", 0},
      {"255", 0},
      {"256", 0},
      {"++3", 0},
      {"00000000000000000002", 2},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::mod::ribbon_tab_from_text(c.text), c.tab) << c.text;
}

// The team window opens on the file's conversation as if the service had
// listed it just now, so it asks nothing for a minute.
TEST(StartSwitches, TeamDemoFillsTheTeamWindow) {
  const util::TempDir dir("tv-team-demo");
  struct Case {
    const char* what;
    const char* text;   // nullptr: no file
    std::string share;  // empty: nothing changes
  };
  // A missing id and an id that isn't text both fall back to "qa". Text that doesn't parse is
  // treated like a file that isn't there.
  const Case cases[] = {
      {"with an id", R"({"id":"s7","subject":"Renewal","body":[]})", "s7"},
      {"without one", R"({"subject":"Renewal"})", "qa"},
      {"an id that isn't text", R"({"id":7,"subject":"Renewal"})", "qa"},
      {"not JSON", "{\"id\":", ""},
      {"no file", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is named after the case, so in the "no file" case the path leads to nothing.
    const std::string path = dir.file(std::string(c.what) + ".json");
    if (c.text) std::ofstream(path) << c.text;
    FakeHost host;
    App app;
    app.host = &host;
    ui::mod::show_team_demo(app, path);
    const auto& t = app.team;
    // On failure the team state must stay wholly untouched, not half filled, so the fields set on
    // success are checked for their empty state.
    if (c.share.empty()) {
      EXPECT_FALSE(t.conversations_open);
      EXPECT_FALSE(t.selected_share);
      EXPECT_FALSE(t.last_list_refresh);
      EXPECT_TRUE(t.shares.empty());
      continue;
    }
    EXPECT_TRUE(t.conversations_open);
    EXPECT_EQ(t.selected_share, c.share);
    // Stamping the list with the current time is what makes it count as fresh.
    EXPECT_EQ(t.last_list_refresh, host.clock);
    const auto doc = util::json::parse(c.text);
    ASSERT_TRUE(doc.ok());
    ASSERT_TRUE(t.share_list.is_loaded());
    // find gives a pointer that may be null, so it is tested before its kind is read.
    const auto* team = t.share_list.value.find("team");
    ASSERT_TRUE(team && team->kind == util::json::Kind::String);
    EXPECT_FALSE(team->text.empty());
    const auto* shares = t.share_list.value.find("shares");
    ASSERT_TRUE(shares && shares->kind == util::json::Kind::Array);
    ASSERT_EQ(shares->items.size(), 1u);
    // The file's document is stored twice, as the single entry of the list and as the opened share
    // under its id. Both must equal the whole document, including for rows where the id was
    // missing or not text, so the fallback "qa" isn't written into it.
    EXPECT_TRUE(util::json::same_value(shares->items[0], *doc));
    ASSERT_EQ(t.shares.count(c.share), 1u);
    ASSERT_TRUE(t.shares.at(c.share).is_loaded());
    EXPECT_TRUE(util::json::same_value(t.shares.at(c.share).value, *doc));
  }
}

// Every icon the window draws exists, at that code point, in the font's own
// list.
TEST(Icons, CodePointsMatchTheFontPackage) {
  std::ifstream in(LUCIDE_CODEPOINTS);
  ASSERT_TRUE(in) << LUCIDE_CODEPOINTS;
  // Malformed JSON throws here and fails the test.
  const auto table = nlohmann::json::parse(in);
  for (const auto& icon : ui::theme::icon::kAll) {
    // This has to come before the lookup below: the table is const, and indexing a const object
    // with a key it lacks is undefined in this library.
    ASSERT_TRUE(table.contains(icon.name)) << icon.name;
    EXPECT_EQ(table[icon.name].get<unsigned>(), icon.code) << icon.name;
  }
}

}  // namespace
