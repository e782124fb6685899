/*
 * Turns the update state into widgets: a settings section, a top bar button and a dialog. Small
 * functions that draw nothing work out the texts, the percentage and what is visible, and the
 * drawing functions follow their answers. The section and the top bar button reach the dialog only
 * through `dialog_requested`: a click sets it, and `update_dialog` reads it through
 * `dialog_shown`. The flag counts only while the state holds Ready, and closing the dialog clears
 * it. Checking and installing are handed to functions in `mod`.
 */
#include "ui/updater/updater.hpp"

#include <imgui.h>

#include <algorithm>

#include "store/store.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "update/update.hpp"
#include "util/version.hpp"

namespace ui::updater {

namespace {

using S = mod::UpdateState;
constexpr theme::Color kWhite{255, 255, 255, 255};

// An unset hook counts as no policy, so it is tested before it is called.
bool policy_disables(const mod::Updates& u) { return u.policy_disables && u.policy_disables(); }

// Null is a valid answer: `widgets::text` then keeps the current font.
ImFont* medium(const theme::Fonts* fonts) { return fonts ? fonts->medium : nullptr; }

}  // namespace

// Multiplying before dividing keeps the fraction: 2 of 3 bytes gives 200 / 3 = 66, where dividing
// first would give 0.
uint64_t download_percent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  // done × 100 overflows 64 bits for absurd sizes.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(done) * 100 / total);
}

SectionRow section_row(const mod::UpdateState& state) {
  SectionRow row;
  std::visit(
      [&row](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, S::Checking>) {
          row.spinner = true;
          row.text = "Checking\xe2\x80\xa6";
        } else if constexpr (std::is_same_v<T, S::Downloading>) {
          row.spinner = true;
          row.text = "Downloading " + s.version + "\xe2\x80\xa6 " +
                     std::to_string(download_percent(s.done, s.total)) + "%";
        } else if constexpr (std::is_same_v<T, S::Idle>) {
          row.check_now = true;
        } else if constexpr (std::is_same_v<T, S::UpToDate>) {
          row.check_now = true;
          row.text = "Up to date.";
        } else if constexpr (std::is_same_v<T, S::Failed>) {
          row.check_now = true;
          row.text = s.text;
          row.tone = SectionRow::Tone::Danger;
        } else {
          // Ready lands here, as would any alternative not named above, so one without
          // `release.version` would not compile.
          row.text = s.release.version + " is ready to install.";
          row.tone = SectionRow::Tone::Strong;
          row.install = true;
        }
      },
      state.value);
  return row;
}

// Notes of blanks alone must return early, since `b` is no position then. For "  Fix\n", `b` is 2
// and the last non-blank is at 4, so 3 characters are kept.
std::string shown_notes(const std::string& notes) {
  const char* blanks = " \t\r\n\f\v";
  const size_t b = notes.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return notes.substr(b, notes.find_last_not_of(blanks) - b + 1);
}

float notes_height(float window_height) {
  // The result stays within 80 and 220. A window 400 high gives 400 - 104 - 150 = 146; one 300
  // high gives 46, raised to 80; from 474 up it is 220.
  return std::min(std::max(std::max(window_height - 104, 120.0f) - 150, 80.0f), 220.0f);
}

std::optional<std::string> ready_button_label(const mod::UpdateState& state) {
  const auto* ready = std::get_if<S::Ready>(&state.value);
  if (!ready) return std::nullopt;
  return std::string(theme::icon::kDownload) + "  Update to " + ready->release.version;
}

bool dialog_shown(mod::Updates& updates) {
  if (!updates.dialog_requested) return false;
  if (std::holds_alternative<S::Ready>(updates.state.value)) return true;
  // Dropping the request here keeps the dialog from opening by itself when a later update becomes
  // ready.
  updates.dialog_requested = false;
  return false;
}

void updates_section(mod::App& app, const theme::Fonts* fonts) {
  const theme::Palette& p = app.palette;
  // Copied before any control runs, so a click handled below can't change what the rest of this
  // frame shows.
  const mod::UpdateState state = app.updates.state;
  ImGui::Dummy(ImVec2(0, 12));
  widgets::text("Updates", std::nullopt, medium(fonts), 14);
  widgets::text(std::string("You have Tamsivane ") + tamsivane::kVersion + ".", p.text_muted);
  if (policy_disables(app.updates)) {
    widgets::text(
        std::string(theme::icon::kShieldCheck) + " Updates are managed by your IT department.",
        p.text_muted);
    // Under a policy the section ends here, with neither the check box nor the buttons drawn.
    return;
  }
  // The check box flips this local copy. Only a change is written back, and only when there is a
  // store.
  bool automatic = mod::auto_update_enabled(app);
  if (widgets::check_box("Check for updates automatically", automatic) && app.store)
    (void)store::set_setting(*app.store, "auto_update", automatic ? "1" : "0");
  // Applies to the item drawn last, so it has to follow the check box directly.
  widgets::hover_text(
      "Checks every few hours and downloads new versions in the background. Nothing is "
      "installed until you choose Install.");

  const SectionRow row = section_row(state);
  bool after = false;
  // The first item drawn starts the line and each later one joins it, whichever the state leaves
  // out. Up to date gives the button then the text; Ready gives the text then Install.
  auto same_line = [&after] {
    if (after) ImGui::SameLine();
    after = true;
  };
  if (row.spinner) {
    same_line();
    widgets::spinner(14, p.accent);
  }
  if (row.check_now) {
    same_line();
    if (widgets::button(std::string(theme::icon::kRefresh) + "  Check now", {}))
      mod::start_update_check(app, true);
  }
  if (!row.text.empty()) {
    same_line();
    const theme::Color colour = row.tone == SectionRow::Tone::Danger   ? p.red
                                : row.tone == SectionRow::Tone::Strong ? p.accent_text
                                                                       : p.text_muted;
    widgets::text(row.text, colour);
  }
  if (row.install) {
    same_line();
    if (widgets::button(std::string(theme::icon::kDownload) + "  Install\xe2\x80\xa6", {}))
      app.updates.dialog_requested = true;
  }
}

float update_ready_button(mod::App& app, const theme::Fonts& fonts, float right, float mid) {
  const auto label = ready_button_label(app.updates.state);
  if (!label) return 0;
  ImFont* font = fonts.medium ? fonts.medium : ImGui::GetFont();
  const float size = 12;
  // Measured with the font and size that `AddText` uses below, so the box leaves 12 on either side
  // of the caption.
  const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, label->c_str());
  const ImVec2 box(ts.x + 24, 28);
  const ImVec2 min(right - box.x, mid - box.y / 2), max(right, mid + box.y / 2);
  const char* hover = "A new version is downloaded and ready to install";
  ImGui::SetCursorScreenPos(min);
  // This only takes the clicks and paints nothing. It comes before the painting because the hover
  // state picks the fill, and the hover text and the note both refer to it as the last item.
  const bool clicked = ImGui::InvisibleButton("##update-ready", box);
  const bool hovered = ImGui::IsItemHovered();
  widgets::hover_text(hover);
  widgets::note_last_item(widgets::DrawnItem::Kind::Button, *label, hover);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const theme::Color fill = hovered ? app.palette.accent_text : app.palette.accent;
  dl->AddRectFilled(min, max, theme::straight(fill), 8);
  dl->AddText(font, size, ImVec2(min.x + 12, mid - ts.y / 2), theme::straight(kWhite),
              label->c_str());
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (clicked) app.updates.dialog_requested = true;
  // The 6 is the gap to the neighbour: a caption 100 wide makes a box of 124 and answers 130.
  return box.x + 6;
}

void update_dialog(mod::App& app, const theme::Fonts* fonts, const BeginWindow& begin) {
  if (!dialog_shown(app.updates)) return;
  // `dialog_shown` answers true only for Ready, so this `get` can't throw. The copy keeps the
  // texts whole while the dialog is drawn.
  const S::Ready ready = std::get<S::Ready>(app.updates.state.value);
  const theme::Palette& p = app.palette;
  // Asked on every frame the dialog shows. An error replaces the closing note, disables the
  // install button and adds the download page button.
  const auto installed = update::ensure_installed_copy();
  bool open = true, install = false;
  if (begin("Update Tamsivane", &open)) {
    const float width = 440;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    widgets::text("Version " + ready.release.version + " is ready", std::nullopt, medium(fonts),
                  16);
    widgets::text(std::string("You have ") + tamsivane::kVersion + ".", p.text_muted);
    const std::string notes = shown_notes(ready.release.notes);
    if (!notes.empty()) {
      ImGui::Dummy(ImVec2(0, 8));
      const float most = notes_height(ImGui::GetMainViewport()->Size.y);
      const ImGuiStyle& style = ImGui::GetStyle();
      // The notes are measured at the wrap width they get inside the frame, 440 less the padding
      // on both sides, then the padding is added back in height. Short notes get a frame that
      // fits; longer ones scroll within `most`.
      const float wanted =
          ImGui::CalcTextSize(notes.c_str(), nullptr, false, width - 2 * style.WindowPadding.x).y +
          2 * style.WindowPadding.y;
      ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::straight(p.tint));
      ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
      if (ImGui::BeginChild("update-notes", ImVec2(width, std::min(wanted, most)), false,
                            ImGuiWindowFlags_AlwaysUseWindowPadding)) {
        // The child window doesn't inherit the outer wrap position; 0 wraps at its own right edge.
        ImGui::PushTextWrapPos(0);
        widgets::text(notes);
        ImGui::PopTextWrapPos();
      }
      // Needed even when `BeginChild` answers false, so it stands outside the `if`.
      ImGui::EndChild();
      ImGui::PopStyleVar();
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 8));
    if (!installed.ok())
      widgets::text(installed.error().message(), p.red);
    else
      widgets::text(
          "Tamsivane will close, update and reopen. Your mail, drafts and settings stay as they "
          "are.",
          p.text_muted);
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 10));
    {
      // The braces end the disabled state right after this button, so Later and the download page
      // stay usable.
      widgets::Disabled off(!installed.ok());
      widgets::ButtonLook look;
      look.fill = p.accent;
      look.text_colour = kWhite;
      if (widgets::button(std::string(theme::icon::kDownload) + "  Install and restart", {}, look))
        install = true;
    }
    ImGui::SameLine();
    // Takes the same path as the window's close button: both leave `open` false, which clears the
    // request below.
    if (widgets::button("Later", {})) open = false;
    if (!installed.ok()) {
      ImGui::SameLine();
      if (widgets::button(std::string(theme::icon::kExternalLink) + "  Open download page", {}))
        (void)app.host->open_address(kDownloadPage);
    }
  }
  ImGui::End();
  if (!open) app.updates.dialog_requested = false;
  // Runs after `End`, so the install never starts in the middle of an unfinished window.
  if (install) mod::install_update_and_restart(app);
}

}  // namespace ui::updater
