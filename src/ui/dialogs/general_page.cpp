/*
 * Draws the settings rows as a two-column table, label left and control right, and stores what the
 * user changes as text under a string key. The mark-read and notification rows edit the
 * preferences held in the App and then write them, while the undo-send and logo rows ask for the
 * current value again on every frame. The signatures button writes nothing and just switches the
 * tab. The helpers after the rows hold the rules for rounding and wording, apart from the drawing.
 */
#include "ui/dialogs/general_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "store/store.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/mod/remind.hpp"
#include "ui/theme/icons.hpp"
#include "ui/updater/updater.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace {

// Zero is the entry shown as "Off". The array has static storage, so the span that
// undo_send_choices() returns stays valid.
constexpr std::array<uint64_t, 5> kUndoChoices = {0, 5, 10, 20, 30};

constexpr const char* kBrandHelp =
    "Shows a sender's logo in place of their initials when the message passed DMARC and the "
    "brand publishes a BIMI record.\n"
    "Gold ring: backed by a Verified Mark Certificate. Grey ring: published by the brand, not "
    "certified.\n"
    "Sender domains are looked up over DNS-over-HTTPS (Cloudflare, then Google) and cached for "
    "a day.";

// A failed write is dropped: the page shows the stored value next frame.
void put(mod::App& app, const char* key, const std::string& value) {
  if (app.store) (void)store::set_setting(*app.store, key, value);
}

void label_cell(const char* text) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  widgets::text(text);
  ImGui::TableSetColumnIndex(1);
}

void mark_read_row(mod::App& app) {
  label_cell("Mark items as read");
  float value = static_cast<float>(app.prefs.mark_read_secs);
  ImGui::SetNextItemWidth(220);
  if (ImGui::SliderFloat("##mark-read", &value, 0, 10, "%.1f s after opening")) {
    // A drag reports many tiny changes, so the value is snapped before it is compared. With 2.5
    // stored, a drag to 2.6 snaps back to 2.5 and writes nothing, while 2.8 becomes 3.0 and is
    // written. Half steps are exact in a float, so the plain comparison holds.
    value = mark_read_step(value);
    if (value != static_cast<float>(app.prefs.mark_read_secs)) {
      app.prefs.mark_read_secs = value;
      put(app, "mark_read_secs", float_text(value));
    }
  }
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, "mark-read");
}

void notifications_row(mod::App& app) {
  label_cell("New mail notifications");
  if (widgets::check_box("Show a desktop notification", app.prefs.notifications))
    put(app, "notifications", app.prefs.notifications ? "1" : "0");
}

void undo_send_row(mod::App& app) {
  label_cell("Undo send");
  const uint64_t current = remind_ui::undo_send_secs(app);
  const std::string shown = undo_send_label(current);
  ImGui::SetNextItemWidth(140);
  const bool open = ImGui::BeginCombo("##undo-send", shown.c_str());
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, shown);
  if (open) {
    for (const uint64_t choice : kUndoChoices)
      if (widgets::selectable(undo_send_label(choice), choice == current))
        put(app, "undo_send_secs", std::to_string(choice));
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  settings_hint(app.palette, "to take a message back after you press Send");
}

void brand_logos_row(mod::App& app) {
  label_cell("Brand logos");
  std::optional<std::string> stored;
  if (app.store) stored = store::get_setting(*app.store, "bimi");
  // A missing key counts as on; a stored "0" is what turns the logos off.
  bool on = !(stored && *stored == "0");
  if (widgets::check_box("Show verified brand logos (BIMI)", on)) {
    put(app, "bimi", on ? "1" : "0");
    // Called after the write, so that a hook reading the setting can find the new value.
    if (app.clear_brand_logos_hook) app.clear_brand_logos_hook(app);
  }
  ImGui::SameLine();
  widgets::text(theme::icon::kInfo, app.palette.text_muted);
  widgets::hover_text(kBrandHelp);
}

void signatures_row(mod::App& app) {
  label_cell("Signatures");
  if (widgets::button(std::string(theme::icon::kPencilLine) + "  Manage signatures\xe2\x80\xa6",
                      {}))
    app.settings_tab = mod::SettingsTab::Signatures;
}

}  // namespace

std::string float_text(float value) {
  if (value == 0) return "0";  // also -0
  char buf[32];
  // to_chars ignores the locale, so the decimal mark is a point in every language. It writes no
  // closing null, so the string is built up to the end pointer.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

float mark_read_step(float value) {
  // std::clamp would let a NaN through, since comparisons with it are false.
  if (!std::isfinite(value)) return 0;
  // 2.7 doubles to 5.4, rounds to 5 and gives 2.5; 2.75 doubles to 5.5, rounds up to 6 and gives
  // 3.
  return std::clamp(std::round(value * 2) / 2, 0.0f, 10.0f);
}

std::span<const uint64_t> undo_send_choices() { return kUndoChoices; }

std::string undo_send_label(uint64_t seconds) {
  if (seconds == 0) return "Off";
  return std::to_string(seconds) + " seconds";
}

void general_page(mod::App& app) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 5));
  if (ImGui::BeginTable("gen", 2, ImGuiTableFlags_SizingFixedFit)) {
    mark_read_row(app);
    notifications_row(app);
    undo_send_row(app);
    brand_logos_row(app);
    signatures_row(app);
    ImGui::EndTable();
  }
  // Pushed before BeginTable, so it is popped even when the table is clipped and its rows are
  // skipped.
  ImGui::PopStyleVar();
  updater::updates_section(app, settings_fonts());
  ImGui::Dummy(ImVec2(0, 10));
  widgets::text(
      "Startup: cache opened and first view rendered in " + std::to_string(app.startup_ms) + " ms",
      app.palette.text_faint, settings_fonts() ? settings_fonts()->small : nullptr);
}

}  // namespace ui::dialogs
