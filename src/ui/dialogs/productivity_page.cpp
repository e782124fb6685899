/*
 * Draws the Productivity page from top to bottom as a run of sections, each reading its settings
 * afresh and writing back only on a change. The page works out once per frame whether the
 * assistant is usable, which engine its hints name and which team service address they show, then
 * hands these to the sections. Sync and Team need a work account and shrink to a hint without one.
 * Work beyond settings goes through wake-ups, requests and hooks on the App. The small parsing and
 * state functions after the sections take plain values and touch neither the App nor the toolkit.
 */
#include "ui/dialogs/productivity_page.hpp"

#include <imgui.h>

#include <array>
#include <cctype>
#include <charconv>
#include <set>

#include "ai_engines/engines.hpp"
#include "model/split.hpp"
#include "settings/lists.hpp"
#include "signatures/signatures.hpp"
#include "store/settings_table.hpp"
#include "store/store.hpp"
#include "team/team.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/mod/actions.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/json.hpp"
#include "when/when.hpp"

namespace ui::dialogs {

namespace {

// The seconds are what gets stored and the labels are what gets shown. A stored value must equal
// an entry exactly to be marked as chosen.
constexpr std::array<FollowupChoice, 5> kChoices = {{
    {0, "Off"},
    {86400, "1 day"},
    {172800, "2 days"},
    {259200, "3 days"},
    {604800, "1 week"},
}};
constexpr const char* kNeedsAssistant = "Needs the assistant (Settings \xe2\x96\xb8 Assistant).";

// Without a store every key reads as missing, so callers fall back to their defaults.
std::optional<std::string> get(const mod::App& app, std::string_view key) {
  if (!app.store) return std::nullopt;
  return store::get_setting(*app.store, key);
}

// Does nothing without a store, and a failed write is dropped; the next frame then shows the old
// value again.
void put(const mod::App& app, std::string_view key, std::string_view value) {
  if (app.store) (void)store::set_setting(*app.store, key, value);
}

// The organisation domains of the loaded mailboxes, public providers left out.
std::string organisation_domains(const mod::App& app) {
  std::set<std::string> seen;
  std::string out;
  for (const auto& mb : app.mailboxes) {
    // The last @ is the one that starts the domain; an address without any is skipped.
    const auto at = mb.address.rfind('@');
    if (at == std::string::npos) continue;
    std::string domain = mb.address.substr(at + 1);
    // Lower-casing comes before the duplicate check, so Example.org and example.org count as one
    // domain.
    for (char& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!model::is_company_domain(domain) || !seen.insert(domain).second) continue;
    if (!out.empty()) out += ", ";
    out += domain;
  }
  return out;
}

// Replaces the first {} only, and returns a pattern without one unchanged.
std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

void split_inbox_section(const theme::Palette& p, mod::App& app) {
  settings_heading("Split Inbox");
  // A missing key counts as on, matching the default given to the toggle below.
  const bool before = get(app, "split_inbox") != "0";
  if (setting_toggle(app, "split_inbox", true, "Show the Inbox in splits")) {
    const std::string domains = organisation_domains(app);
    // With no organisation domain the Team part is left out, and the sentence starts its list at
    // VIP.
    const std::string team = domains.empty() ? "" : "Team (mail from " + domains + "), ";
    settings_hint(
        p,
        fill("Chips above the Inbox: {}VIP (the VIP tag), one per auto label, and Other.", team));
  }
  // The setting is read again rather than taken from the toggle, so the message list is marked for
  // rebuilding only when the stored state really changed.
  if ((get(app, "split_inbox") != "0") != before) app.list_dirty = true;
}

void followup_section(const theme::Palette& p, mod::App& app) {
  settings_heading("Remind me if nobody replies");
  const auto stored = get(app, "followup_default");
  // A missing key reads as 0, which is the Off entry.
  const int64_t value = read_seconds(stored.value_or(""));
  // Starting from the stored value means a delay off the list, shown as Custom, stays untouched
  // until another entry is picked.
  int64_t chosen = value;
  widgets::text("For new messages:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140);
  if (ImGui::BeginCombo("##fu-default", followup_label(value))) {
    for (const auto& c : kChoices)
      if (ImGui::Selectable(c.label, c.seconds == value)) chosen = c.seconds;
    ImGui::EndCombo();
  }
  if (chosen != value) put(app, "followup_default", std::to_string(chosen));
  settings_hint(p,
                "Change it per message with the bell next to Send. If nobody but you answers by "
                "then, the message comes back to your Inbox.");
}

void auto_drafts_section(const theme::Palette& p, mod::App& app, bool usable, const char* engine) {
  settings_heading("Auto Drafts");
  // Everything below dereferences the store, so this return has to come first.
  if (!usable || !app.store) {
    settings_hint(p, kNeedsAssistant);
    return;
  }
  store::StoreSettings table(*app.store);
  // With no configuration to load, the default one is shown, and it is saved only after a click.
  settings::AutoDraftConfig config = settings::load_auto_drafts(table).value_or({});
  bool enabled = config.enabled;
  if (widgets::check_box("Draft replies for new Inbox mail that needs one", enabled)) {
    config.enabled = enabled;
    // The start time is set only the first time the box is ticked. Turning the feature off and on
    // again keeps the earlier time, since it is then no longer 0.
    if (enabled && config.since == 0)
      config.since = app.host ? app.host->wall_now() : store::unix_now();
    (void)settings::save_auto_drafts(table, config);
    // The drafts pass runs on the auto-label worker's cycle.
    if (app.engine) (void)app.engine->autolabel.send(util::Wake{});
  }
  settings_hint(p,
                fill("Sends each new message's thread, and the first lines of a few of your sent "
                     "messages (to match your style), to {}. Drafts wait in the message for you "
                     "to review; nothing is sent. Also writes a nudge when a 'remind me' comes "
                     "back.",
                     engine));
  // The host's clock is used when there is one, both here and for the start time above, so ages
  // are measured on the same clock.
  const int64_t now = app.host ? app.host->wall_now() : store::unix_now();
  const auto error = read_status(get(app, "auto_drafts_error"));
  // The box's value after this frame's click is passed in, so unticking it hides the error at
  // once.
  if (draft_error_shown(error, enabled, now))
    widgets::text("Last try failed: " + error->text + ". It retries on its own.", p.red);
}

// When the assistant is unusable the toggle is not drawn, and its stored value is left as it was.
void instant_reply_section(const theme::Palette& p, mod::App& app, bool usable,
                           const char* engine) {
  settings_heading("Instant Reply");
  if (!usable) {
    settings_hint(p, kNeedsAssistant);
    return;
  }
  setting_toggle(app, "instant_replies", false,
                 "Suggest three short replies when I open a message");
  settings_hint(
      p, fill("Sends the open thread to {}. Pick a suggestion to start a reply with it.", engine));
}

void ask_section(const theme::Palette& p, mod::App& app, bool usable) {
  settings_heading("Ask AI");
  settings_hint(p, "Ask a question about your mail with Ctrl+J or Ctrl+K \xe2\x96\xb8 Ask AI.");
  // The hint naming the shortcuts shows either way; only the button depends on the assistant.
  if (!usable) return;
  ImGui::SameLine();
  if (settings_section("Open", p.accent)) {
    // Settings is closed before the Ask window is requested, so the two are not both asked for.
    app.settings_open = false;
    mod::open_ask_window(app);
  }
}

// The window runs on a Microsoft 365 account: its sign-in is how the team
// service matches the user's computers and finds the team. The demo has none.
bool has_work_account(const mod::App& app) { return app.graph != nullptr; }

// A text member of a service answer; missing or of another type reads empty.
std::string text_member(const util::json::Value& v, std::string_view name) {
  const util::json::Value* m = v.find(name);
  return m && m->kind == util::json::Kind::String ? m->text : std::string();
}

void sync_section(const theme::Palette& p, mod::App& app, const std::string& service) {
  settings_heading("Sync between computers");
  if (!has_work_account(app)) {
    settings_hint(
        p,
        "Needs a Microsoft 365 work account (Settings \xe2\x96\xb8 Connection): that sign-in "
        "is how your computers are matched.");
    return;
  }
  // Read before the toggle is drawn, so that a click from off to on can be told apart from sync
  // that was on already. A missing key counts as on.
  const bool was_off = get(app, "settings_sync") == "0";
  const bool on = setting_toggle(app, "settings_sync", true,
                                 "Keep my rules, tags, smart folders, auto labels and saved views "
                                 "the same on all my computers");
  // The worker drops wake-ups while sync is off; catch up at once.
  if (was_off && on) mod::request_settings_sync(app);
  settings_hint(p, fill("Stored for your account on the Tamsivane team service ({}). Rule "
                        "conditions can include addresses and subjects you typed. Mail itself is "
                        "never stored there.",
                        service));
  if (!on) return;
  const auto status = read_status(get(app, "sync_status"));
  // The last two forms arise only from a status that has a value, which is why their cases may
  // dereference it.
  switch (sync_form(status)) {
    case SyncForm::NotYet:
      widgets::text("Not synced yet.", p.text_faint);
      break;
    case SyncForm::InSync: {
      const int64_t now = app.host ? app.host->wall_now() : store::unix_now();
      widgets::text(std::string(theme::icon::kCheck) + " In sync \xc2\xb7 checked " +
                        when::relative_label(status->at, now),
                    p.green);
      break;
    }
    case SyncForm::Failed:
      widgets::text("Couldn't sync: " + status->text + ". It retries on its own.", p.red);
      break;
  }
  ImGui::SameLine();
  if (settings_section("Sync now", p.accent_text)) mod::request_settings_sync(app);
}

// The connection row follows the window's team check: not asked yet (or on
// its way), failed, or answered.
void connection_row(const theme::Palette& p, mod::App& app) {
  // Shows the state kept in the App and asks for a check only on a click. The click is noted in a
  // flag and the hook runs after the switch, once the row has finished reading the slot it refers
  // to.
  const team_ui::TeamSlot& me = app.team.me;
  bool check = false;
  switch (me.kind) {
    case team_ui::TeamSlot::Kind::Loading:
      check = settings_section("Check the connection", p.accent_text);
      break;
    case team_ui::TeamSlot::Kind::Failed:
      widgets::text(me.error, p.red);
      ImGui::SameLine();
      check = settings_section("Try again", p.accent_text);
      break;
    case team_ui::TeamSlot::Kind::Loaded:
      widgets::text(std::string(theme::icon::kCheck) + " Connected as " +
                        text_member(me.value, "email") + " (team " + text_member(me.value, "team") +
                        ")",
                    p.green);
      break;
  }
  // The hook may be unset, in which case a click does nothing.
  if (check && app.check_me_hook) app.check_me_hook(app);
}

void team_section(const theme::Palette& p, mod::App& app, const std::string& service) {
  settings_heading("Team");
  if (!has_work_account(app)) {
    settings_hint(p,
                  "Read statuses and shared conversations need a Microsoft 365 work account "
                  "(Settings \xe2\x96\xb8 Connection).");
    return;
  }
  settings_hint(p, "Your team is everyone at " + organisation_domains(app) +
                       " who uses Tamsivane, picked automatically from your Microsoft 365 "
                       "sign-in. The team service runs at " +
                       service + ".");
  connection_row(p, app);
  ImGui::Dummy(ImVec2(0, 4));
  // Off until the user turns it on, unlike sync above, which defaults to on.
  setting_toggle(app, "read_statuses", false, "Read statuses: see when mail I send is opened");
  settings_hint(p,
                "Adds an invisible picture to each message you send; an open is that picture "
                "loading. It can't tell which recipient opened it, mail apps that block pictures "
                "never report, and some (Apple Mail, Gmail) load them on their own. Teammates "
                "copied on the message can see its status too.");
  if (settings_section("Recent opens", p.accent_text)) {
    app.settings_open = false;
    if (app.recent_opens_hook) app.recent_opens_hook(app);
  }
  ImGui::SameLine();
  if (settings_section("Team conversations", p.accent_text)) {
    app.settings_open = false;
    if (app.team_hook) app.team_hook(app);
  }
  settings_hint(p,
                "Share a conversation with \xe2\x8b\xaf \xe2\x96\xb8 Share with team in the "
                "reading pane; teammates can read it and comment.");
}


}  // namespace

// The view is over a constant table that lasts as long as the program, so callers may keep it.
std::span<const FollowupChoice> followup_choices() { return kChoices; }

// Matches exactly: 86400 gives "1 day", while 90000 gives "Custom".
const char* followup_label(int64_t seconds) {
  for (const auto& c : kChoices)
    if (c.seconds == seconds) return c.label;
  return "Custom";
}

int64_t read_seconds(std::string_view text) {
  // std::from_chars accepts a minus sign but not a plus, so a leading plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text has to be consumed. "+60" gives 60, while "60s", " 60", an empty text and a
  // number too large for 64 bits all give 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return v;
}

// Splits at the first separator, so any later one stays in the text. A time that isn't a number
// becomes 0, but the text is still returned.
std::optional<StatusValue> read_status(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto sep = value->find('\x1f');
  if (sep == std::string::npos) return std::nullopt;
  return StatusValue{read_seconds(std::string_view(*value).substr(0, sep)), value->substr(sep + 1)};
}

bool draft_error_shown(const std::optional<StatusValue>& error, bool enabled, int64_t now) {
  // An error from 1,799 seconds ago still shows, and one from 1,800 seconds ago doesn't. A time of
  // 0 from an unreadable stamp therefore counts as long past.
  return error && enabled && now - error->at < 1800;
}

SyncForm sync_form(const std::optional<StatusValue>& status) {
  if (!status) return SyncForm::NotYet;
  // Only the exact text "ok" means success; any other text, even an empty one, is treated as the
  // failure to show.
  return status->text == "ok" ? SyncForm::InSync : SyncForm::Failed;
}

bool assistant_usable(bool policy_disables, const std::optional<std::string>& ai_enabled) {
  // An empty optional differs from "0", so a missing key leaves the assistant usable. The policy
  // wins over whatever is stored.
  return !policy_disables && ai_enabled != "0";
}

void show_productivity_page(const theme::Palette& p, mod::App& app) {
  // Position 0 wraps text at the window's edge, for the long hints below. The matching pop at the
  // end keeps it from reaching later drawing.
  ImGui::PushTextWrapPos(0);
  settings_hint(p,
                "Tools that keep your Inbox moving. Everything that uses AI goes to the engine "
                "chosen in Settings \xe2\x96\xb8 Assistant and is off until you turn it on.");
  split_inbox_section(p, app);
  followup_section(p, app);
  // Worked out once and shared, so the AI sections agree with each other within a frame.
  const bool usable = assistant_usable(signatures::policy_disables_ai(), get(app, "ai_enabled"));
  const char* engine = engine_description(ai_engines::engine_in_use(get(app, "ai_engine")));
  auto_drafts_section(p, app, usable, engine);
  instant_reply_section(p, app, usable, engine);
  ask_section(p, app, usable);
  const std::string service = app.store ? team::base_url(*app.store) : team::base_url_from("");
  sync_section(p, app, service);
  team_section(p, app, service);
  ImGui::PopTextWrapPos();
}

void show_productivity_tab(mod::App& app) {
  // A copy, so the page keeps one set of colours even if something it calls changes the App's
  // palette.
  const theme::Palette palette = app.palette;
  show_productivity_page(palette, app);
}

}  // namespace ui::dialogs
