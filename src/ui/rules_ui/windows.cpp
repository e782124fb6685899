/*
 * Draws the Rules window, the rule editor and the query box with Dear ImGui, and leaves the
 * deciding to the functions it calls. show_rules_window takes a RulesFrame from begin_frame, lets
 * rules_pane draw it and record requests, and passes it to end_of_frame. An editor requested there
 * lands in app.rules.editor, where show_rule_window takes it out, draws it and puts it back until
 * it is saved, cancelled or closed. query_field and show_query_matches also serve the smart-folder
 * form, and install_rules_windows registers all of it.
 */
#include "ui/rules_ui/windows.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "query/parse.hpp"
#include "rules/rules.hpp"
#include "server_rules/describe.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/smart_folder.hpp"
#include "ui/mod/format.hpp"
#include "ui/rules_ui/editor.hpp"
#include "ui/rules_ui/smart_folder_body.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/json_tree.hpp"

namespace ui::rules_ui {

namespace {

namespace icon = theme::icon;
using widgets::DrawnItem;

constexpr const char* kCloud = "\xee\x82\x88";        // U+E088 cloud
constexpr const char* kFilter = "\xee\x83\x9c";       // U+E0DC filter
constexpr const char* kAlert = "\xee\x86\x93";        // U+E193 triangle-alert
constexpr const char* kShieldCheck = "\xee\x87\xbf";  // U+E1FF shield-check
constexpr const char* kInfo = "\xee\x83\xb9";         // U+E0F9 info

// While settings_fonts returns null, a default-constructed set stands in, so callers can read a
// member without testing the pointer. It is static because a reference to it is returned.
const theme::Fonts& fonts() {
  static const theme::Fonts kNone;
  const theme::Fonts* f = dialogs::settings_fonts();
  return f ? *f : kNone;
}

struct Colours {
  theme::Color text, secondary, weak, accent, danger, soft;
};
Colours colours(const mod::App& app) {
  const theme::Palette& p = app.palette;
  return {p.text, p.text_muted, p.text_faint, p.accent_text, p.red, p.accent_bg};
}

void heading(const std::string& text) { widgets::text(text, std::nullopt, fonts().medium); }
void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Drops the vertical frame padding so the button is no taller than the text of its row. The result
// is also masked by `enabled`, so a disabled button never reports a click.
bool small_button(const std::string& label, const std::string& hover, bool enabled = true) {
  widgets::Disabled off(!enabled);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0));
  const bool clicked = widgets::button(label, hover);
  ImGui::PopStyleVar();
  return clicked && enabled;
}

// A check box without a label, with its hover text.
bool bare_check(const char* id, bool& value, const char* hover) {
  // The id scope lets each box share the label "##on". Rows that pass the same id, as the Enabled
  // boxes do, need a scope of their own around the call.
  ImGui::PushID(id);
  const bool changed = ImGui::Checkbox("##on", &value);
  widgets::note_last_item(DrawnItem::Kind::Button, id, hover);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
  ImGui::PopID();
  return changed;
}

// A framed group: fill and outline, rounded corners, inner margins.
template <class Body>
void card(const char* id, std::optional<theme::Color> fill, std::optional<theme::Color> outline,
          Body body) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The height is known only after the body is drawn, yet the fill must lie under it. The body
  // therefore goes to channel 1 and the frame to channel 0, and the merge puts channel 0 first.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(id);
  // Margins of 10 at the sides and 6 above and below: a card 300 wide gives its body 280.
  ImGui::SetCursorScreenPos(ImVec2(start.x + 10, start.y + 6));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - 20);
  body(width - 20);
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImGui::PopID();
  // EndGroup made the whole body the last item, so its lower edge is the bottom of the content.
  // Another item drawn in between would break this.
  const ImVec2 end(start.x + width, ImGui::GetItemRectMax().y + 6);
  dl->ChannelsSetCurrent(0);
  if (fill) dl->AddRectFilled(start, end, theme::im(*fill), 8);
  if (outline) dl->AddRect(start, end, theme::im(*outline), 8, 0, 1);
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(start.x, end.y));
  // An item has to follow the cursor move for ImGui to count the card's area in the parent's
  // content size.
  ImGui::Dummy(ImVec2(width, 0));
}

// Draws the buttons of a row right-aligned: their total width first, so the
// row can leave that room.
float button_width(const std::string& label) {
  // The true argument leaves out text after "##", which a button does not show.
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace

// --- the query box -------------------------------------------------------------

std::optional<std::string> query_field(mod::App& app, std::string& query, const char* id) {
  const Colours c = colours(app);
  const std::string label = std::string("##") + id;
  // Taken before the box is drawn, since the hint is painted over it by hand: ImGui's multi-line
  // input has no hint of its own.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (fonts().mono) ImGui::PushFont(fonts().mono);
  ImGui::InputTextMultiline(
      label.c_str(), &query,
      ImVec2(-1, ImGui::GetTextLineHeight() * 2 + ImGui::GetStyle().FramePadding.y * 2));
  widgets::note_last_item(DrawnItem::Kind::Button, id);
  if (query.empty())
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(at.x + ImGui::GetStyle().FramePadding.x, at.y + ImGui::GetStyle().FramePadding.y),
        theme::im(c.weak), "from:@orvane.example subject:invoice has:attachment newer_than:30d");
  if (fonts().mono) ImGui::PopFont();

  // The chips wrap to further lines.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5);
  // Measured once at the start of a line. After SameLine the cursor has moved on, so the edge is
  // kept in screen coordinates for all chips.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  bool first = true;
  for (const auto& chip : operator_chips()) {
    ImGui::PushID(chip.example);
    const float w = button_width(chip.example);
    if (!first) {
      ImGui::SameLine();
      // The cursor is first put beside the last chip, then sent to a new line if this one would
      // not fit. With the edge at 500 and the cursor at 450, a chip 60 wide would reach 510, so it
      // wraps.
      if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
    }
    first = false;
    widgets::ButtonLook look;
    look.fill = c.soft;
    look.text_colour = c.secondary;
    // The code face holds ASCII only until code is first drawn elsewhere.
    const std::string_view example = chip.example;
    look.font = std::all_of(example.begin(), example.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })
                    ? fonts().mono
                    : fonts().small;
    if (widgets::button(chip.example,
                        std::string(chip.example) + "  \xe2\x80\x94  " + chip.explanation, look))
      query = add_chip(query, chip.example);
    ImGui::PopID();
  }
  ImGui::PopStyleVar(2);

  // Parsed on each frame, after both the typing and the chips, so the result fits the query the
  // caller now holds. Callers use the returned message as the sign to block saving.
  auto parsed = query::parse(query);
  if (parsed.ok()) return std::nullopt;
  const std::string message = parsed.error().message();
  widgets::text(std::string(kAlert) + " " + message, c.danger);
  return message;
}

void show_query_matches(mod::App& app,
                        const std::vector<std::pair<std::string, std::string>>& samples) {
  const Colours c = colours(app);
  size_t shown = 0;
  for (const auto& [sender, subject] : samples) {
    // Counts before drawing: the sixth sample finds `shown` at 5 and ends the loop. The ids below
    // therefore run from 1 to 5.
    if (shown++ == 5) break;
    ImGui::PushID(static_cast<int>(shown));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A long sender is cut at 150, and the subject starts at 154 whatever the sender's length, so
    // the subjects line up in a column.
    ImGui::PushClipRect(at, ImVec2(at.x + 150, at.y + 16), true);
    widgets::text(sender, c.secondary);
    ImGui::PopClipRect();
    ImGui::SameLine(0, 0);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 154, at.y));
    widgets::text(subject);
    ImGui::PopID();
  }
}

// --- the rule editor -----------------------------------------------------------

namespace {

void server_row(mod::App& app, settings::Rule& rule, const std::vector<store::Mailbox>& servers,
                std::optional<store::Mailbox>& chosen) {
  // Without a settled server mailbox the row is not drawn and the rule is left as it is.
  if (!chosen) return;
  const std::string label = std::string(kCloud) + "  " + server_row_label(servers);
  widgets::check_box(label, rule.server);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", server_row_hover(*chosen).c_str());
  if (servers.size() > 1 && rule.server) {
    ImGui::SameLine();
    auto text = [](const store::Mailbox& mb) {
      return mb.display_name + " (" + kind_word(mb) + ")";
    };
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##rule-server", text(*chosen).c_str())) {
      for (const auto& mb : servers) {
        ImGui::PushID(static_cast<int>(mb.id));
        // Written through the caller's reference, so the mailbox row and the server check later in
        // this frame see the new choice.
        if (widgets::selectable(text(mb), mb.id == chosen->id)) chosen = mb;
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
  // A server rule belongs to one mailbox. Setting it on each frame means that ticking the box or
  // picking another server replaces whatever mailboxes were ticked before.
  if (rule.server) rule.mailboxes = {chosen->id};
  (void)app;
}

void mailbox_row(mod::App& app, settings::Rule& rule, const std::optional<store::Mailbox>& chosen) {
  // When the settled row has fixed text, that text takes the place of the check boxes and the user
  // can't change the mailboxes here.
  const MailboxRow row = settle_mailbox_row(app, rule, chosen);
  if (row.fixed) {
    widgets::text(*row.fixed, colours(app).secondary);
    return;
  }
  // A local copy for the check box to write to; the rule itself changes only through
  // tick_all_mailboxes and tick_mailbox.
  bool all = row.all;
  if (widgets::check_box("All mailboxes", all)) tick_all_mailboxes(rule, all);
  for (const auto& mb : app.mailboxes) {
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(mb.id));
    bool ticked =
        std::find(rule.mailboxes.begin(), rule.mailboxes.end(), mb.id) != rule.mailboxes.end();
    if (widgets::check_box(mb.display_name, ticked)) tick_mailbox(rule, mb.id, ticked);
    ImGui::PopID();
  }
}

void folder_picker(mod::App& app, settings::Rule& rule) {
  // std::get throws unless the destination is a Move, so the caller must test for that first, as
  // rule_form does.
  auto& move = std::get<settings::Dest::Move>(rule.actions.dest.v);
  const std::string shown =
      move.folder.empty() ? "Choose a folder\xe2\x80\xa6" : folder_label(app, move.folder);
  ImGui::SetNextItemWidth(420);
  // Applies to the next window begun, which is the combo's popup: it may grow to a height of 360
  // and then scrolls.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 360));
  if (ImGui::BeginCombo("##rule-folder", shown.c_str())) {
    for (const auto& row : folder_choices(app.mailboxes, app.folders)) {
      // Rows without a folder id are headings: they are drawn as plain text and can't be chosen.
      if (row.folder_id.empty()) {
        widgets::text(row.label, colours(app).weak);
        continue;
      }
      ImGui::PushID(row.folder_id.c_str());
      if (widgets::selectable(row.label, row.folder_id == move.folder))
        rule.actions.dest.v = settings::Dest::Move{row.folder_id};
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void destination_row(settings::Rule& rule) {
  using D = settings::Dest;
  auto& v = rule.actions.dest.v;
  if (widgets::radio("Leave it in the Inbox", std::holds_alternative<D::Stay>(v))) v = D::Stay{};
  ImGui::SameLine();
  // A click on the choice already made is ignored, because a fresh Move would lose the folder
  // picked before.
  if (widgets::radio("Move to", std::holds_alternative<D::Move>(v)) &&
      !std::holds_alternative<D::Move>(v))
    v = D::Move{};
  ImGui::SameLine();
  if (widgets::radio("Archive", std::holds_alternative<D::Archive>(v))) v = D::Archive{};
  ImGui::SameLine();
  if (widgets::radio("Delete", std::holds_alternative<D::Delete>(v))) v = D::Delete{};
}

void tag_row(mod::App& app, settings::Rule& rule) {
  // The category text is also the switch: empty means no tag. Ticking the box therefore has to
  // fill in a name at once, the first known tag or a fixed one when there are none.
  auto& category = rule.actions.category;
  bool on = !category.empty();
  if (widgets::check_box("Tag it", on))
    category = on ? (app.actions.tags.empty() ? "Red category" : app.actions.tags.front().name)
                  : std::string();
  if (category.empty()) return;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(200);
  // The suffix is stripped for display only; comparing and storing use the full tag name.
  if (ImGui::BeginCombo("##rule-cat", server_rules::strip_category_suffix(category).c_str())) {
    for (const auto& t : app.actions.tags) {
      ImGui::PushID(t.name.c_str());
      if (widgets::selectable(server_rules::strip_category_suffix(t.name), t.name == category))
        category = t.name;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void forward_row(settings::Rule& rule) {
  auto& to = rule.actions.forward_to;
  bool on = !to.empty();
  // As with the tag, empty text means off. Ticking stores a single space, which keeps the box
  // ticked and the field in view until an address is typed; emptying the field unticks the box on
  // the next frame.
  if (widgets::check_box("Forward to", on)) to = on ? " " : "";
  if (to.empty()) return;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(320);
  ImGui::InputTextWithHint("##rule-fwd", "assistant@orvane.example; \xe2\x80\xa6", &to);
}

enum class EditorEnd { None, Saved, Cancelled };

EditorEnd rule_form(mod::App& app, RuleEditor& editor) {
  const Colours c = colours(app);
  settings::Rule& rule = editor.rule;
  ImGui::TextUnformatted("Name");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##rule-name", "e.g. Orvane invoices to Billing", &rule.name);
  space(8);
  const auto servers = server_mailboxes(app);
  // Settled before any row is drawn, because the server row, the mailbox row and the server check
  // all work from this one choice.
  auto chosen = settle_server_row(rule, servers);
  server_row(app, rule, servers, chosen);
  space(4);
  heading("When a message arrives in the Inbox of");
  mailbox_row(app, rule, chosen);
  space(6);
  heading("and it matches");
  const auto query_error = query_field(app, rule.query, "rule-q");
  // Follows the query box, so the preview is refreshed for the text as it stands after this
  // frame's typing.
  refresh_preview(app, editor);
  if (const auto* count = std::get_if<MatchPreview::Count>(&editor.preview.state)) {
    widgets::text(std::string(kFilter) + " " + preview_line(*count), c.accent);
    show_query_matches(app, split_samples(count->samples));
  }
  space(8);
  heading("then");
  destination_row(rule);
  if (std::holds_alternative<settings::Dest::Move>(rule.actions.dest.v)) folder_picker(app, rule);
  widgets::check_box("Mark as read", rule.actions.mark_read);
  widgets::check_box("Flag it", rule.actions.flag);
  tag_row(app, rule);
  forward_row(rule);
  widgets::check_box("Don't show a new-mail notification", rule.actions.mute);
  widgets::check_box("Stop processing more rules", rule.stop);
  space(4);
  widgets::check_box("Rule is on", rule.enabled);
  std::optional<std::string> check;
  if (rule.server) {
    // Asked only for server rules, and after all the rows, so it judges the rule with this frame's
    // edits. A message here disables Save just as a query error does.
    check = server_check(app, rule, chosen);
    if (check) {
      space(4);
      widgets::text(std::string(kAlert) + " " + *check, c.danger);
    }
  }
  if (editor.error) widgets::text(*editor.error, c.danger);
  space(10);
  EditorEnd end = EditorEnd::None;
  {
    widgets::Disabled off(query_error.has_value() || check.has_value());
    // save_rule stands last in the condition, so it runs only on a click with no error pending. If
    // it does not save, `end` stays None and the form remains open with its contents.
    if (widgets::button(std::string(icon::kCheck) + "  Save", "") && !query_error && !check &&
        save_rule(app, editor).saved)
      end = EditorEnd::Saved;
  }
  ImGui::SameLine();
  if (widgets::button("Cancel", "")) end = EditorEnd::Cancelled;
  return end;
}

}  // namespace

void show_rule_window(mod::App& app) {
  // The exchange empties the request, so it is acted on once. It replaces an editor that is
  // already open.
  if (auto request = std::exchange(app.menus.rule_editor, std::nullopt))
    app.rules.editor = editor_for_request(std::move(*request));
  if (!app.rules.editor) return;
  // Taken out for the frame: Save may open another window over the App.
  RuleEditor editor = std::move(*app.rules.editor);
  app.rules.editor.reset();
  bool open = true;
  EditorEnd end = EditorEnd::None;
  // ImGui takes the window's identity from the part after "###", so both titles name the same
  // window and share its position and state.
  const char* title = editor.is_new ? "New rule###rule-editor" : "Edit rule###rule-editor";
  if (dialogs::modal_window(title, &open, 720)) {
    const float screen = ImGui::GetMainViewport()->WorkSize.y;
    // A screen of 800 gives 696, then 632. A screen of 1080 gives 912, cut to 760, and a screen of
    // 200 gives 56, raised to 120.
    const float h = std::clamp(std::max(120.0f, screen - 104) - 64, 120.0f, 760.0f);
    ImGui::BeginChild("rule-scroll", ImVec2(0, h), false);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Leaves 56 free beside the form: 720 available gives 664, while 300 gives 244, raised to 260.
    const float form = std::clamp(avail - 56, 260.0f, 700.0f);
    ImGui::BeginChild("rule-form", ImVec2(form, 0), false,
                      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar);
    end = rule_form(app, editor);
    ImGui::EndChild();
    ImGui::EndChild();
  }
  // Called whatever modal_window returned, since ImGui wants each Begin paired with an End even
  // when nothing is drawn inside.
  ImGui::End();
  // Opening another editor meanwhile (none can from here) would win.
  if (open && end == EditorEnd::None && !app.rules.editor) app.rules.editor = std::move(editor);
}

// --- the Rules window ------------------------------------------------------------

namespace {

void local_rule_row(mod::App& app, RulesFrame& frame, size_t i) {
  const Colours c = colours(app);
  settings::Rule& rule = frame.rule_list[i];
  bool on = rule.enabled;
  // set_enabled changes the list entry that `rule` refers to, so the name below already takes its
  // new colour in this frame.
  if (bare_check("Enabled", on, "Enabled")) set_enabled(frame, i, on);
  ImGui::SameLine();

  const std::string up = icon::kChevronUp, down = icon::kChevronDown, edit = icon::kPencil,
                    del = icon::kTrash;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Four buttons have three gaps: at 24 each with a spacing of 8 that makes 96 + 24 = 120.
  const float buttons =
      button_width(up) + button_width(down) + button_width(edit) + button_width(del) + 3 * spacing;
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;

  ImGui::BeginGroup();
  widgets::text(rule.name, rule.enabled ? c.text : c.weak, fonts().medium);
  const ServerLine line = server_line(frame, rule);
  if (line != ServerLine::None) {
    // Always holds a value here: server_line found the same mailbox from the same arguments, or it
    // would have returned None.
    const auto home = home_mailbox(rule, frame.server_mailboxes);
    const std::string kind = kind_word(*home);
    ImGui::SameLine();
    widgets::text(std::string(kCloud) + " " + kind, c.accent);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Runs on the %s server for %s", kind.c_str(), home->display_name.c_str());
    if (line == ServerLine::NotOnServer) {
      ImGui::SameLine();
      widgets::text(std::string(kAlert) + " not on " + kind + " yet", c.danger);
      ImGui::SameLine();
      if (small_button("Send", "Create this rule on " + kind))
        frame.push_ids = std::vector<std::string>{rule.id};
    } else if (line == ServerLine::Broken) {
      ImGui::SameLine();
      widgets::text(std::string(kAlert) + " Exchange reports an error", c.danger);
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Usually the folder it moves to was deleted. Edit the rule and save it again.");
    }
  }
  widgets::text(rule.query, c.secondary, fonts().mono);
  widgets::text(std::string(icon::kZap) + " " + action_line(app, rule), c.weak, fonts().small);
  ImGui::EndGroup();

  ImGui::SameLine();
  // Right-aligned, but pushed further right if the text reaches that far, so the buttons don't
  // cover it. The group is still the last item, which puts them level with its top.
  ImGui::SetCursorScreenPos(
      ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - buttons), ImGui::GetItemRectMin().y));
  // The first row's button is disabled, so i - 1 is never worked out for i = 0, where it would
  // wrap round.
  if (small_button(up, "Move up", i > 0)) frame.move = std::pair{i, i - 1};
  ImGui::SameLine();
  if (small_button(down, "Move down", i + 1 < frame.count)) frame.move = std::pair{i, i + 1};
  ImGui::SameLine();
  if (small_button(edit, "Edit")) frame.open_editor = editor_for_rule(rule);
  ImGui::SameLine();
  if (small_button(del, "Delete")) frame.remove = i;
}

void server_rule_row(mod::App& app, RulesFrame& frame, const server_rules::ServerRule& rule,
                     const store::Mailbox& mailbox) {
  const Colours c = colours(app);
  const std::string kind = kind_word(mailbox);
  bool on = rule.enabled;
  {
    widgets::Disabled off(rule.read_only);
    if (bare_check("Enabled", on, "Enabled") && !rule.read_only) {
      // Only queued; the listing is not touched. The box is filled from the listing again on the
      // next frame, so it shows the old state until a new listing arrives.
      frame.commands.push_back(engine::FastCommand::SaveServerRule{
          rule.id, util::json::write_in_order(server_rules::enabled_body(rule, on)), mailbox.id});
    }
  }
  ImGui::SameLine();
  static const std::vector<store::Folder> kNone;
  auto it = app.folders.find(mailbox.id);
  // A mailbox with no folders loaded gives the import an empty list. That list is static so the
  // reference outlives this line.
  const auto& folders = it == app.folders.end() ? kNone : it->second;
  const float avail = ImGui::GetContentRegionAvail().x;
  // Keeps 170 free for the buttons: 600 available gives 430, while 300 gives 130, raised to 200.
  const float text_width = std::max(200.0f, avail - 170);
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + text_width);
  widgets::text(rule.name, rule.enabled ? c.text : c.weak, fonts().medium);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(c.secondary));
  const std::string description = server_rules::describe_graph_rule_with_folders(
      rule, [&app](const std::string& id) { return folder_label(app, id); });
  ImGui::TextWrapped("%s", description.c_str());
  widgets::note_last_item(DrawnItem::Kind::Text, description);
  ImGui::PopStyleColor();
  if (rule.has_error)
    widgets::text(std::string(kAlert) + " " + kind + " reports this rule is broken", c.danger);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();

  ImGui::SameLine();
  // The conversion is tried before the controls because its result picks between them: a rule that
  // converts gets "Manage here", another gets an info icon whose hover text carries the error.
  auto imported = server_rules::import_server_rule(rule, mailbox.id, folders, frame.tag_names);
  if (!rule.read_only && small_button(icon::kTrash, "Delete from " + kind))
    frame.commands.push_back(engine::FastCommand::DeleteServerRule{rule.id, mailbox.id});
  ImGui::SameLine();
  if (imported.ok()) {
    if (small_button(
            std::string(icon::kDownload) + " Manage here",
            "Edit this rule in Tamsivane (it keeps running on " + kind + ")\n" + imported->query))
      take_over(frame, *imported, mailbox.id);
  } else {
    const std::string hover =
        "Edit this one in " + product_word(mailbox) + ". " + imported.error().message();
    widgets::text(kInfo, c.weak);
    widgets::note_last_item(DrawnItem::Kind::Text, kInfo, hover);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover.c_str());
  }
}

void server_section(mod::App& app, RulesFrame& frame, const store::Mailbox& mailbox) {
  const Colours c = colours(app);
  const std::string kind = kind_word(mailbox);
  space(6);
  std::string header = std::string(kCloud) + "  Other rules on " + kind;
  if (frame.server_mailboxes.size() > 1) header += " \xc2\xb7 " + mailbox.display_name;
  // Sections repeat the same button labels, so the mailbox id keeps their widgets apart.
  ImGui::PushID(static_cast<int>(mailbox.id));
  widgets::text(header, std::nullopt, fonts().medium);
  ImGui::SameLine();
  // The next frame clears the listings of all mailboxes, so this reloads the other sections too.
  if (small_button(icon::kRefresh, "Reload from " + kind)) app.rules.server_rules_requested = false;
  auto entry = app.rules.server_rules.find(mailbox.id);
  // Three states: no entry while loading, a string for a failure, a vector for a listing.
  if (entry == app.rules.server_rules.end()) {
    widgets::spinner(12, c.weak);
    ImGui::SameLine();
    widgets::text("Loading\xe2\x80\xa6", c.weak);
  } else if (const auto* error = std::get_if<std::string>(&entry->second)) {
    widgets::text(*error, c.secondary);
    // The failure is recognised by its exact wording, so the stored error and kPermissionText must
    // stay identical for the button to appear.
    if (mailbox.kind != store::MailboxKind::Imap && *error == kPermissionText &&
        widgets::button(std::string(kShieldCheck) + "  Grant permission\xe2\x80\xa6",
                        "Opens Microsoft sign-in to approve managing your Inbox rules"))
      frame.grant_permission = true;
  } else {
    const auto& listed = std::get<std::vector<server_rules::ServerRule>>(entry->second);
    const auto others = other_rules(frame, listed, mailbox.id);
    if (others.empty())
      widgets::text(kind == "Vintrelay"
                        ? "None. Rules made in Vintrelay Mail show up here."
                        : "None. Rules made in Outlook or Outlook on the web show up here.",
                    c.weak);
    for (const auto& r : others) {
      card(r.id.c_str(), std::nullopt, c.soft,
           [&](float) { server_rule_row(app, frame, r, mailbox); });
      space(4);
    }
  }
  ImGui::PopID();
}

}  // namespace

void rules_pane(mod::App& app, RulesFrame& frame) {
  const Colours c = colours(app);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(c.secondary));
  ImGui::TextWrapped(
      "Rules run on new mail as it arrives in an Inbox, top to bottom. Tamsivane rules run "
      "while the app or its background service is syncing; Exchange and Vintrelay rules run on "
      "the server, even when nothing is running, and Vintrelay rules are the same list "
      "Vintrelay Mail shows.");
  ImGui::PopStyleColor();
  space(6);
  widgets::ButtonLook accent;
  accent.fill = app.palette.accent;
  accent.text_colour = theme::rgb(0xFFFFFF);
  if (widgets::button(std::string(icon::kPlus) + "  New rule", "Create a rule", accent))
    frame.open_editor = new_rule_editor();
  ImGui::SameLine();
  if (widgets::button(std::string(icon::kZap) + "  Run rules on Inboxes now",
                      "Apply your enabled rules to mail already in every Inbox"))
    frame.run_now = true;
  space(8);
  // After a failed read the list is unknown, not empty, so the tip about having no rules must not
  // show.
  if (frame.read_error) {
    widgets::text(*frame.read_error, c.danger);
  } else {
    if (frame.rule_list.empty())
      widgets::text("No rules yet. Tip: right-click a message and choose Create rule\xe2\x80\xa6",
                    c.weak);
    const float h = local_list_height(ImGui::GetMainViewport()->WorkSize.y);
    // Fixed before the rows are drawn; the last row uses it to disable its "Move down" button.
    frame.count = frame.rule_list.size();
    const float row_h = ImGui::GetTextLineHeightWithSpacing() * 3 + 16;
    // With rows of 70 and a limit of 300, two rows give 140 and five are cut to 300 and scroll. An
    // empty list gives 1, because ImGui reads a height of 0 as all the space left.
    ImGui::BeginChild(
        "rules-local",
        ImVec2(0, std::min(h, std::max(1.0f, row_h * static_cast<float>(frame.count)))));
    for (size_t i = 0; i < frame.count; ++i) {
      ImGui::PushID(static_cast<int>(i));
      card("rule", c.soft, std::nullopt, [&](float) { local_rule_row(app, frame, i); });
      space(4);
      ImGui::PopID();
    }
    ImGui::EndChild();
    // Waits until the loop is over: rows hold references and positions in the list, and an erase
    // or swap among them would make later rows act on the wrong rule.
    apply_row_requests(frame);
  }
  for (const auto& mb : frame.server_mailboxes) server_section(app, frame, mb);
  if (app.rules.server_rule_status) widgets::text(*app.rules.server_rule_status, c.danger);
  const auto log = app.store ? rules::load_log(*app.store) : std::vector<settings::LogEntry>{};
  if (!log.empty()) {
    space(6);
    heading("Recent activity");
    size_t shown = 0;
    // Walks back from the end of the log and stops after eight entries.
    for (auto it = log.rbegin(); it != log.rend() && shown < 8; ++it, ++shown) {
      ImGui::PushID(static_cast<int>(shown));
      // Without a host there is no clock, so the entry's own time stands in for the present.
      widgets::text(mod::list_date_text(it->at, app.host ? app.host->wall_now() : it->at), c.weak);
      ImGui::SameLine();
      widgets::text(it->rule, c.accent);
      ImGui::SameLine();
      const std::string what = it->from + " \xe2\x80\x94 " + it->subject;
      // Cuts a long sender and subject at the right edge and keeps them to one line.
      ImGui::PushClipRect(ImGui::GetCursorScreenPos(),
                          ImVec2(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x,
                                 ImGui::GetCursorScreenPos().y + ImGui::GetTextLineHeight()),
                          true);
      widgets::text(what, c.secondary);
      ImGui::PopClipRect();
      ImGui::PopID();
    }
  }
}

void show_rules_window(mod::App& app) {
  if (!app.menus.rules_window) return;
  RulesFrame frame = begin_frame(app);
  if (dialogs::modal_window("Rules", &frame.open, 720, 520)) rules_pane(app, frame);
  ImGui::End();
  // Runs even when the pane was not drawn, so a click on the close button still takes effect.
  end_of_frame(app, frame);
}

void install_rules_windows() {
  static bool installed = false;
  // A second call would register the windows again and have them drawn twice.
  if (std::exchange(installed, true)) return;
  // The list first: an editor opened from it draws over it.
  dialogs::later_windows().push_back(&show_rules_window);
  dialogs::later_windows().push_back(&show_rule_window);
  dialogs::smart_folder_body() = &smart_folder_form;
}

}  // namespace ui::rules_ui
