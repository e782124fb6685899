// Draws the add-account dialog, "Add an email account", over the App's
// `add_account_form` (the record and its rules are in
// src/ui/accounts_ui/form.*), and carries out what it asks: the check on a
// thread of its own, then storing the account, its password and its mailbox.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/accounts.hpp"
#include "ui/accounts_ui/form.hpp"
#include "ui/mod/app.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/palette.hpp"

namespace ui::accounts_ui {

// Begins the dialog's window (title, close button bound to `open`); the
// modal host gives its standard frame. Call ImGui::End() after it.
using BeginWindow = std::function<bool(const char* title, bool* open)>;

// One frame of the dialog; nothing while the App holds no form. `fonts`
// gives the captions their faces (none: the default font).
void add_account_dialog(mod::App& app, const theme::Fonts* fonts, const BeginWindow& begin);

// The body: kind cards, help text, the fields and the Server settings.
// Answers true when Enter was pressed in the password field.
bool account_form(mod::App& app, AddAccountForm& form, const theme::Fonts* fonts);
// The folding Server settings section; sets `servers_edited` on a change.
void server_settings(const theme::Palette& palette, AddAccountForm& form);
// A server name, port and security row; true when any of them changed.
bool server_row(const char* label, std::string& host, uint16_t& port, std::string& security,
                const char* picker_id, bool imap);
bool security_picker(const char* id, std::string& security, uint16_t& port, bool imap);

// The two-line caption of an account kind: its name in the medium face at
// 14 points, in the selected title colour for the selected kind's index,
// and its description below.
struct CaptionColours {
  theme::Color title, selected_title, description;
  int selected = -1;
};
void kind_caption(std::string_view name, std::string_view description, int kind_index,
                  const CaptionColours& colours, const theme::Fonts* fonts);

// The steps of a frame that need no window, in the dialog's order.
// A job's answer, if one came: true when the account was added (the dialog
// closes). While none came, the window is asked to look again in 150 ms.
bool take_answer(mod::App& app, AddAccountForm& form);
// Connect: the checks, then the check job. Answers whether a job started.
bool connect(mod::App& app, AddAccountForm& form);
// Cancel while Connect's check runs: the check is stopped (its connections
// closed) and its answer dropped, so nothing is saved; the form keeps what
// was typed. Nothing without a check.
void stop_check(AddAccountForm& form);
// "Sign in with your browser": the look-up text's check, then the job.
bool sign_in_with_browser(mod::App& app, AddAccountForm& form);
// Stores the checked account: into the real cache (opened beside the demo
// one while the demo shows), then the switch from the demo or the first
// sync. An address that cache holds as a password account already is
// mended instead: its password and servers replaced, its mailbox (mail,
// folders, queued changes) kept and synced again. False with `form.error`
// set when something refused.
bool add_checked_account(mod::App& app, AddAccountForm& form);

}  // namespace ui::accounts_ui
