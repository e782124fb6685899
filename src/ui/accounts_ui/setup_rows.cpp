/*
 * Draws both rows afresh on each frame; a click is the return value of a button call in that
 * frame. Clicks are recorded in the caller's SignInRequests or SharedAddition, except for Cancel
 * during a browser sign-in, which sets the shared stop flag at once. Requests are only ever raised
 * here, so clearing them is up to the caller.
 */
#include "ui/accounts_ui/setup_rows.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::accounts_ui {

namespace {

constexpr const char* kLogIn = "\xee\x84\x8d";         // log-in
constexpr const char* kExternalLink = "\xee\x82\xb9";  // external-link
const theme::Color kWhite = theme::rgb(0xFFFFFF);

// The toolkit has no spinner of its own: an arc that turns with the time.
void spinner() {
  const float r = ImGui::GetTextLineHeight() / 2 - 1;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Draw-list calls don't move the layout cursor, so Dummy reserves the square. With a line height
  // of 16, r is 7, the square is 16 wide and its centre lies 8 in from each edge.
  ImGui::Dummy(ImVec2(2 * r + 2, 2 * r + 2));
  const ImVec2 c(at.x + r + 1, at.y + r + 1);
  // Six radians a second is nearly one turn a second; the 4.2 radians drawn are about two thirds
  // of the circle.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(c, r, start, start + 4.2f, 16);
  dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

}  // namespace

void sign_in_actions(const SignInRow& row, SignInRequests& requests) {
  if (row.busy) {
    spinner();
    ImGui::SameLine();
    // A browser sign-in comes first: with its flag present, `status` and `stoppable` are not
    // looked at.
    if (row.browser_stop) {
      widgets::text("Finish signing in in your browser, then choose Allow\xe2\x80\xa6");
      ImGui::SameLine();
      if (widgets::button("Cancel", {})) row.browser_stop->store(true);
      return;
    }
    if (!row.status.empty())
      widgets::text(row.status);
    else
      widgets::text(row.provider == "vintrelay"
                        ? "Finding your server and signing in\xe2\x80\xa6"
                        : "Signing in and checking the outgoing server\xe2\x80\xa6");
    if (row.stoppable) {
      ImGui::SameLine();
      if (widgets::button("Cancel", {})) requests.stop_check = true;
    }
    return;
  }
  widgets::ButtonLook accent;
  accent.fill = row.accent;
  accent.text_colour = kWhite;
  if (widgets::button(std::string(kLogIn) + "  Connect", {}, accent)) requests.connect = true;
  if (row.provider == "vintrelay") {
    ImGui::SameLine();
    if (widgets::button(std::string(kExternalLink) + "  Sign in with your browser",
                        "For a passkey, Microsoft 365 or an authenticator code. You sign in on "
                        "your server's own page; Tamsivane never sees your password or passkey."))
      requests.browser = true;
  }
  ImGui::SameLine();
  if (widgets::button("Cancel", {})) requests.cancel = true;
}

void shared_mailbox_row(const SharedMailboxRow& row, SharedAddition& pending) {
  ImGui::BeginGroup();
  ImGui::BeginGroup();
  widgets::text(row.name, std::nullopt, row.medium, 13.5f);
  widgets::text(row.address, row.muted);
  ImGui::EndGroup();
  const float left = ImGui::GetItemRectMin().x;
  ImGui::SameLine(0, 0);
  // Places the button at a fixed distance from the block's left edge, so buttons line up whatever
  // the name's length: a block at 20 puts it at 360.
  ImGui::SetCursorScreenPos(ImVec2(left + 340, ImGui::GetItemRectMin().y));
  const bool added =
      row.added && std::find(row.added->begin(), row.added->end(), row.address) != row.added->end();
  if (added) {
    widgets::text("Added", row.muted);
  } else {
    widgets::Disabled off(row.busy);
    // The strings are copied because the row holds only views, while the pending addition is
    // carried out after drawing.
    if (widgets::button("Add", {}) && !row.busy)
      pending = std::make_pair(std::string(row.address), std::string(row.name));
  }
  ImGui::EndGroup();
}

}  // namespace ui::accounts_ui
