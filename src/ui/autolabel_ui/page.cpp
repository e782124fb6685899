/*
 * Draws the settings page for sorting new Inbox mail into labels and stores what the user changes.
 * Each frame loads the stored settings, lets the widgets edit a copy, and saves the copy only if
 * it then differs, so there is no save button and no state held between frames. The drawing
 * helpers write straight into that copy and never save by themselves. After a save, the background
 * labeller is woken only for changes that give it mail to look at.
 */
#include "ui/autolabel_ui/page.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>

#include "signatures/signatures.hpp"
#include "store/assistant.hpp"
#include "store/store.hpp"
#include "tags/autolabel.hpp"
#include "ui/ai_ui/engine.hpp"
#include "ui/dialogs/productivity_page.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/tags_ui/tags_ui.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::autolabel_ui {

namespace {

using settings::Label;
using settings::LabelAction;
using widgets::DrawnItem;

// Seven days in seconds, the unit of the times on this page.
constexpr int64_t kWeek = 604800;
constexpr int32_t kCranberry = 9;

constexpr std::array<std::pair<LabelAction, const char*>, 3> kActions = {{
    {LabelAction::Tag, "Label only"},
    {LabelAction::TagRead, "Label and mark read"},
    {LabelAction::TagArchive, "Label and archive"},
}};

const char* action_text(LabelAction action) {
  // An action that isn't in the table shows the first entry's text, so the combo box always has a
  // caption.
  for (const auto& [a, text] : kActions)
    if (a == action) return text;
  return kActions[0].second;
}

// A borderless text button in the accent colour; true when clicked.
bool link(std::string_view text, std::string_view hover, const theme::Palette& p) {
  // The accent colour with no opacity, also used for the hovered and pressed states so that no
  // button background appears. The two pushes are matched by the pop of 2 below.
  const theme::Color clear = theme::with_alpha(p.accent, 0);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::im4(clear));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme::im4(clear));
  const bool clicked = widgets::button(text, hover, {.fill = clear, .text_colour = p.accent});
  ImGui::PopStyleColor(2);
  return clicked;
}

void to_assistant_tab(mod::App& app) { app.settings_tab = mod::SettingsTab::Assistant; }

// Takes the settings by reference because the link in it moves `since`; the page's comparison at
// the end of the frame then saves that.
void activity_row(const mod::App& app, settings::AutoLabelConfig& config, int64_t now) {
  const theme::Palette& p = app.palette;
  const int64_t week_ago = now - kWeek;
  auto stats = store::autolabel_stats(*app.store, week_ago);
  // The texts of the row sit on the line of the link beside them.
  ImGui::AlignTextToFramePadding();
  if (stats.ok() && !stats->empty()) {
    widgets::text("Last 7 days:", p.text_muted);
    for (const auto& [label, count] : *stats) {
      ImGui::SameLine();
      widgets::text(label + " " + std::to_string(count));
    }
  } else {
    widgets::text("Nothing labelled in the last 7 days yet.", p.text_muted);
  }
  // The offer stands only while labelling starts less than a week back. A click sets `since` to a
  // week ago, so from the next frame on the condition is false and the link is gone.
  if (week_ago < config.since) {
    ImGui::SameLine();
    if (link("Label the last 7 days of Inbox mail too",
             "Also sorts mail that arrived in the week before you turned this on", p))
      config.since = week_ago;
  }
  if (auto failure = recent_failure(store::get_setting(*app.store, "auto_labels_error"), now))
    widgets::text("Last try failed: " + *failure + ". It retries on its own.", p.red);
}

// A multi-line box with a hint drawn over it while it is empty.
void description_box(std::string& text, float width, const theme::Palette& p) {
  // Two lines of text plus the frame's padding above and below.
  const float rows = ImGui::GetTextLineHeight() * 2 + ImGui::GetStyle().FramePadding.y * 2;
  ImGui::InputTextMultiline("##al-description", &text, ImVec2(width, rows));
  widgets::note_last_item(DrawnItem::Kind::Text, "##al-description", "What belongs in this label?");
  // ImGui's multi-line input takes no hint, so one is painted at the spot where typed text starts.
  // It disappears as soon as the box is active, before the first letter.
  if (text.empty() && !ImGui::IsItemActive()) {
    const ImVec2 at(ImGui::GetItemRectMin().x + ImGui::GetStyle().FramePadding.x,
                    ImGui::GetItemRectMin().y + ImGui::GetStyle().FramePadding.y);
    ImGui::GetWindowDrawList()->AddText(at, theme::im(p.text_faint), "What belongs in this label?");
  }
}

// One label's card; true when its remove button was clicked.
bool label_card(Label& label, const theme::Palette& p) {
  // The cards reuse the same widget names, so the label's id keeps their ImGui state apart. Using
  // the id rather than the position keeps each card's state with its label when another one is
  // removed.
  ImGui::PushID(label.id.c_str());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The card's height is known only after its contents are laid out. The contents go to channel 1
  // and the background is drawn afterwards in channel 0, which the merge puts underneath.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(ImVec2(start.x + 10, start.y + 8));
  ImGui::BeginGroup();
  // Leaves a margin of 10 on each side; the fields below that set a width of 170 override it for
  // themselves.
  ImGui::PushItemWidth(width - 20);

  widgets::check_box("##al-use", label.enabled);
  widgets::hover_text("Use this label");
  ImGui::SameLine();
  const bool open_colors =
      tags_ui::swatch("al-color", label.color, 20,
                      "Color for a new tag (an existing tag keeps its color; change it in Tags)");
  if (auto picked = tags_ui::grid_popup("al-colors", open_colors, label.color))
    label.color = *picked;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(170);
  ImGui::InputTextWithHint("##al-name", "Label name", &label.name);
  widgets::note_last_item(DrawnItem::Kind::Text, "##al-name", "Label name");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(170);
  const std::string combo = "##al-action" + label.id;
  if (ImGui::BeginCombo(combo.c_str(), action_text(label.action))) {
    for (const auto& [action, text] : kActions)
      if (ImGui::Selectable(text, action == label.action)) label.action = action;
    ImGui::EndCombo();
  }
  widgets::note_last_item(DrawnItem::Kind::Menu, action_text(label.action), "al-action" + label.id);
  ImGui::SameLine();
  const bool remove =
      widgets::button(theme::icon::kClose, "Remove this label (tagged mail keeps its tag)",
                      {.frame_on_hover_only = true});
  description_box(label.description, width - 20, p);

  ImGui::PopItemWidth();
  ImGui::EndGroup();
  // Straight after EndGroup the last item is the whole group, so this is the lower edge of all the
  // contents plus a margin. It must be read before another item is added.
  const float bottom = ImGui::GetItemRectMax().y + 8;
  dl->ChannelsSetCurrent(0);
  dl->AddRectFilled(start, ImVec2(start.x + width, bottom), theme::im(p.background), 8);
  dl->ChannelsMerge();
  // Moves below the painted background, and the Dummy then claims the card's full width and a gap
  // of 4, so that the next card starts clear of this one.
  ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
  ImGui::Dummy(ImVec2(width, 4));
  ImGui::PopID();
  return remove;
}

void labels_section(settings::AutoLabelConfig& config, const theme::Palette& p) {
  dialogs::settings_heading("Labels");
  widgets::text(
      "The description is what the AI reads, so say plainly what belongs there. Mail that fits "
      "none of them stays as it is.",
      p.text_muted);
  ImGui::Dummy(ImVec2(0, 4));
  // Only noted inside the loop and erased after it, since erasing there would shift the labels
  // still to be drawn.
  std::optional<size_t> removed;
  for (size_t i = 0; i < config.labels.size(); ++i)
    if (label_card(config.labels[i], p)) removed = i;
  if (removed) config.labels.erase(config.labels.begin() + static_cast<std::ptrdiff_t>(*removed));

  if (widgets::button(std::string(theme::icon::kPlus) + "  Add a label", {}))
    add_label(config.labels);
  ImGui::SameLine();
  if (link("Restore the standard labels",
           "Adds back any of Marketing, Cold pitch, Social, News and Receipts that you removed", p))
    restore_standard_labels(config.labels);
}

}  // namespace

// The text ends the page's sentence about where mail is sent, and the caller adds the full stop.
const char* destination(ai_engines::EngineKind kind) {
  // This page names the gateway in capitals; the other engines as every
  // assistant hint does.
  if (kind == ai_engines::EngineKind::Gateway) return "your organization's YLVAN gateway";
  return dialogs::engine_description(kind);
}

std::optional<std::string> recent_failure(const std::optional<std::string>& stored, int64_t now) {
  const auto status = dialogs::read_status(stored);
  // A failure is shown for just under half an hour: at 1799 seconds old it still appears, at 1800
  // it doesn't.
  if (!status || now - status->at > 1799) return std::nullopt;
  // The line ends the message with a full stop of its own.
  std::string text = status->text;
  if (text.ends_with('.')) text.pop_back();
  return text;
}

void restore_standard_labels(std::vector<Label>& labels) {
  for (auto& standard : tags::standard_labels()) {
    // A match on either id or name counts as present. A standard label the user renamed isn't
    // added twice, and a user's own "news" blocks "News". Existing labels keep their edits and
    // order; missing ones go to the end.
    const bool present = std::any_of(labels.begin(), labels.end(), [&](const Label& l) {
      return l.id == standard.id || util::ascii_iequals(l.name, standard.name);
    });
    if (!present) labels.push_back(std::move(standard));
  }
}

void add_label(std::vector<Label>& labels) {
  // Starts enabled with a blank name and description, which the user fills in on the new card. The
  // id is made from the current list.
  labels.push_back(Label{tags::new_label_id(labels), "", "", true, LabelAction::Tag, kCranberry});
}

bool wakes_worker(const settings::AutoLabelConfig& before, const settings::AutoLabelConfig& after) {
  // True when labelling is switched on or its start moves to an earlier time, both of which can
  // bring in more mail. Renaming a label or changing its colour is saved without a wake.
  return after.enabled && (!before.enabled || after.since < before.since);
}

void show_auto_labels_page(mod::App& app) {
  if (!app.store) return;
  const theme::Palette& p = app.palette;
  const auto stored = tags::load_autolabel_settings(*app.store);
  // The widgets edit this copy; `stored` stays as loaded so that the two can be compared at the
  // end.
  auto config = stored;
  const auto engine = ai_ui::effective_engine(app);
  const int64_t now = app.host ? app.host->wall_now() : store::unix_now();
  const theme::Fonts* fonts = dialogs::settings_fonts();

  ImGui::PushTextWrapPos(0);
  widgets::text(
      "New Inbox mail is sorted into labels by AI. A label is a tag, so it also shows in "
      "Outlook, and each label can mark mail read or archive it.",
      p.text_muted);
  // This early exit pops the text wrap itself, because ImGui's push and pop calls must balance on
  // every path.
  if (!dialogs::assistant_usable(signatures::policy_disables_ai(),
                                 store::get_setting(*app.store, "ai_enabled"))) {
    ImGui::AlignTextToFramePadding();
    widgets::text("Auto labels use the assistant, which is turned off.");
    ImGui::SameLine();
    if (link("Assistant settings", {}, p)) to_assistant_tab(app);
    ImGui::PopTextWrapPos();
    return;
  }

  ImGui::Dummy(ImVec2(0, 6));
  if (fonts && fonts->medium) ImGui::PushFont(fonts->medium);
  const bool toggled = widgets::check_box("Label new Inbox mail automatically", config.enabled);
  if (fonts && fonts->medium) ImGui::PopFont();
  // A `since` of 0 means no start was ever set, so the first switch-on begins at the present and
  // leaves older mail alone. Switching off and on again keeps the earlier start.
  if (toggled && config.enabled && config.since == 0) config.since = now;

  ImGui::AlignTextToFramePadding();
  widgets::text(std::string("Sends the sender, subject and first lines of each new Inbox message "
                            "to ") +
                    destination(engine) + ".",
                p.text_muted);
  ImGui::SameLine();
  if (link("Change", {}, p)) to_assistant_tab(app);

  if (config.enabled) activity_row(app, config, now);
  labels_section(config, p);
  ImGui::PopTextWrapPos();

  // Most frames change nothing and stop here, without a write to the store.
  if (config == stored) return;
  tags::save_autolabel_settings(*app.store, config);
  // Sent after the save, so that settings read from the store on waking are the new ones. Without
  // an engine the settings are still saved.
  if (wakes_worker(stored, config) && app.engine) (void)app.engine->autolabel.send(util::Wake{});
}

void install_auto_labels_page() {
  // Registers the page for its tab; the settings window calls it from there.
  dialogs::set_settings_page(mod::SettingsTab::AutoLabels, &show_auto_labels_page);
}

}  // namespace ui::autolabel_ui
