/*
 * Shows the progress of a Microsoft sign-in and lets the user cancel it, switch to a code or try
 * again. `sign_in_window` copies the progress, `sign_in_body` picks the page for the form it
 * holds, and the buttons that change the sign-in only set flags in `SignInRequests`.
 * `apply_sign_in_requests` acts on those flags after the window has ended. Opening a page and
 * copying text have no bearing on the progress, so they go straight to the host.
 */
#include "ui/dialogs/sign_in_window.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/demo_sign_in.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace {

namespace icon = theme::icon;
using Progress = mod::SignInProgress;

constexpr float kWidth = 460;  // the wrapped text and a scroll bar
// The 20 points left over from `kWidth` keep a scroll bar from covering the wrapped text.
constexpr float kWrap = 440;

// Takes a pointer to member so that the null check on the fonts is made in one place; callers get
// null while no fonts are set.
ImFont* font_of(ImFont* theme::Fonts::*which) {
  const theme::Fonts* f = settings_fonts();
  return f ? f->*which : nullptr;
}

void open(mod::App& app, const std::string& address) {
  if (app.host) (void)app.host->open_address(address);
}

void starting_body(const theme::Palette& p) {
  widgets::spinner(14, p.text_muted);
  ImGui::SameLine();
  widgets::text("Opening Microsoft sign-in\xe2\x80\xa6");
}

void browser_body(const Progress::Browser& b, const theme::Palette& p, SignInRequests& requests,
                  mod::App& app) {
  widgets::text("Finish signing in in your browser", std::nullopt, font_of(&theme::Fonts::medium),
                15);
  widgets::text(
      "Pick your work or school account and approve Tamsivane's access. This window updates on "
      "its own when you're done.",
      p.text_muted);
  ImGui::Dummy(ImVec2(0, 8));
  widgets::spinner(14, p.text_muted);
  ImGui::SameLine();
  widgets::text("Waiting for the browser\xe2\x80\xa6", p.text_muted);
  ImGui::Dummy(ImVec2(0, 8));
  if (widgets::icon_button(icon::kExternalLink, "Open browser again", {})) open(app, b.url);
  ImGui::SameLine();
  if (widgets::icon_button(icon::kKeyboard, "Use a code instead", {})) requests.use_code = true;
  ImGui::SameLine();
  if (widgets::button("Cancel", {})) requests.cancel = true;
}

void code_body(const Progress::Code& c, const theme::Palette& p, SignInRequests& requests,
               mod::App& app) {
  widgets::text("Your browser has opened. Enter this code (already copied to your clipboard):");
  ImGui::Dummy(ImVec2(0, 6));
  widgets::text(c.user_code, p.accent_text, font_of(&theme::Fonts::bold), 28);
  ImGui::Dummy(ImVec2(0, 6));
  if (widgets::button("Open sign-in page", {})) open(app, c.verification_uri);
  ImGui::SameLine();
  if (widgets::button("Copy code", {}) && app.host) app.host->set_clipboard(c.user_code);
  ImGui::SameLine();
  if (widgets::button("Cancel", {})) requests.cancel = true;
  widgets::spinner(12, p.text_muted);
  ImGui::SameLine();
  widgets::text("Waiting for you to finish signing in\xe2\x80\xa6", p.text_muted);
}

// The approval link in a framed box, so it reads as something to send on.
void link_box(const std::string& link, const theme::Palette& p) {
  ImFont* small = font_of(&theme::Fonts::small);
  const float line = small ? 11.5f : ImGui::GetFontSize();
  const float height = ImGui::CalcTextSize(link.c_str(), nullptr, false, kWrap - 16).y * line /
                           ImGui::GetFontSize() +
                       12;
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 6));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(theme::straight(p.code)));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(theme::straight(p.border)));
  ImGui::BeginChild("approval-link", ImVec2(kWrap, height), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  widgets::text(link, std::nullopt, small, 11.5f);
  ImGui::EndChild();
  // Both counts must match the pushes above, two colors and three style variables; a mismatch
  // would leak into whatever is drawn next.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

void approval_body(const Progress::AdminApproval& a, const theme::Palette& p,
                   SignInRequests& requests, mod::App& app) {
  widgets::text(std::string(icon::kShieldAlert) + "  Your organization needs to approve Tamsivane",
                p.amber, font_of(&theme::Fonts::medium), 15);
  widgets::text(
      "Your IT administrator has restricted which apps people can sign in to. Send them this "
      "link; after they approve Tamsivane once, everyone in your organization can sign in.",
      p.text_muted);
  ImGui::Dummy(ImVec2(0, 8));
  link_box(a.link, p);
  ImGui::Dummy(ImVec2(0, 6));
  if (widgets::icon_button(icon::kCopy, "Copy approval link", {})) {
    if (app.host) app.host->set_clipboard(a.link);
    mod::push_toast(app, "Approval link copied");
  }
  ImGui::SameLine();
  if (widgets::icon_button(icon::kExternalLink, "I'm an admin: approve now", {})) open(app, a.link);
  ImGui::SameLine();
  if (widgets::icon_button(icon::kRefresh, "Try again", {})) requests.try_again = true;
  // The details stay folded away until the header is opened.
  if (ImGui::CollapsingHeader("Details")) widgets::text(a.details, p.text_faint);
}

}  // namespace

// The wrap position is set once here and holds for whichever page is drawn. The last branch of the
// visit takes any form not named before it, so a new form added to the progress needs a branch of
// its own ahead of it.
void sign_in_body(const mod::SignInProgress& progress, const theme::Palette& palette,
                  SignInRequests& requests, mod::App& app) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWrap);
  std::visit(
      [&](const auto& form) {
        using T = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<T, Progress::Starting>)
          starting_body(palette);
        else if constexpr (std::is_same_v<T, Progress::Browser>)
          browser_body(form, palette, requests, app);
        else if constexpr (std::is_same_v<T, Progress::Code>)
          code_body(form, palette, requests, app);
        else
          approval_body(form, palette, requests, app);
      },
      progress.form);
  ImGui::PopTextWrapPos();
}

// At most one request is carried out per frame, in this order: the code, another try, then cancel
// or close. Nothing happens when no flag is set and the window is still open.
void apply_sign_in_requests(mod::App& app, const SignInRequests& requests, bool closed) {
  if (requests.use_code) {
    // The browser sign-in must stop listening before the code one starts.
    mod::cancel_sign_in(app);
    mod::start_sign_in(app, true);
  } else if (requests.try_again) {
    mod::start_sign_in(app, false);
  } else if (requests.cancel || closed) {
    mod::cancel_sign_in(app);
  }
}

void sign_in_window(mod::App& app) {
  // A sign-in begun from the demo data reports here rather than through
  // the engine.
  mod::take_demo_sign_in_reports(app);
  if (!app.actions.sign_in_progress) return;
  // A copy, since the pages hold references into it while they draw and `app` is passed to them as
  // well.
  const mod::SignInProgress progress = *app.actions.sign_in_progress;
  const theme::Palette palette = app.palette;
  SignInRequests requests;
  bool open = true;
  if (modal_window("Sign in to Microsoft 365", &open, 0)) {
    // The body scrolls once it would be taller than the main window allows;
    // its height is measured the frame before.
    const float most = std::max(ImGui::GetMainViewport()->Size.y - 104, 120.0f);
    // Storage and id are taken before the child begins, so they belong to the outer window. Inside
    // the child both calls would refer to the child instead, and the height read here would not be
    // the one stored.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID measured = ImGui::GetID("sign-in-height");
    // The first frame has no measurement yet and starts at 40; the next one uses the real height.
    const float last = storage->GetFloat(measured, 40);
    if (ImGui::BeginChild("sign-in-body", ImVec2(kWidth, std::min(last, most)))) {
      sign_in_body(progress, palette, requests, app);
      // Read after the last item and still inside the child, where the cursor position is the
      // height of the content whatever the scroll offset. If the child is skipped, the old height
      // is kept.
      storage->SetFloat(measured, ImGui::GetCursorPosY());
    }
    ImGui::EndChild();
  }
  ImGui::End();
  // Waits until the window has ended, because these calls may change the progress that was being
  // drawn.
  apply_sign_in_requests(app, requests, !open);
}

}  // namespace ui::dialogs
