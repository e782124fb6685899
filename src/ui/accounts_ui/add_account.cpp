#include "ui/accounts_ui/add_account.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <chrono>
#include <thread>

#include "ews/ews.hpp"
#include "imap/registry.hpp"
#include "settings/sign_in.hpp"
#include "ui/accounts_ui/setup_rows.hpp"
#include "store/mailboxes.hpp"
#include "ui/probe/probe.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/files.hpp"
#include "util/open_address.hpp"
#include "util/unicode.hpp"

namespace ui::accounts_ui {

namespace {

constexpr const char* kChevronRight = "\xee\x81\xaf";  // U+E06F chevron-right
constexpr const char* kShieldCheck = "\xee\x87\xbf";   // U+E1FF shield-check
constexpr const char* kExternalLink = "\xee\x82\xb9";  // U+E0B9 external-link
constexpr const char* kEwsPlaceholder = "https://mail.yourcompany.com/EWS/Exchange.asmx";
constexpr auto kPollEvery = std::chrono::milliseconds(150);
constexpr float kFieldWidth = 360, kHostWidth = 230, kPortWidth = 52, kPickerWidth = 100;

std::string trimmed(std::string_view s) { return std::string(util::trim_white_space(s)); }

// The jobs get the hosted service of this build and the window's wake-up,
// which may be called from their thread.
imap::RegistryContext job_context(const std::shared_ptr<imap::EwsService>& service) {
  imap::RegistryContext context;
  context.ews = service.get();
  return context;
}

Repaint job_repaint(const mod::App& app) { return app.updates.repaint; }

util::Sender<AccountAnswer> open_channel(AddAccountForm& form) {
  auto [tx, rx] = util::make_channel<AccountAnswer>();
  form.check_rx.emplace(std::move(rx));
  return std::move(tx);
}

void error_line(const theme::Palette& p, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.red));
  ImGui::TextUnformatted(theme::icon::kAttention);
  ImGui::SameLine();
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.c_str());
  if (probe::enabled()) probe::note_last_item(text + "##account-error");
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

bool labelled_row(const char* label) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::TableNextColumn();
  return true;
}

void kind_cards(const theme::Palette& p, AddAccountForm& form, const theme::Fonts* fonts) {
  int selected = -1;
  for (size_t i = 0; i < kKinds.size(); ++i)
    if (form.kind == kKinds[i].kind) selected = static_cast<int>(i);
  const CaptionColours colours{p.text, p.accent, p.text_muted, selected};
  for (size_t i = 0; i < kKinds.size(); ++i) {
    const bool on = static_cast<int>(i) == selected;
    if (i) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::im4(on ? p.accent_bg : p.window));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::im4(on ? p.accent : p.border));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::BeginChild("card", ImVec2(112, 58), true, ImGuiWindowFlags_NoScrollbar);
    const ImVec2 top = ImGui::GetCursorPos();
    ImGui::InvisibleButton("pick", ImVec2(100, 46));
    const bool clicked = ImGui::IsItemClicked();
    ImGui::SetCursorPos(top);
    kind_caption(kKinds[i].title, kKinds[i].subtitle, static_cast<int>(i), colours, fonts);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::PopID();
    if (clicked && !on) pick_kind(form, kKinds[i].kind);
  }
}

void help_line(const theme::Palette& p, const AddAccountForm& form) {
  const HelpText help = help_text(form.kind);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.text_muted));
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(help.text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (!help.link_text) return;
  widgets::ButtonLook link;
  link.frame_on_hover_only = true;
  link.text_colour = p.accent;
  if (widgets::button(std::string(kExternalLink) + "  " + help.link_text, "", link))
    (void)util::open_address(help.page);
}

bool port_field(const char* id, uint16_t& port) {
  std::string text = std::to_string(port);
  ImGui::SetNextItemWidth(kPortWidth);
  if (!ImGui::InputText(id, &text, ImGuiInputTextFlags_CharsDecimal)) return false;
  const auto parsed = parse_port(text);
  if (!parsed || *parsed == port) return false;
  port = *parsed;
  return true;
}

}  // namespace

void kind_caption(std::string_view name, std::string_view description, int kind_index,
                  const CaptionColours& colours, const theme::Fonts* fonts) {
  widgets::text(name, kind_index == colours.selected ? colours.selected_title : colours.title,
                fonts ? fonts->medium : nullptr, 14);
  widgets::text(description, colours.description);
}

bool security_picker(const char* id, std::string& security, uint16_t& port, bool imap) {
  bool changed = false;
  ImGui::SetNextItemWidth(kPickerWidth);
  if (ImGui::BeginCombo(id, security_label(security))) {
    for (const bool starttls : {false, true}) {
      const bool marked = security == (starttls ? "starttls" : "tls");
      if (ImGui::Selectable(starttls ? "STARTTLS" : "SSL/TLS", marked)) {
        choose_security(security, port, imap, starttls);
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

bool server_row(const char* label, std::string& host, uint16_t& port, std::string& security,
                const char* picker_id, bool imap) {
  ImGui::PushID(picker_id);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine(118);
  ImGui::SetNextItemWidth(kHostWidth);
  bool changed = ImGui::InputText("##host", &host);
  ImGui::SameLine();
  changed |= port_field("##port", port);
  ImGui::SameLine();
  changed |= security_picker((std::string("##") + picker_id).c_str(), security, port, imap);
  ImGui::PopID();
  return changed;
}

void server_settings(const theme::Palette& p, AddAccountForm& form) {
  const std::string toggle = std::string(form.servers_open ? theme::icon::kChevronDown : kChevronRight) +
                             "  Server settings";
  if (widgets::button(toggle, "")) form.servers_open = !form.servers_open;
  if (!form.servers_open) return;
  settings::Account& a = form.account;
  const settings::Account before = a;
  const bool vintrelay = a.provider == "vintrelay";
  server_row("Incoming (IMAP)", a.imap_host, a.imap_port, a.imap_security, "imap-sec", true);
  if (vintrelay) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Web services");
    ImGui::SameLine(118);
    ImGui::SetNextItemWidth(400);
    ImGui::InputTextWithHint("##ews", kEwsPlaceholder, &a.ews_url);
  } else {
    server_row("Outgoing (SMTP)", a.smtp_host, a.smtp_port, a.smtp_security, "smtp-sec", false);
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("User name");
  ImGui::SameLine(118);
  ImGui::SetNextItemWidth(kHostWidth);
  ImGui::InputTextWithHint("##user", "Usually your email address", &a.username);
  if (vintrelay) {
    widgets::text(
        "Leave these alone to have Tamsivane find the server from your email address. Change "
        "them only if your administrator gave you different ones.",
        p.text_muted);
  } else {
    ImGui::Checkbox("The server saves sent mail to Sent by itself", &a.smtp_saves_sent);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("On for Gmail, Proton and Zoho. Off: Tamsivane files a copy in Sent.");
  }
  if (a != before) form.servers_edited = true;
  if (shows_bridge_note(a))
    widgets::text(std::string(kShieldCheck) +
                      " Local servers like Proton Mail Bridge use their own certificate; Tamsivane "
                      "accepts it only for this computer (127.0.0.1).",
                  p.text_muted);
}

bool account_form(mod::App& app, AddAccountForm& form, const theme::Fonts* fonts) {
  const theme::Palette& p = app.palette;
  bool enter = false;
  const store::Mailbox* updating =
      settings::is_m365(app.config) ? mailbox_to_update(form, app.mailboxes) : nullptr;
  widgets::Disabled busy(form.check_rx.has_value());
  kind_cards(p, form, fonts);
  ImGui::Dummy(ImVec2(0, 10));
  help_line(p, form);
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 4));
  if (ImGui::BeginTable("acct-grid", 2)) {
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch);
    labelled_row("Email address");
    if (!form.focus_done) {
      ImGui::SetKeyboardFocusHere();
      form.focus_done = true;
    }
    ImGui::SetNextItemWidth(kFieldWidth);
    ImGui::InputTextWithHint("##address", address_placeholder(form.kind).c_str(), &form.address);
    labelled_row("Your name");
    ImGui::SetNextItemWidth(kFieldWidth);
    ImGui::InputTextWithHint("##name", "Shown to people you email", &form.display_name);
    labelled_row(password_label(form.kind).c_str());
    ImGui::SetNextItemWidth(kFieldWidth);
    enter = ImGui::InputText("##password", &form.password,
                             ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
    if (form.kind == "zoho") {
      labelled_row("Region");
      ImGui::SetNextItemWidth(kFieldWidth);
      if (ImGui::BeginCombo("##zoho-region", zoho_region_label(form.zoho_region).c_str())) {
        for (const auto& r : kZohoRegions)
          if (ImGui::Selectable(zoho_region_label(r.domain).c_str(), form.zoho_region == r.domain))
            pick_zoho_region(form, r.domain);
        ImGui::EndCombo();
      }
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TableNextColumn();
      bool pro = form.zoho_pro;
      if (ImGui::Checkbox("Paid plan or company (custom domain) account", &pro))
        set_zoho_pro(form, pro);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("These use Zoho's imappro / smtppro servers");
    }
    // An account added before keeps its months; the Mailboxes page sets them.
    if (!updating) {
      labelled_row("Keep offline");
      ImGui::SetNextItemWidth(kFieldWidth);
      if (ImGui::BeginCombo("##acct-months", offline_label(form.cache_months).c_str())) {
        for (uint32_t m : kOfflineMonths)
          if (ImGui::Selectable(offline_label(m).c_str(), form.cache_months == m))
            form.cache_months = m;
        ImGui::EndCombo();
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  if (updating) {
    ImGui::PushTextWrapPos(0);
    widgets::text(updating->address +
                      " is already added. Connect checks these settings and updates it; its mail, "
                      "folders and queued changes stay.",
                  p.text_muted);
    ImGui::PopTextWrapPos();
  }
  ImGui::Dummy(ImVec2(0, 6));
  server_settings(p, form);
  return enter;
}

bool take_answer(mod::App& app, AddAccountForm& form) {
  if (!form.check_rx) return false;
  auto got = form.check_rx->try_recv();
  if (!got.has_value()) {
    if (!got.closed()) {
      app.host->request_repaint_after(kPollEvery);
      return false;
    }
    // A job that ended without answering leaves nothing to wait for.
    form.check_rx.reset();
    form.sign_in_cancel.reset();
    form.check_progress.reset();
    form.check_stop.reset();
    return false;
  }
  AccountAnswer answer = std::move(*got.value);
  form.check_rx.reset();
  form.sign_in_cancel.reset();
  form.check_progress.reset();
  form.check_stop.reset();
  if (answer.error || !answer.account) {
    form.error = answer.error.value_or("The check ended without an answer.");
    return false;
  }
  form.account = std::move(*answer.account);
  std::string name = answer.display_name;
  if (answer.connection) {
    form.address = answer.connection->email;
    form.password = answer.connection->password;
    if (name.empty()) name = answer.connection->name;
  }
  if (util::trim_white_space(form.display_name).empty()) form.display_name = name;
  return add_checked_account(app, form);
}

bool connect(mod::App& app, AddAccountForm& form) {
  if (form.check_rx) return false;
  form.error = connect_error(form, settings::is_m365(app.config), app.mailboxes);
  if (form.error) return false;
  auto tx = open_channel(form);
  form.check_progress = std::make_shared<CheckProgress>();
  form.check_stop = std::make_shared<imap::net::Stopper>();
  // A Vintrelay check looks its server up first, which the row says itself.
  if (form.account.provider != "vintrelay")
    form.check_progress->set(check_step_text(imap::CheckStep::Incoming, form.account.imap_host));
  std::thread([tx = std::move(tx), account = form.account, password = form.password,
               edited = form.servers_edited, repaint = job_repaint(app),
               service = ews::make_service(), progress = form.check_progress,
               stop = form.check_stop]() mutable {
    imap::RegistryContext context = job_context(service);
    context.options.timeouts = check_timeouts();
    context.options.stop = std::move(stop);
    test_account_job(std::move(tx), std::move(account), std::move(password), edited,
                     std::move(repaint), std::move(context), std::move(progress));
  }).detach();
  return true;
}

void stop_check(AddAccountForm& form) {
  if (form.check_stop) form.check_stop->stop();
  // Without its receiver the check's late answer goes nowhere: nothing is saved.
  if (form.check_progress) form.check_rx.reset();
  form.check_progress.reset();
  form.check_stop.reset();
}

bool sign_in_with_browser(mod::App& app, AddAccountForm& form) {
  if (form.check_rx) return false;
  auto text = browser_sign_in_text(form);
  if (!text.ok()) {
    form.error = text.error().message();
    return false;
  }
  form.error.reset();
  form.sign_in_cancel = std::make_shared<std::atomic<bool>>(false);
  auto tx = open_channel(form);
  std::thread([tx = std::move(tx), text = std::move(text).value(), cancel = form.sign_in_cancel,
               repaint = job_repaint(app), service = ews::make_service()]() mutable {
    connect_vintrelay_job(std::move(tx), std::move(text), std::move(cancel), std::move(repaint),
                          job_context(service));
  }).detach();
  return true;
}

namespace {

// An address already in the cache may be given again to mend its account (a
// changed password or server): only a password account of its own, not a
// Microsoft 365 mailbox nor a shared one that signs in as its owner.
bool can_update(const store::Store& target, const store::Mailbox& mailbox) {
  if (mailbox.kind != store::MailboxKind::Imap) return false;
  const auto stored = imap::account_for(target, mailbox.address);
  return !stored || stored->shared_of.empty();
}

}  // namespace

bool add_checked_account(mod::App& app, AddAccountForm& form) {
  const std::string address = util::to_lower(util::trim_white_space(form.address));
  std::string name = trimmed(form.display_name);
  if (name.empty()) name = address.substr(0, address.find('@'));
  const bool m365 = settings::is_m365(app.config);
  settings::SignInConfig switched = app.config;
  switched.mode = "m365";

  // Into the real cache: the window's own, or the one the switch will open.
  std::optional<store::Store> opened;
  const store::Store* target = nullptr;
  if (m365) {
    if (app.store) target = &*app.store;
  } else {
    auto s = store::open((app.data_dir / settings::cache_file_name(switched)).string());
    if (!s.ok()) {
      form.error = s.error().message();
      return false;
    }
    opened.emplace(std::move(s).value());
    target = &*opened;
  }
  if (!target) {
    form.error = "The mail cache isn't open.";
    return false;
  }
  std::optional<store::Mailbox> existing;
  if (auto listed = store::list_mailboxes(*target); listed.ok())
    for (const auto& mb : *listed)
      if (util::ascii_iequals(mb.address, address)) existing = mb;
  if (existing && !can_update(*target, *existing)) {
    form.error = m365 ? address + " is already added." : "That account is already added.";
    return false;
  }

  const std::string data_dir = app.data_dir.string();
  if (auto s = imap::set_account_password(data_dir, address, form.password); !s.ok()) {
    form.error = s.error().message();
    return false;
  }
  if (auto s = imap::save_account(*target, address, form.account); !s.ok()) {
    form.error = s.error().message();
    return false;
  }
  int64_t id = 0;
  if (existing) {
    // Mended in place: the mailbox keeps its id, and with it its mail,
    // folders and queued changes. A name typed here is taken; the offline
    // months stay the Mailboxes page's.
    id = existing->id;
    if (!util::trim_white_space(form.display_name).empty() && name != existing->display_name) {
      store::Mailbox renamed = *existing;
      renamed.display_name = name;
      if (auto s = store::update_mailbox_settings(*target, renamed); !s.ok()) {
        form.error = s.error().message();
        return false;
      }
    }
  } else {
    auto added = store::add_mailbox(*target, address, name, store::MailboxKind::Imap,
                                    static_cast<int32_t>(form.cache_months));
    if (!added.ok()) {
      form.error = added.error().message();
      return false;
    }
    id = *added;
  }

  const std::string provider = imap::provider_display_name(form.account);
  const std::string done = provider + (existing ? " account updated. " : " account added. ");
  if (!m365) {
    // The rebuild reads the file: without it the new account would sit
    // unseen in the real cache, so a failed write switches nothing. A new
    // mailbox row goes again, or Connect again would find it a duplicate;
    // the account and password entries stay and are replaced then.
    auto written = util::write_file_atomic(app.data_dir / settings::kConfigFile,
                                           settings::config_text(switched));
    if (!written.ok()) {
      if (!existing) (void)store::remove_mailbox(*target, id);
      form.error = "Couldn't save the connection: " + written.error().message();
      return false;
    }
    app.config = switched;
    app.actions.rebuild_requested = true;
    mod::push_toast(app, done + "Switching from demo data to your mail\xe2\x80\xa6");
    return true;
  }
  if (app.engine) {
    app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SyncMailbox{id}});
    // Changes that waited for the sign-in go now, not at the next round.
    if (existing) app.engine->fast.send(engine::FastCommand{engine::FastCommand::ReplayQueue{}});
  }
  mod::reload_mailboxes(app);
  mod::push_toast(app, done + (existing ? "Syncing your mail again\xe2\x80\xa6"
                                        : "Downloading your mail\xe2\x80\xa6"));
  return true;
}

void add_account_dialog(mod::App& app, const theme::Fonts* fonts, const BeginWindow& begin) {
  if (!app.add_account_form) return;
  AddAccountForm form = std::move(*app.add_account_form);
  app.add_account_form.reset();
  if (take_answer(app, form)) return;
  track_presets(form);

  bool open = true;
  bool enter = false;
  SignInRequests buttons;
  if (begin("Add an email account", &open)) {
    // The height follows the content: the error line and the section come
    // and go.
    ImGui::SetWindowSize(ImVec2(ImGui::GetWindowWidth(), 0));
    enter = account_form(app, form, fonts);
    if (form.error) error_line(app.palette, *form.error);
    ImGui::Dummy(ImVec2(0, 4));
    SignInRow row;
    row.busy = form.check_rx.has_value();
    row.provider = form.kind;
    row.browser_stop = form.sign_in_cancel;
    row.accent = app.palette.accent;
    if (form.check_progress) row.status = form.check_progress->text();
    row.stoppable = form.check_stop != nullptr;
    sign_in_actions(row, buttons);
    if (!settings::is_m365(app.config))
      widgets::text(
          "You're looking at demo data. Adding a real account switches Tamsivane to your own mail.",
          app.palette.text_muted);
  }
  ImGui::End();

  if (!open || buttons.cancel) {  // the form goes, and a late answer with it
    stop_check(form);
    return;
  }
  if (buttons.stop_check) stop_check(form);
  if (buttons.browser) sign_in_with_browser(app, form);
  if (buttons.connect || enter) connect(app, form);
  // A form opened meanwhile (another "Add account…") wins.
  if (!app.add_account_form) app.add_account_form = std::move(form);
}

}  // namespace ui::accounts_ui
