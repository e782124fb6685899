/*
 * Draws the pop-up that asks for a moment, either for sending later or for bringing messages back,
 * and answers whether it is still open, cancelled or chosen. Each frame turns the typed phrase
 * into a list of choices, applies the keys to that list, then draws a backdrop and a card over it,
 * where clicks can still change the outcome. The phrase, the highlighted row and the focus flag
 * live in the caller's WhenPopup between frames. show_remind_me_popup runs this for the pop-up
 * held in app.remind and snoozes the messages once a time is chosen.
 */
#include "ui/remind_ui/when_popup.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "ui/mod/remind.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/card.hpp"
#include "util/unicode.hpp"

namespace ui::remind_ui {

namespace {

using theme::Color;
using theme::im;
using theme::with_alpha;

constexpr unsigned kSendLater = 0xE4F2, kAlarm = 0xE03A, kClock = 0xE087, kMoon = 0xE11E,
                   kCalendar = 0xE063, kSun = 0xE178, kCalendarDays = 0xE2B9;

// Writes the three-byte UTF-8 form, which is right only for code points from 0x800 to 0xFFFF; the
// icon constants above all lie there. 0xE4F2 becomes EE 93 B2.
std::string utf8(unsigned c) {
  std::string out;
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// Text that is blank or empty gives an empty string, which when_choices takes as "no filter". "
// Fri " gives "fri".
std::string lower_trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return util::to_lower(text.substr(first, last - first + 1));
}

ImFont* or_default(ImFont* f) { return f ? f : ImGui::GetFont(); }

// Takes a key out of this frame's input when it was just pressed.
bool take_key(ImGuiKey key) {
  ImGuiIO& io = ImGui::GetIO();
  const int index = ImGui::GetKeyIndex(key);
  // An unmapped key has no valid index, and both arrays below are indexed with it.
  if (index < 0 || index >= IM_ARRAYSIZE(io.KeysDownDuration)) return false;
  if (!ImGui::IsKeyPressed(index, true)) return false;
  // With the key marked as up, a later key test in this frame finds nothing, so the phrase field
  // does not react to it as well.
  io.KeysDownDuration[index] = -1.0f;
  io.KeysDown[index] = false;
  return true;
}

}  // namespace

// A phrase that parses gives one choice with an empty label, the mark of a typed time for the icon
// and the row. A blank phrase lets every preset through. Text that does not parse keeps the
// presets whose label contains it, in any letter case, so "even" finds "This evening" when that is
// on offer. The result may be empty.
std::vector<when::WhenChoice> when_choices(std::string_view phrase, int64_t now, util::Zone zone) {
  std::vector<when::WhenChoice> out;
  const auto parsed = when::parse(phrase, now, zone);
  if (parsed) out.push_back({"", parsed->at});
  const std::string filter = lower_trimmed(phrase);
  for (auto& preset : when::quick_choices(now, zone)) {
    if (filter.empty() ||
        (!parsed && util::to_lower(preset.label).find(filter) != std::string::npos))
      out.push_back(std::move(preset));
  }
  return out;
}

// Known labels are matched first, by their exact wording, so renaming a preset changes its icon.
// Other labels go by the local hour.
unsigned when_choice_icon(const when::WhenChoice& choice, util::Zone zone) {
  if (choice.label == "This evening") return kMoon;
  if (choice.label == "This weekend") return kCalendar;
  if (choice.label == "Later today") return kClock;
  if (choice.label == "Tomorrow morning") return kSun;
  if (choice.label.empty()) return kAlarm;
  // Tested before the conversion to local time, so a moment outside the range gets the plain
  // calendar without being converted.
  if (!when::labelled_year_range(choice.at)) return kCalendarDays;
  const auto local = when::local_time_of(zone, choice.at);
  // Subtracting the day's midnight leaves the time of day: 18:30 gives 18 and the moon, 17:59
  // gives 17 and the calendar.
  const auto hour = date::make_time(local - date::floor<date::days>(local)).hours().count();
  return hour >= 18 ? kMoon : kCalendarDays;
}

// The presence of message_ids tells the two uses apart: unset means sending later, set means
// snoozing. An empty list gets the wording for one message.
std::string when_explanation(const compose::WhenPopup& popup) {
  if (!popup.message_ids)
    return "Sent from this computer at that time, so it needs to be on. You can change or cancel "
           "it from the status bar.";
  if (popup.message_ids->size() < 2)
    return "The message leaves your inbox and comes back, unread, at that time.";
  return std::to_string(popup.message_ids->size()) +
         " messages leave the inbox and come back, unread, at that time.";
}

std::string when_hint(const compose::WhenPopup& popup) {
  return popup.message_ids ? "Remind me\xe2\x80\xa6  try \xe2\x80\x9c"
                             "2h\xe2\x80\x9d or \xe2\x80\x9c"
                             "fri 9am\xe2\x80\x9d"
                           : "Send later\xe2\x80\xa6  try \xe2\x80\x9ctomorrow 9am\xe2\x80\x9d";
}

// The card keeps 16 pixels free on each side and is at most 460 wide. A 1280 by 800 screen gives x
// 410 and y 120, since 16% of the height, 128, is over the limit; a 400 pixel wide screen gives
// width 368 and x 16. Flooring x keeps the card on whole pixels.
WhenCard when_card(float screen_width, float screen_height) {
  WhenCard card;
  card.width = std::min(screen_width - 32, 460.0f);
  card.x = std::floor((screen_width - card.width) / 2);
  card.y = std::clamp(screen_height * 0.16f, 56.0f, 120.0f);
  return card;
}

// Changes only the highlight and reports the outcome. Escape wins over Enter in the same frame,
// because Enter counts only while the outcome is still Open. With no choices, Enter does nothing
// and the pop-up stays open.
compose::WhenOutcome when_keys(compose::WhenPopup& popup,
                               const std::vector<when::WhenChoice>& choices, WhenKeys keys) {
  using Kind = compose::WhenOutcome::Kind;
  const size_t n = choices.size();
  // The list may have shrunk since the last frame, so the highlight is brought back in range
  // before it is used as an index.
  popup.highlighted = n == 0 ? 0 : std::min(popup.highlighted, n - 1);
  compose::WhenOutcome out;
  if (keys.escape) out.kind = Kind::Cancelled;
  if (n > 0) {
    if (keys.down) popup.highlighted = (popup.highlighted + 1) % n;
    // Adding n first keeps the unsigned value from going below zero: with 4 choices, up from row 0
    // gives (0 + 4 - 1) % 4 = 3.
    if (keys.up) popup.highlighted = (popup.highlighted + n - 1) % n;
    if (keys.enter && out.kind == Kind::Open) out = {Kind::Chosen, choices[popup.highlighted].at};
  }
  return out;
}

void time_entry_hint(Color color) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(color));
  ImGui::TextWrapped("%s",
                     "Keep typing: a time like \xe2\x80\x9c"
                     "3pm\xe2\x80\x9d, \xe2\x80\x9cmon\xe2\x80\x9d, "
                     "\xe2\x80\x9cnov 20\xe2\x80\x9d or \xe2\x80\x9cin 3 days\xe2\x80\x9d");
  ImGui::PopStyleColor();
}

compose::WhenOutcome show_when_popup(const theme::Palette& p, bool dark, const theme::Fonts& fonts,
                                     compose::WhenPopup& popup, int64_t now) {
  using Kind = compose::WhenOutcome::Kind;
  const auto zone = util::current_zone();
  // Built once from the phrase as it stood before this frame's typing, so the keys and the drawn
  // rows work on the same list.
  const auto choices = when_choices(popup.phrase, now, zone);

  // Keys first, before any field of this window sees them.
  WhenKeys keys;
  const ImGuiIO& io = ImGui::GetIO();
  // With a modifier held the keys are left in the input, so a combination such as Shift with an
  // arrow still reaches the field.
  if (!io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper) {
    keys.escape = take_key(ImGuiKey_Escape);
    keys.down = take_key(ImGuiKey_DownArrow);
    keys.up = take_key(ImGuiKey_UpArrow);
    keys.enter = take_key(ImGuiKey_Enter) || take_key(ImGuiKey_KeyPadEnter);
  }
  compose::WhenOutcome out = when_keys(popup, choices, keys);

  const ImVec2 screen = io.DisplaySize;
  constexpr ImGuiWindowFlags kBare =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  // The backdrop.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, dark ? 110 : 50));
  ImGui::Begin(
      "when-scrim", nullptr,
      kBare | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing);
  // The backdrop is brought to the front first and the card after it, which leaves the card on
  // top. The reverse order would cover the card.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::InvisibleButton("scrim", screen);
  // The button fills the screen, so a click beside the card cancels, even if a key chose something
  // in this frame.
  if (ImGui::IsItemClicked()) out = {Kind::Cancelled, 0};
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);

  // The card.
  const WhenCard card = when_card(screen.x, screen.y);
  ImGui::SetNextWindowPos(ImVec2(card.x, card.y));
  // A height of 0 leaves the height to the content, together with the auto-resize flag below.
  ImGui::SetNextWindowSize(ImVec2(card.width, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::im4(p.raised));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::im4(p.border));
  // The card takes the keyboard once, for its field.
  if (!popup.focus_requested) ImGui::SetNextWindowFocus();
  ImGui::Begin("when", nullptr, kBare | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetWindowPos();
  const float width = card.width;
  theme::fill_circle(dl, ImVec2(origin.x + 80, origin.y), 240, 70,
                     with_alpha(p.accent, dark ? 50 : 30));

  // The header row: the icon and the phrase field.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 16, origin.y + 14));
  {
    // The glyph string must outlive the field, which holds only a pointer to its characters.
    const std::string glyph = utf8(popup.message_ids ? kAlarm : kSendLater);
    const widgets::CardField field{"##when-phrase", when_hint(popup), glyph.c_str(), p.accent_text,
                                   p.text_faint,    fonts.icons,      fonts.body};
    // When the row reports true, the highlight returns to the first choice, as the old position
    // belonged to the previous list.
    if (widgets::card_input_row(field, origin, width, popup.phrase, popup.focus_requested))
      popup.highlighted = 0;
    ImGui::SetCursorScreenPos(ImVec2(origin.x, ImGui::GetItemRectMax().y + 10));
  }
  auto divider = [&] {
    const float y = ImGui::GetCursorScreenPos().y;
    dl->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + width, y), im(p.border), 1);
    ImGui::Dummy(ImVec2(width, 1));
  };
  divider();

  // The choices.
  ImGui::Dummy(ImVec2(width, 6));
  if (choices.empty()) {
    ImGui::Dummy(ImVec2(width, 10));
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 16, ImGui::GetCursorScreenPos().y));
    // The wrap position is relative to the window, hence the subtraction; it leaves 16 pixels free
    // at the right.
    ImGui::PushTextWrapPos(origin.x + width - 16 - ImGui::GetWindowPos().x);
    time_entry_hint(p.text_muted);
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(width, 10));
  } else {
    const float row_w = width - 12;
    // A copy for the whole loop, so exactly one row is drawn as highlighted; a change made by the
    // pointer below shows on the next frame. The subtraction is sound because the list is not
    // empty here.
    const auto highlighted = std::min(popup.highlighted, choices.size() - 1);
    for (size_t i = 0; i < choices.size(); ++i) {
      const auto& c = choices[i];
      const ImVec2 min(origin.x + 6, ImGui::GetCursorScreenPos().y);
      const ImVec2 max(min.x + row_w, min.y + 38);
      ImGui::SetCursorScreenPos(min);
      // All rows use the same button name, so the index tells them apart.
      ImGui::PushID(static_cast<int>(i));
      ImGui::InvisibleButton("when-row", ImVec2(row_w, 38));
      ImGui::PopID();
      const bool hovered = ImGui::IsItemHovered();
      // Only a moving pointer takes the highlight. One resting on a row would otherwise undo each
      // arrow key.
      if (hovered && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) popup.highlighted = i;
      if (ImGui::IsItemClicked()) out = {Kind::Chosen, c.at};
      const bool on = i == highlighted;
      if (on)
        theme::fill_rounded_rect(dl, min, max, 8, p.accent, with_alpha(p.accent, 120), true);
      else if (hovered)
        dl->AddRectFilled(min, max, im(p.hover), 8);
      const float mid = min.y + 19;
      const std::string glyph = utf8(when_choice_icon(c, zone));
      ImFont* icons = or_default(fonts.icons);
      const ImVec2 gs = icons->CalcTextSizeA(15, 1e9f, 0, glyph.c_str());
      dl->AddText(icons, 15, ImVec2(min.x + 18 - gs.x / 2, mid - gs.y / 2),
                  im(on ? p.accent_text : p.text_muted), glyph.c_str());
      const std::string when = when::relative_label(c.at, now, zone);
      ImFont* medium = or_default(fonts.medium);
      ImFont* body = or_default(fonts.body);
      // A typed time has no label, so its moment goes on the left with a return sign on the right.
      // A preset shows its label on the left and its moment on the right.
      const bool typed = c.label.empty();
      const std::string& left = typed ? when : c.label;
      ImFont* left_font = typed || on ? medium : body;
      const ImVec2 ls = left_font->CalcTextSizeA(14, 1e9f, 0, left.c_str());
      dl->AddText(left_font, 14, ImVec2(min.x + 38, mid - ls.y / 2), im(p.text), left.c_str());
      const std::string right = typed ? "\xe2\x86\xb5" : when;
      const float right_size = typed ? 12 : 12.5f;
      // Measured first so that the text can end 12 pixels from the row's right edge.
      const ImVec2 rs = body->CalcTextSizeA(right_size, 1e9f, 0, right.c_str());
      const Color right_color = typed ? p.text_faint : (on ? p.accent_text : p.text_faint);
      dl->AddText(body, right_size, ImVec2(max.x - 12 - rs.x, mid - rs.y / 2), im(right_color),
                  right.c_str());
    }
  }
  ImGui::Dummy(ImVec2(width, 6));
  divider();

  // The explanation.
  ImGui::Dummy(ImVec2(width, 8));
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 16, ImGui::GetCursorScreenPos().y));
  ImGui::PushFont(or_default(fonts.status));
  // Scales the status font to 12 pixels: a 16 pixel font gets 0.75. Set after the font is pushed
  // and put back to 1 before it is popped.
  ImGui::SetWindowFontScale(12.0f / or_default(fonts.status)->FontSize);
  ImGui::PushTextWrapPos(width - 16);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.text_muted));
  ImGui::TextUnformatted(when_explanation(popup).c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  ImGui::Dummy(ImVec2(width, 10));

  // Read before End, while the card is still the current window; the shadow below needs it.
  const ImVec2 size = ImGui::GetWindowSize();
  ImGui::End();
  // Two colours and four style variables were pushed for the card; the counts must change along
  // with the pushes.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
  widgets::card_shadow("when-scrim", origin, size, 14);
  return out;
}

// Takes the pop-up out of its slot while drawing, so the slot can receive a new one meanwhile. It
// goes back only while the outcome is Open; after a choice or a cancel the slot stays empty, which
// closes the pop-up.
void show_remind_me_popup(mod::App& app, const theme::Fonts& fonts) {
  if (!app.remind.remind_popup) return;
  compose::WhenPopup popup = std::move(*app.remind.remind_popup);
  app.remind.remind_popup.reset();
  // Kept to notice an edit, as drawing changes the phrase in place.
  const std::string typed = popup.phrase;
  const auto out =
      show_when_popup(app.palette, app.dark, fonts, popup, app.host ? app.host->wall_now() : 0);
  using Kind = compose::WhenOutcome::Kind;
  if (out.kind == Kind::Open) {
    // The choices follow the new text on the next frame.
    if (popup.phrase != typed && app.host) app.host->request_repaint();
    // A pop-up opened again by the frame's own actions stays the newer one.
    if (!app.remind.remind_popup) app.remind.remind_popup = std::move(popup);
    return;
  }
  // The ids can be moved out because the pop-up is not used again. A cancelled one snoozes
  // nothing.
  if (out.kind == Kind::Chosen && popup.message_ids)
    ensure_snoozed_folder(app, std::move(*popup.message_ids), out.moment);
  // Asks for one more frame so that the closed pop-up disappears from the screen.
  if (app.host) app.host->request_repaint();
}

}  // namespace ui::remind_ui
