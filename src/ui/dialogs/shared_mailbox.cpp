/*
 * Offers the choice of account, looks up the mailboxes it can open and turns a clicked row or a
 * typed address into one add command. `mod::SharedMailboxForm` holds all state between frames, and
 * an empty `owner` in it means the Microsoft 365 route. Each frame `add_shared_mailbox_window`
 * settles the owner and the lookup through `shared_mailbox_frame`, then draws the body, then acts
 * on what the body returned. The lookup runs on a detached thread and answers over a channel that
 * is polled once a frame, so the drawing thread never waits for it.
 */
#include "ui/dialogs/shared_mailbox.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "ews/ews.hpp"
#include "imap/registry.hpp"
#include "ui/accounts_ui/setup_rows.hpp"
#include "ui/dialogs/jobs.hpp"
#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/unicode.hpp"

namespace ui::dialogs {

using Form = mod::SharedMailboxForm;

// Asks the store for the account behind each imap mailbox on every call, and the window calls this
// once a frame while it is open. Without a store the list is empty, which leaves the owner combo
// undrawn.
std::vector<std::pair<std::string, std::string>> shared_mailbox_owners(const mod::App& app) {
  std::vector<std::pair<std::string, std::string>> owners;
  if (!app.store) return owners;
  for (const auto& mb : app.mailboxes) {
    if (mb.kind != store::MailboxKind::Imap) continue;
    const auto account = imap::account_for(*app.store, mb.address);
    if (account && account->provider == "vintrelay" && account->shared_of.empty())
      owners.emplace_back(mb.address, mb.display_name);
  }
  return owners;
}

bool microsoft365_available(const mod::App& app) {
  return app.graph && app.graph->is_signed_in() &&
         std::any_of(app.mailboxes.begin(), app.mailboxes.end(), [](const store::Mailbox& mb) {
           return mb.kind == store::MailboxKind::Primary;
         });
}

// Lower-cased with ASCII rules only, so text compared with these has to be lowered the same way.
std::vector<std::string> existing_addresses(const mod::App& app) {
  std::vector<std::string> out;
  for (const auto& mb : app.mailboxes) out.push_back(util::ascii_lower(mb.address));
  return out;
}

LookupStart lookup_start(const mod::App& app) {
  // Everything the thread needs is captured by value, because the detached thread can outlive both
  // this call and the frame that started it. No reference to `app` may get in here.
  return [cache = app.cache_path, data_dir = app.data_dir.string(), repaint = app.repaint](
             util::Sender<mod::SharedMailboxListing> answers, const std::string& owner) {
    // `mutable` lets the body move `answers` on into the job; in a plain lambda the captured
    // sender would be const.
    std::thread([answers = std::move(answers), cache, data_dir, owner, repaint]() mutable {
      // The thread owns the service and `context` only borrows it through a raw pointer, so
      // `service` has to stay declared here until the job returns.
      auto service = ews::make_service();
      imap::RegistryContext context;
      context.ews = service.get();
      list_shared_mailboxes_job(std::move(answers), cache, data_dir, owner, repaint, context);
    }).detach();
  };
}

bool shared_mailbox_frame(Form& form,
                          const std::vector<std::pair<std::string, std::string>>& owners,
                          bool microsoft365, const LookupStart& start) {
  const auto is_owner = [&](const std::string& a) {
    return std::any_of(owners.begin(), owners.end(), [&](const auto& o) { return o.first == a; });
  };
  // An owner can vanish between frames, for example when its mailbox is removed. Clearing it first
  // lets the next line pick a replacement before any lookup is started for a stale address.
  if (!form.owner.empty() && !is_owner(form.owner)) form.owner.clear();
  // With Microsoft 365 available an empty owner is a valid choice and stays. Without it the first
  // Vintrelay account is taken; with neither, the owner stays empty.
  if (form.owner.empty() && !microsoft365 && !owners.empty()) form.owner = owners.front().first;

  if (form.lookup_rx) {
    if (auto got = form.lookup_rx->try_recv(); got.has_value()) {
      // Filed under the address the lookup was started for, not under the current owner. If the
      // user switches from A to B and A's answer arrives next, it is stored as A's,
      // `listed_for_owner` below is false for B, and B gets a lookup of its own.
      form.listed_for = form.lookup_for;
      form.listing = std::move(*got.value);
      form.state = Form::State::Listed;
      form.lookup_rx.reset();
    }
  }

  // These two flags keep a lookup from being started again on every frame: one covers the wait,
  // the other the time after the answer. A listing that carries an error counts as listed too, so
  // a failure isn't retried frame after frame.
  const bool running_for_owner = form.lookup_rx && form.lookup_for == form.owner;
  const bool listed_for_owner = form.state == Form::State::Listed && form.listed_for == form.owner;
  if (!form.owner.empty() && !running_for_owner && !listed_for_owner) {
    form.lookup_for = form.owner;
    auto [tx, rx] = util::make_channel<mod::SharedMailboxListing>();
    // Replacing the receiver drops the one of an earlier owner, so a late answer for that owner
    // can no longer reach the form.
    form.lookup_rx.emplace(std::move(rx));
    // Puts the body back to its spinner; otherwise the previous owner's rows would show under the
    // new owner while the lookup runs.
    form.state = Form::State::NoneYet;
    if (start) start(std::move(tx), form.owner);
  }
  // The window uses this to ask for another frame 150 ms later, so that the channel is polled even
  // when there is no input.
  return form.lookup_rx.has_value();
}

void request_shared_mailbox(mod::App& app, Form& form, const std::string& address,
                            const std::string& name) {
  // `adding` is the guard against sending twice. Pressing Enter in the address field still yields
  // a request while the Add button is replaced by the spinner, and that request ends here.
  if (form.adding) return;
  form.adding = true;
  form.error.reset();
  if (!app.engine) return;
  const auto months = static_cast<int32_t>(form.cache_months);
  // The owner picks the command: empty sends `AddMailbox` without the name, anything else sends
  // `AddImapSharedMailbox` with the owner whose sign-in is used.
  if (form.owner.empty())
    (void)app.engine->sync.send(engine::SyncCommand{
        engine::SyncCommand::AddMailbox{address, months, store::MailboxKind::Shared}});
  else
    (void)app.engine->sync.send(engine::SyncCommand{
        engine::SyncCommand::AddImapSharedMailbox{form.owner, address, name, months}});
}

std::optional<std::string> typed_address(const std::string& address) {
  std::string t(util::trim_white_space(address));
  if (t.find('@') == std::string::npos) return std::nullopt;
  return t;
}

float shared_list_height(float screen_height) {
  // The result stays between 80 and 190. A screen 1080 high gives 776, cut to 190; 450 gives 346 -
  // 200 = 146; 300 gives -4, raised to 80.
  return std::min(std::max(std::max(screen_height - 104, 120.0f) - 200, 80.0f), 190.0f);
}

const std::vector<uint32_t>& offline_periods() {
  // Zero stands for all mail and comes last, after the longest period; `offline_period_label` has
  // to test for it before it builds "N months".
  static const std::vector<uint32_t> periods = {1, 3, 6, 12, 24, 0};
  return periods;
}

std::string offline_period_label(uint32_t months) {
  if (months == 0) return "All";
  if (months == 1) return "1 month";
  return std::to_string(months) + " months";
}

namespace {

std::string owner_label(const std::string& owner) {
  return owner.empty() ? std::string("Microsoft 365") : "Vintrelay \xc2\xb7 " + owner;
}

// The window's body; the request it makes, as (address, name).
accounts_ui::SharedAddition shared_mailbox_body(
    mod::App& app, Form& form, const std::vector<std::pair<std::string, std::string>>& owners,
    bool microsoft365, bool* cancel) {
  const auto& p = app.palette;
  const theme::Fonts* fonts = settings_fonts();
  accounts_ui::SharedAddition request;
  ImGui::BeginGroup();
  // An empty item that holds the group at 460 wide, whatever the texts below it measure.
  ImGui::Dummy(ImVec2(460, 0));
  if (!owners.empty()) {
    widgets::text("Open it with:");
    ImGui::SetNextItemWidth(300);
    if (ImGui::BeginCombo("##owner", owner_label(form.owner).c_str())) {
      // Microsoft 365 is offered only while it is available. Choosing it empties the owner, and
      // the next frame then starts no lookup.
      if (microsoft365 && ImGui::Selectable("Microsoft 365", form.owner.empty())) {
        form.owner.clear();
        form.error.reset();
      }
      for (const auto& [address, name] : owners)
        if (ImGui::Selectable(owner_label(address).c_str(), form.owner == address)) {
          form.owner = address;
          form.error.reset();
        }
      ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 4));
  }
  if (!form.owner.empty()) {
    if (form.state == Form::State::NoneYet) {
      widgets::spinner(14, p.text_muted);
      ImGui::SameLine();
      widgets::text("Looking for your shared mailboxes\xe2\x80\xa6", p.text_muted);
    } else if (form.listing.error) {
      widgets::text(*form.listing.error, p.text_muted);
    } else if (form.listing.mailboxes.empty()) {
      static constexpr const char* kNoneListed =
          "The server doesn't list any shared mailboxes for this account. If you were just added "
          "to one, type its address below.";
      ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.text_muted));
      ImGui::TextWrapped("%s", kNoneListed);
      ImGui::PopStyleColor();
      widgets::note_last_item(widgets::DrawnItem::Kind::Text, kNoneListed);
    } else {
      widgets::text("Shared mailboxes you can open:", p.text_muted);
      const auto added = existing_addresses(app);
      // Counts 40 points for each row, so three mailboxes ask for 120 and ten ask for 400, which
      // `shared_list_height` cuts down and the child window scrolls.
      const float rows = static_cast<float>(form.listing.mailboxes.size()) * 40;
      ImGui::BeginChild(
          "##offered",
          ImVec2(440, std::min(rows, shared_list_height(ImGui::GetIO().DisplaySize.y))));
      for (const auto& [address, name] : form.listing.mailboxes) {
        accounts_ui::shared_mailbox_row(
            {name, address, &added, form.adding, p.text_muted, fonts ? fonts->medium : nullptr},
            request);
        ImGui::Dummy(ImVec2(0, 2));
      }
      ImGui::EndChild();
    }
    ImGui::Dummy(ImVec2(0, 6));
    widgets::text("Or type the shared mailbox's email address:");
  } else {
    widgets::text("Email address of the shared mailbox:");
  }
  // Not while another item is held: taking the keyboard then would steal the
  // press of the title bar's close button.
  if (!form.adding && form.address.empty() && form.owner.empty() && !ImGui::IsAnyItemActive())
    ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(420);
  const bool enter = ImGui::InputTextWithHint(
      "##shared-address", form.owner.empty() ? "helpdesk@contoso.com" : "helpdesk@fabrikam.com",
      &form.address, ImGuiInputTextFlags_EnterReturnsTrue);
  widgets::text("Keep mail offline for:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120);
  if (ImGui::BeginCombo("##offline", offline_period_label(form.cache_months).c_str())) {
    for (uint32_t m : offline_periods())
      if (ImGui::Selectable(offline_period_label(m).c_str(), form.cache_months == m))
        form.cache_months = m;
    ImGui::EndCombo();
  }
  ImGui::PushStyleColor(ImGuiCol_Text, theme::im4(p.text_muted));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
  ImGui::TextUnformatted(
      form.owner.empty()
          ? "You need Full Access to the mailbox. It's added straight away and syncs on its own, "
            "so a slow or large shared mailbox never holds up yours."
          : "You need to be on the mailbox's member list. It uses the same sign-in as your own "
            "mailbox, and mail you send from it goes out as the shared address.");
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (form.error) widgets::text(*form.error, p.red);
  ImGui::Dummy(ImVec2(0, 6));
  // Enter in the address field counts as a press of Add.
  bool add = enter;
  if (form.adding) {
    widgets::spinner(14, p.text_muted);
    ImGui::SameLine();
    widgets::text("Checking access\xe2\x80\xa6", p.text_muted);
  } else if (widgets::button("Add", {})) {
    add = true;
  }
  ImGui::SameLine();
  if (widgets::button("Cancel", {})) *cancel = true;
  // A row clicked in the same frame wins over the typed text. A typed address has no display name,
  // so the name is sent empty.
  if (add && !request)
    if (auto address = typed_address(form.address))
      request = std::make_pair(*address, std::string());
  ImGui::EndGroup();
  return request;
}

}  // namespace

void add_shared_mailbox_window(mod::App& app) {
  Form& form = app.menus.shared_mailbox;
  if (!form.open()) return;
  const auto owners = shared_mailbox_owners(app);
  const bool microsoft365 = microsoft365_available(app);
  // Runs before the body so that a listing which has just arrived is drawn in this same frame.
  if (shared_mailbox_frame(form, owners, microsoft365, lookup_start(app)) && app.host)
    app.host->request_repaint_after(std::chrono::milliseconds(150));
  bool open = true;
  accounts_ui::SharedAddition request;
  bool cancel = false;
  if (modal_window("Add Shared Mailbox", &open, 480)) {
    request = shared_mailbox_body(app, form, owners, microsoft365, &cancel);
    // The `false` turns key repeat off, so holding Escape counts as one press.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) cancel = true;
  }
  // Called whether or not the body was drawn, as ImGui requires for every begun window.
  ImGui::End();
  if (cancel) open = false;
  // Closing or cancelling in the same frame drops the request.
  if (request && open) request_shared_mailbox(app, form, request->first, request->second);
  // Has to come last: `form` refers to this very object, so the assignment overwrites what the
  // lines above read.
  if (!open) app.menus.shared_mailbox = mod::closed_shared_mailbox_form();
}

}  // namespace ui::dialogs
