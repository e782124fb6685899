#include "ui/dialogs/connection_page.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "ui/accounts_ui/form.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/format.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace {

namespace icon = theme::icon;

std::string with_icon(const char* glyph, std::string_view text) {
  return std::string(glyph) + "  " + std::string(text);
}

ImFont* medium_font() {
  const theme::Fonts* f = settings_fonts();
  return f ? f->medium : nullptr;
}

ImFont* small_font() {
  const theme::Fonts* f = settings_fonts();
  return f ? f->small : nullptr;
}

void avatar(const std::string& name) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(40, 40));
  const ImVec2 centre(at.x + 20, at.y + 20);
  const auto a = mod::avatar_for(name);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  theme::gradient_disc(dl, centre, 19, theme::Color{a.first.r, a.first.g, a.first.b, a.first.a},
                       theme::Color{a.second.r, a.second.g, a.second.b, a.second.a});
  const ImVec2 size = ImGui::CalcTextSize(a.initials.c_str());
  dl->AddText(ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), IM_COL32_WHITE,
              a.initials.c_str());
}

void heading(std::string_view text) { widgets::text(text, std::nullopt, medium_font(), 16); }

// The line under the card or heading that names what the page is about.
void signed_out_header(const mod::App& app, const theme::Palette& p) {
  const store::Mailbox* shown = connection_mailbox(app);
  heading("You're signed out");
  widgets::text((shown ? shown->address : std::string()) +
                    " isn't syncing. Its downloaded mail is still here; sign in to pick up where "
                    "you left off.",
                p.text_muted);
}

// Accounts with passwords of their own sign in by themselves; nothing here
// is signed out.
void other_accounts_header(const mod::App& app, const theme::Palette& p) {
  std::string addresses;
  for (const auto& m : app.mailboxes) addresses += (addresses.empty() ? "" : ", ") + m.address;
  heading("Your email accounts");
  const bool one = app.mailboxes.size() == 1;
  widgets::text(addresses +
                    (one ? " syncs with its own server." : " sync with their own servers.") +
                    " Mailboxes & Cache shows how each mailbox is doing.",
                p.text_muted);
}

void connect_header(const theme::Palette& p) {
  heading("Connect your Microsoft 365 account");
  widgets::text(
      "Sign in with your work or school account. Your shared mailboxes, calendars and contacts "
      "come along; nothing to register or configure.",
      p.text_muted);
}

void other_accounts(mod::App& app, const theme::Palette& p) {
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::Separator();
  widgets::text("Other email accounts", std::nullopt, medium_font(), 14);
  widgets::text(microsoft_365_in_use(app)
                    ? "Add Gmail, Proton Mail, Zoho Mail or any IMAP account alongside Microsoft 365."
                    : "Add Gmail, Proton Mail, Zoho Mail or any IMAP account.",
                p.text_muted);
  if (widgets::button(with_icon(icon::kPlus, "Add account\xe2\x80\xa6"), {}))
    request_add_account(app);
  widgets::text("Data folder: " + app.data_dir.string(), p.text_faint, small_font());
}

}  // namespace

const store::Mailbox* connection_mailbox(const mod::App& app) {
  for (const auto& m : app.mailboxes)
    if (m.kind == store::MailboxKind::Primary) return &m;
  return app.mailboxes.empty() ? nullptr : &app.mailboxes.front();
}

bool microsoft_365_in_use(const mod::App& app) {
  return settings::is_m365(app.config) &&
         std::any_of(app.mailboxes.begin(), app.mailboxes.end(),
                     [](const store::Mailbox& m) { return m.kind != store::MailboxKind::Imap; });
}

ConnectionHeader connection_header(const mod::App& app) {
  if (!settings::is_m365(app.config) || app.mailboxes.empty()) return ConnectionHeader::Connect;
  if (!microsoft_365_in_use(app)) return ConnectionHeader::OtherAccounts;
  const store::Mailbox* shown = connection_mailbox(app);
  if (mod::signed_in(app) && shown->kind == store::MailboxKind::Primary)
    return ConnectionHeader::AccountCard;
  return ConnectionHeader::SignedOut;
}

bool connection_changed(const settings::SignInConfig& form, const settings::SignInConfig& saved) {
  return form != saved;  // every byte counts: nothing is trimmed
}

void apply_connection(mod::App& app, const settings::SignInConfig& form) {
  // The rebuild reads the file back: without it the change would be lost
  // while looking applied.
  if (auto saved = settings::save_config(form, app.data_dir); !saved.ok()) {
    mod::push_error_toast(app, "Couldn't save the connection: " + saved.error().full());
    return;
  }
  app.config = form;
  app.actions.rebuild_requested = true;
}

void request_add_account(mod::App& app) {
  app.add_account_form = accounts_ui::new_account_form("gmail");
}

void account_buttons(mod::App& app) {
  if (widgets::button(with_icon(icon::kSignOut, "Sign out"), {})) mod::sign_out(app);
  ImGui::SameLine();
  if (widgets::button(with_icon(icon::kRefresh, "Refresh sign-in"),
                      "Sign in again and review Tamsivane's permissions, without signing out. Use "
                      "this when a feature asks for a new permission or your session stops "
                      "working."))
    mod::refresh_sign_in(app);
}

void account_card(mod::App& app, const store::Mailbox& mailbox) {
  const theme::Palette& p = app.palette;
  avatar(mailbox.display_name);
  ImGui::SameLine();
  ImGui::BeginGroup();
  widgets::text(mailbox.display_name, std::nullopt, medium_font(), 15);
  widgets::text(mailbox.address + " \xc2\xb7 Microsoft 365", p.text_muted);
  ImGui::EndGroup();
  ImGui::SameLine(0, 16);
  ImGui::BeginGroup();
  account_buttons(app);
  ImGui::EndGroup();
}

void sign_in_row(mod::App& app) {
  widgets::ButtonLook look;
  look.fill = app.palette.accent;
  look.text_colour = theme::rgb(0xFFFFFF);
  if (widgets::button(with_icon(icon::kSignIn, "Sign in with Microsoft"),
                      "Opens your browser to sign in", look))
    mod::start_sign_in(app, false);
  if (!settings::is_m365(app.config)) {
    ImGui::SameLine(0, 10);
    widgets::text("You're looking at demo data.", app.palette.text_faint);
  }
}

void connection_grid(settings::SignInConfig& form) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 8));
  const std::pair<const char*, std::pair<std::string*, const char*>> fields[] = {
      {"Application (client) ID", {&form.client_id, "blank = Tamsivane"}},
      {"Tenant", {&form.tenant, "blank = any organization"}},
  };
  if (begin_form("conn", {"Data source", fields[0].first, fields[1].first})) {
    form_label("Data source");
    if (widgets::radio("Microsoft 365", form.mode == "m365")) form.mode = "m365";
    ImGui::SameLine();
    if (widgets::radio("Demo (offline sample data)", form.mode == "demo")) form.mode = "demo";
    for (const auto& [label, field] : fields) {
      form_label(label);
      ImGui::SetNextItemWidth(340);
      ImGui::PushID(label);
      ImGui::InputTextWithHint("##field", field.second, field.first);
      ImGui::PopID();
    }
    end_form();
  }
  ImGui::PopStyleVar();
}

void connection_apply_row(mod::App& app, const settings::SignInConfig& form) {
  {
    widgets::Disabled off(!connection_changed(form, app.config));
    if (widgets::button("Apply", {})) apply_connection(app, form);
  }
  if (settings::is_m365(app.config)) {
    ImGui::SameLine();
    if (widgets::button(with_icon(icon::kKeyboard, "Sign in with a code instead"),
                        "For machines without a browser, or if your organization blocks browser "
                        "sign-in"))
      mod::start_sign_in(app, true);
  }
}

void connection_advanced(mod::App& app, settings::SignInConfig& form) {
  const theme::Palette& p = app.palette;
  widgets::text(
      "Only if your organization requires its own app registration. Leave the client ID blank "
      "to use Tamsivane's.",
      p.text_faint);
  ImGui::Dummy(ImVec2(0, 4));
  connection_grid(form);
  connection_apply_row(app, form);
}

void connection_page(mod::App& app) {
  const theme::Palette p = app.palette;
  ImGui::PushTextWrapPos(0);
  const ConnectionHeader header = connection_header(app);
  if (header == ConnectionHeader::AccountCard) {
    account_card(app, *connection_mailbox(app));
  } else if (header == ConnectionHeader::OtherAccounts) {
    ImGui::Dummy(ImVec2(0, 4));
    other_accounts_header(app, p);
  } else {
    ImGui::Dummy(ImVec2(0, 4));
    if (header == ConnectionHeader::SignedOut)
      signed_out_header(app, p);
    else
      connect_header(p);
    ImGui::Dummy(ImVec2(0, 10));
    sign_in_row(app);
  }
  if (app.actions.sign_in_error) {
    ImGui::Dummy(ImVec2(0, 6));
    widgets::text(std::string(icon::kAttention) + " " + *app.actions.sign_in_error, p.red);
  }
  ImGui::Dummy(ImVec2(0, 14));
  ImGui::PushStyleColor(ImGuiCol_Text,
                        ImGui::ColorConvertU32ToFloat4(theme::straight(p.text_muted)));
  const bool advanced = ImGui::CollapsingHeader("Advanced###conn-adv");
  ImGui::PopStyleColor();
  if (advanced) {
    // Drawn on a copy taken out of the App and put back after: Apply, in the
    // middle of it, replaces the App's configuration.
    settings::SignInConfig form = app.conn_form.value_or(app.config);
    app.conn_form.reset();
    connection_advanced(app, form);
    app.conn_form = std::move(form);
  }
  ImGui::Dummy(ImVec2(0, 10));
  widgets::text("Connected to: " + mod::account_kinds_text(app), p.text_faint, small_font());
  other_accounts(app, p);
  ImGui::PopTextWrapPos();
}

}  // namespace ui::dialogs
