// The team windows over the main window and the reading pane's team lines.
// Each control only records what it asks for; show_team_window carries the
// frame's one action out after the Team conversations window is drawn.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "graph/json_read.hpp"
#include "store/store.hpp"
#include "team/team.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/team_share.hpp"
#include "ui/mod/mailbox_domains.hpp"
#include "ui/richview/body.hpp"
#include "ui/richview/view.hpp"
#include "ui/shell/shell.hpp"
#include "ui/team_jobs/jobs.hpp"
#include "ui/team_ui/ago.hpp"
#include "ui/team_view/team_view.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::team_ui {

namespace {

using reading::Family;
using util::json::Value;
using Kind = widgets::DrawnItem::Kind;

constexpr const char* kDot = " \xc2\xb7 ";
constexpr const char* kTeamGlyph = "\xee\x86\xa4";   // U+E1A4
constexpr const char* kOpensGlyph = "\xee\x82\xba";  // U+E0BA
constexpr float kSmall = 11.5f;
// Used for two separate timers: the refresh of the Team conversations window and the age of each
// read-status answer. Both compare with >, so exactly 60 seconds is not yet due.
constexpr auto kRefresh = std::chrono::seconds(60);

// The colours the team panels use, by role.
struct Colours {
  // Every field has the same type, so the compiler won't notice a wrong order: colours() fills
  // them by position and must be changed together with this line.
  theme::Color muted, faint, accent, error, success, card;
};
Colours colours(const theme::Palette& p) {
  return {p.text_muted, p.text_faint, p.accent_text, p.red, p.green, p.tint};
}

// A label in a family and size; noted for tests with its hover text, which
// shows while the pointer is over it. True when clicked.
bool label(const std::string& text, Family family, float size, std::optional<theme::Color> colour,
           const std::string& hover = {}, bool wrap = false) {
  // Text that other widgets draw, such as window titles and list rows, doesn't pass through here,
  // so their callers call note_text themselves.
  richview::note_text(text);
  {
    richview::SizedFont font(family, size);
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(*colour));
    if (wrap) ImGui::PushTextWrapPos(0);
    // Drawn unformatted, so a percent sign in a subject or comment is plain text. The pushes above
    // and the pops below depend on the same conditions and have to stay paired.
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    if (wrap) ImGui::PopTextWrapPos();
    if (colour) ImGui::PopStyleColor();
  }
  widgets::note_last_item(Kind::Text, text, hover);
  widgets::hover_text(hover);
  // Asks about ImGui's last item, so no other item may be submitted between the text and this
  // call. It is true on the mouse press, not on release.
  return ImGui::IsItemClicked();
}

void spinner(const Colours& c) {
  widgets::spinner(14, c.muted);
  widgets::note_last_item(Kind::Text, "spinner");
}

std::string trimmed(std::string_view s) { return std::string(util::trim_white_space(s)); }

// Null when the member is absent or not a string. The pointer leads into `v`, so it is good only
// while that value lives unchanged.
const std::string* text_member(const Value& v, std::string_view name) {
  const Value* m = graph::json_member(v, name);
  return m && m->kind == util::json::Kind::String ? &m->text : nullptr;
}

// Steady time, for measuring how long ago something was fetched. The "at" and "updated" times in
// the answers are compared with wall_of instead; the two clocks can't be mixed. A host, when there
// is one, supplies both.
Instant now_of(mod::App& app) {
  return app.host ? app.host->now() : std::chrono::steady_clock::now();
}
int64_t wall_of(mod::App& app) { return app.host ? app.host->wall_now() : store::unix_now(); }

float app_height() { return ImGui::GetMainViewport()->WorkSize.y; }
// A scroll area's height under the window's: less 104, at least 120, then
// less 40, at least 80, at most `cap`.
float list_height(float cap) {
  // With a cap of 460, a window 900 high gives 756 and so 460; one 500 high gives 356; one 200
  // high gives 96, raised to 120, and so 80.
  return std::min(std::max(std::max(app_height() - 104, 120.0f) - 40, 80.0f), cap);
}

// Addresses come back as stored. read_status ignores case itself, while conversations_window
// lowers them first.
std::vector<std::string> own_addresses(const mod::App& app) {
  std::vector<std::string> out;
  for (const auto& mb : app.mailboxes) out.push_back(mb.address);
  return out;
}

// What a control asked for: "view", "comment" or "unshare", with the share it applies to.
// conversations_window compares these strings, so a new kind needs a branch there too.
struct TeamAction {
  std::string kind, share_id;
};

void share_form_window(mod::App& app) {
  TeamPanels& t = app.team;
  if (!t.share_form) return;
  const Colours c = colours(app.palette);
  std::string domains;
  if (app.store)
    for (const auto& d : mod::mailbox_addresses(*app.store))
      domains += (domains.empty() ? "" : ", ") + d;
  bool open = true, share = false;
  if (dialogs::modal_window("Share with your team###team-share", &open, 440, 0,
                            ImGuiWindowFlags_NoResize))
    dialogs::team_share_body(t.share_form->message.subject, domains, c.muted, t.share_form->note,
                             share);
  // Called whether or not the window's contents were drawn, as ImGui pairs each Begin with an End.
  ImGui::End();
  if (share) {
    // The form is moved out before the reset, because its message and note must outlive the
    // panel's copy for the call that follows. Sharing takes precedence over closing when both
    // happen in one frame.
    ShareForm form = std::move(*t.share_form);
    t.share_form.reset();
    start_share_conversation(app, form.message, form.note);
  } else if (!open) {
    t.share_form.reset();
  }
}

void recent_opens_window(mod::App& app) {
  TeamPanels& t = app.team;
  if (!t.recent_opens_open) return;
  const Colours c = colours(app.palette);
  const std::string title = std::string(kOpensGlyph) + "  Recent opens###team-recent";
  richview::note_text(title);
  bool open = true;
  ImFont* medium = richview::font_for(Family::Medium, 14);
  // The font is pushed only around the opening of the window, so it applies to the title; the
  // contents choose their own through label.
  ImGui::PushFont(medium);
  const bool shown = dialogs::modal_window(title.c_str(), &open, 520, 0);
  ImGui::PopFont();
  if (shown) {
    const TeamSlot& slot = t.recent_opens;
    if (slot.kind == TeamSlot::Kind::Failed) {
      label(slot.error, Family::Proportional, 13, c.error, {}, true);
    } else if (slot.kind == TeamSlot::Kind::Loading) {
      spinner(c);
    } else {
      const auto& opens = graph::json_items(slot.value, "opens");
      // With no opens the hint is drawn and the scroll area below it is still begun and ended,
      // just empty.
      if (opens.empty())
        label(
            "No opens in the last two weeks. Turn on read statuses in Settings \xe2\x96\xb8 "
            "Productivity.",
            Family::Proportional, 13, c.muted, {}, true);
      ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
      ImGui::BeginChild("team-recent-list", ImVec2(0, list_height(420)), false);
      const int64_t now = wall_of(app);
      for (const auto& o : opens) {
        std::string recipients;
        // Recipients that aren't strings are skipped, and the comma is added only once something
        // precedes it.
        for (const auto& r : graph::json_items(o, "recipients"))
          if (r.kind == util::json::Kind::String)
            recipients += (recipients.empty() ? "" : ", ") + r.text;
        label(ago_text(graph::json_int(o, "at").value_or(0), now), Family::Proportional, kSmall,
              c.muted);
        label(graph::json_str(o, "subject"), Family::Medium, 12.5f, std::nullopt);
        label(recipients + kDot + graph::json_str(o, "device"), Family::Proportional, kSmall,
              c.faint);
        ImGui::Dummy(ImVec2(0, 4));
      }
      ImGui::EndChild();
      ImGui::PopStyleColor();
    }
  }
  ImGui::End();
  // The flag is only ever cleared here; setting it is left to whoever opens the window.
  if (!open) t.recent_opens_open = false;
}

void share_list_pane(mod::App& app, const Colours& c, std::optional<TeamAction>& action) {
  const TeamPanels& t = app.team;
  const TeamSlot& slot = t.share_list;
  if (slot.kind == TeamSlot::Kind::Failed) {
    label(slot.error, Family::Proportional, kSmall, c.error, {}, true);
    // Both early returns come before BeginChild, so no child window is left open.
    return;
  }
  if (slot.kind == TeamSlot::Kind::Loading) {
    spinner(c);
    return;
  }
  label("Shared at " + graph::json_str(slot.value, "team"), Family::Proportional, kSmall, c.muted);
  const auto& shares = graph::json_items(slot.value, "shares");
  if (shares.empty())
    label("Nothing shared yet. Use \xe2\x8b\xaf \xe2\x96\xb8 Share with team on a message.",
          Family::Proportional, kSmall, c.faint, {}, true);
  ImGui::BeginChild("team-list", ImVec2(0, list_height(460)), false);
  const int64_t now = wall_of(app);
  for (size_t i = 0; i < shares.size(); ++i) {
    const std::string id = graph::json_str(shares[i], "id");
    const std::string row = share_row_text(shares[i], now);
    richview::note_text(row);
    // Two shares can have the same row text, and ImGui derives a widget's ID from its label; the
    // index keeps them apart.
    ImGui::PushID(static_cast<int>(i));
    const bool selected = t.selected_share && *t.selected_share == id;
    // Clicking the row already selected records "view" as well, which loads that conversation
    // again.
    if (widgets::selectable(row, selected)) action = TeamAction{"view", id};
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void conversation_pane(mod::App& app, const Colours& c, const std::vector<std::string>& own_lower,
                       std::optional<TeamAction>& action) {
  TeamPanels& t = app.team;
  if (!t.selected_share) {
    label("Pick a conversation.", Family::Proportional, 13, c.faint);
    return;
  }
  const std::string id = *t.selected_share;
  auto entry = t.shares.find(id);
  if (entry == t.shares.end() || !entry->second.is_loaded()) {
    spinner(c);
    return;
  }
  // A reference into the shares map. This function starts no request and leaves the map alone; its
  // buttons only fill `action`, which is carried out once drawing is over.
  const Value& share = entry->second.value;
  const int64_t now = wall_of(app);

  // Header row; "Stop sharing" only for the owner, compared as sent.
  label(graph::json_str(share, "subject"), Family::Bold, 15, std::nullopt);
  const std::string owner = graph::json_str(share, "owner");
  if (std::find(own_lower.begin(), own_lower.end(), owner) != own_lower.end()) {
    // The button's expected width is its text plus the padding on both sides. With a content edge
    // at 680, text 80 wide and padding of 8, it starts at 680 - 96 = 584. An offset of 0 makes
    // SameLine continue right after the subject.
    const float w = ImGui::CalcTextSize("Stop sharing").x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - w, 0.0f));
    if (widgets::button("Stop sharing", {})) action = TeamAction{"unshare", id};
  }
  label("Shared by " + graph::json_str(share, "owner_name") + kDot +
            ago_text(graph::json_int(share, "at").value_or(0), now),
        Family::Proportional, kSmall, c.muted);
  if (const std::string* note = text_member(share, "note"); note && !note->empty())
    label(*note, Family::Proportional, 13, std::nullopt, {}, true);

  // Keeps 36 below the scroll area for the comment row: 500 available gives 464. The minimum of
  // 160 wins in a low window, where the row is then pushed further down.
  const float height = std::max(ImGui::GetContentRegionAvail().y - 36, 160.0f);
  ImGui::BeginChild("team-conv", ImVec2(0, height), false);
  const auto& body = graph::json_items(share, "body");
  for (size_t i = 0; i < body.size(); ++i) {
    const Value& m = body[i];
    ImGui::PushID(static_cast<int>(i));
    {
      richview::Frame frame(richview::available_width(), richview::Margins{8, 8, 6, 6}, c.card, 6);
      // Contents are laid out to the card's inner width, so they wrap inside its margins; the card
      // is ended only after they have been drawn.
      richview::WidthScope width(frame.inner_width());
      label(graph::json_str(m, "from") + kDot + graph::json_str(m, "date"), Family::Proportional,
            kSmall, c.muted);
      const std::string html = graph::json_str(m, "html");
      // share_message_json sends an empty "html" when a body was too large or not HTML, so the
      // plain text is the normal fallback here.
      if (!util::trim_white_space(html).empty())
        richview::show_html(app, html, false);
      else
        label(trimmed(graph::json_str(m, "text")), Family::Proportional, 13, std::nullopt, {},
              true);
      frame.end();
    }
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PopID();
  }
  ImGui::Dummy(ImVec2(0, 6));
  label("Comments", Family::Medium, 12.5f, std::nullopt);
  const auto& comments = graph::json_items(share, "comments");
  for (size_t i = 0; i < comments.size(); ++i) {
    // Continues the numbering after the messages, which share this child window: with 3 messages
    // using IDs 0 to 2, comments start at 3.
    ImGui::PushID(static_cast<int>(i + body.size()));
    label(graph::json_str(comments[i], "author_name"), Family::Medium, 12.5f, std::nullopt);
    ImGui::SameLine();
    label(ago_text(graph::json_int(comments[i], "at").value_or(0), now), Family::Proportional,
          kSmall, c.faint);
    label(graph::json_str(comments[i], "text"), Family::Proportional, 13, std::nullopt, {}, true);
    ImGui::PopID();
  }
  ImGui::EndChild();

  // The comment row: Send, or Enter in the field (which doesn't wait for an
  // earlier comment to finish).
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 70, 40.0f));
  // Edits the panel's draft in place, so unsent text lasts from frame to frame. With this flag the
  // call returns true only on Enter, not on each change.
  const bool entered = ImGui::InputTextWithHint("##team-comment", "Comment for your team",
                                                &t.comment, ImGuiInputTextFlags_EnterReturnsTrue);
  widgets::note_last_item(Kind::Text, "##team-comment", "Comment for your team");
  ImGui::SameLine();
  bool send = false;
  {
    widgets::Disabled off(t.comment_sending);
    send = widgets::button("Send", {});
  }
  // Blank text sends nothing and stays in the field. Otherwise the text goes out untrimmed, and
  // this request replaces one recorded earlier in the frame.
  if ((send || entered) && !util::trim_white_space(t.comment).empty())
    action = TeamAction{"comment", id};
}

void conversations_window(mod::App& app) {
  TeamPanels& t = app.team;
  if (!t.conversations_open) return;
  const Instant now = now_of(app);
  // An unset time means a refresh at once. The time is stamped before the requests start, so a
  // slow or failed one isn't repeated every frame but waits for the next interval.
  if (!t.last_list_refresh || now - *t.last_list_refresh > kRefresh) {
    t.last_list_refresh = now;
    start_list_shares(app);
    if (t.selected_share) start_load_share(app, *t.selected_share);
  }
  const Colours c = colours(app.palette);
  std::vector<std::string> own_lower;
  for (const auto& a : own_addresses(app)) own_lower.push_back(util::ascii_lower(a));

  const std::string title = std::string(kTeamGlyph) + "  Team conversations###team-shares";
  richview::note_text(title);
  bool open = true;
  std::optional<TeamAction> action;
  ImGui::PushFont(richview::font_for(Family::Medium, 14));
  const bool shown = dialogs::modal_window(title.c_str(), &open, 940, 640);
  ImGui::PopFont();
  if (shown) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("team-list-pane", ImVec2(250, 0), false);
    // Both panes write to the same `action`, and the conversation pane runs second, so its request
    // wins.
    share_list_pane(app, c, action);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("team-conv-pane", ImVec2(0, 0), false);
    conversation_pane(app, c, own_lower, action);
    ImGui::EndChild();
    ImGui::PopStyleColor();
  }
  ImGui::End();

  // Carried out after End, when neither pane still holds references into the panel state that
  // these branches and the jobs they start may change.
  if (action && action->kind == "view") {
    t.selected_share = action->share_id;
    start_load_share(app, action->share_id);
  } else if (action && action->kind == "comment") {
    // A moved-from string has unspecified contents, so the clear is what guarantees an empty
    // field. comment_sending is set before the job starts and disables Send from the next frame
    // on.
    std::string text = std::move(t.comment);
    t.comment.clear();
    t.comment_sending = true;
    start_add_comment(app, action->share_id, text);
  } else if (action && action->kind == "unshare") {
    // Dropping the selection first brings back the "Pick a conversation." text. `action` holds its
    // own copy of the id, so the reset doesn't affect the call below.
    t.selected_share.reset();
    start_unshare(app, action->share_id);
  }
  // Written last, so a request made in the frame that closes the window is still carried out.
  t.conversations_open = open;
}

}  // namespace

void install_team_views() {
  shell::team_windows = [](mod::App& app, theme::FontAtlas& fonts) {
    // The fonts are handed over before anything is drawn, since the labels and titles look theirs
    // up while drawing.
    richview::use_fonts(&fonts.fonts(), &fonts);
    dialogs::use_settings_fonts(&fonts.fonts());
    attach_team_seams(app);
    show_team_window(app);
  };
}

void attach_team_seams(mod::App& app) {
  // Only empty hooks are filled. This runs every frame, so a hook that someone else has set stays
  // in place.
  if (!app.reading.read_status_panel) app.reading.read_status_panel = &read_status_panel;
  if (!app.reading.share_comments_button)
    app.reading.share_comments_button = &share_comments_button;
  if (!app.menus.share_with_team) app.menus.share_with_team = &open_share_dialog;
  if (!app.team_hook) app.team_hook = &open_conversations;
  if (!app.recent_opens_hook) app.recent_opens_hook = &start_load_recent_opens;
  if (!app.check_me_hook) app.check_me_hook = &start_check_me;
}

void show_team_window(mod::App& app) {
  // Drained first, so that answers that have arrived can show in this same frame.
  drain_team_events(app);
  share_form_window(app);
  recent_opens_window(app);
  conversations_window(app);
}

void read_status_panel(mod::App& app, const store::Message& message,
                       const store::MessageBody* body) {
  if (!body) return;
  TeamPanels& t = app.team;
  // The body is scanned again only when another one is shown.
  auto& memo = t.track_ids[message.id];
  // One is added to the size because a new map entry starts at 0: an empty body stores 1 and so
  // still counts as scanned. A body without a track id is remembered too, as an empty optional.
  if (memo.first != body->content.size() + 1) {
    const std::string base = app.store ? team::base_url(*app.store) : team::base_url_from("");
    memo = {body->content.size() + 1, team::find_track_id(body->content, base)};
  }
  if (!memo.second) return;
  const std::string id = *memo.second;

  const Instant now = now_of(app);
  auto entry = t.opens.find(id);
  // Asked for when there is no entry or it is over a minute old, and only with app.graph set. The
  // new entry carries the current time, so a failed request isn't retried each frame, and the
  // previous value, so the line stays visible while the next answer loads.
  if ((entry == t.opens.end() || now - entry->second.fetched > kRefresh) && app.graph) {
    std::optional<Value> previous;
    if (entry != t.opens.end()) previous = entry->second.value;
    t.opens[id] = OpensEntry{now, std::move(previous)};
    start_load_opens(app, id);
    // Looked up again because `entry` may still be the end iterator from before the insertion.
    entry = t.opens.find(id);
  }
  // Nothing is drawn without an entry, before the first answer, or when the answer is JSON null.
  if (entry == t.opens.end() || !entry->second.value || entry->second.value->is_null()) return;

  const Colours c = colours(app.palette);
  const ReadStatus status = read_status(*entry->second.value, own_addresses(app), wall_of(app));
  ImGui::Dummy(ImVec2(1, 2));
  // An empty item 46 wide followed by SameLine with no spacing indents the text by exactly that
  // much.
  ImGui::Dummy(ImVec2(46, 1));
  ImGui::SameLine(0, 0);
  label(status.headline, Family::Proportional, kSmall, status.opened ? c.success : c.faint,
        status.hover);
  if (status.mine) {
    ImGui::SameLine();
    if (label("Recent opens", Family::Proportional, kSmall, c.accent)) start_load_recent_opens(app);
  }
}

void share_comments_button(mod::App& app, const store::Message& message) {
  TeamPanels& t = app.team;
  const std::string key = share_key(message);
  auto cached = t.share_keys.find(key);
  if (cached == t.share_keys.end()) {
    // The stored share id is read from the settings once per key and then kept in memory. An empty
    // value is kept as well and means there is no row to draw.
    std::string value;
    if (app.store) value = store::get_setting(*app.store, key).value_or("");
    cached = t.share_keys.emplace(key, std::move(value)).first;
  }
  if (cached->second.empty()) return;
  const std::string id = cached->second;

  // Stays unset until the share is loaded and has a comments array; an empty array gives 0.
  // team_row_text shows neither as a number.
  std::optional<size_t> count;
  if (auto s = t.shares.find(id); s != t.shares.end() && s->second.is_loaded())
    if (const Value* list = graph::json_member(s->second.value, "comments");
        list && list->kind == util::json::Kind::Array)
      count = list->items.size();

  const Colours c = colours(app.palette);
  ImGui::Dummy(ImVec2(1, 2));
  ImGui::Dummy(ImVec2(46, 1));
  ImGui::SameLine(0, 0);
  if (label(team_row_text(count), Family::Proportional, kSmall, c.accent,
            "Open the team conversation")) {
    // The share is selected before the window opens, so its conversation is the one shown.
    t.selected_share = id;
    open_conversations(app);
    start_load_share(app, id);
  }
  // Each shared conversation is asked for once a run from here.
  if (!t.shares.count(id)) {
    // The placeholder goes in before the request, so the test above fails on later frames even if
    // no answer comes. As a failed slot it doesn't count as loaded, and the label shows no count.
    t.shares[id] = TeamSlot::failed("");
    start_load_share(app, id);
  }
}

}  // namespace ui::team_ui
