/*
 * Draws the application's dialogs once per frame and carries out their answers. App state decides
 * which are open: each step returns early when its flag or optional is unset, draws its window,
 * and clears that state when the user answers or closes it. Most actions wait until the window has
 * been ended, since they may destroy the state it was drawn from. The shared window frame, the
 * Escape rule and the confirmation popup are here, and so is the removal of a mailbox with its
 * dependent accounts. The order in show_dialogs() matters, because key presses are taken by
 * whoever asks first.
 */
#include "ui/dialogs/modal.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "imap/registry.hpp"
#include "store/mailboxes.hpp"
#include "ui/accounts_ui/add_account.hpp"
#include "ui/dialogs/folder_dialogs.hpp"
#include "ui/dialogs/move_items.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/settings_window.hpp"
#include "ui/dialogs/shared_mailbox.hpp"
#include "ui/dialogs/shortcuts.hpp"
#include "ui/dialogs/sign_in_window.hpp"
#include "ui/dialogs/smart_folder.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/live_list.hpp"
#include "ui/probe/probe.hpp"
#include "ui/remind_ui/outbox.hpp"
#include "ui/updater/updater.hpp"
#include "ui/widgets/keys.hpp"
#include "util/unicode.hpp"

namespace ui::dialogs {

namespace {

constexpr float kInset = 6;

// A press another view took this frame (the palette's Enter that opened
// this confirmation) is not an answer.
bool enter_pressed() { return widgets::key_pressed(ImGui::GetKeyIndex(ImGuiKey_Enter)); }
bool escape_pressed() { return widgets::key_pressed(ImGui::GetKeyIndex(ImGuiKey_Escape)); }

// Notes the title bar's close button, which the toolkit draws without a
// label, where the toolkit puts it.
void note_close_button() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // A window without a title bar has no close button to note.
  if (!w || (w->Flags & ImGuiWindowFlags_NoTitleBar)) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImRect bar = w->TitleBarRect();
  const float size = ImGui::GetFontSize();
  // Mirrors the toolkit's own layout: a box of the font size plus padding on both sides, flush
  // with the bar's right edge. A 13-pixel font with padding (4, 3) gives 21 wide and 19 high.
  const ImVec2 min(bar.Max.x - 2 * style.FramePadding.x - size, bar.Min.y);
  const ImVec2 max(min.x + size + 2 * style.FramePadding.x, min.y + size + 2 * style.FramePadding.y);
  // Begin left the clip rectangle at the window's body, below the bar.
  ImGui::PushClipRect(bar.Min, bar.Max, false);
  probe::note("Close##title-bar", "Close", min, max, false);
  ImGui::PopClipRect();
}

void move_items_step(mod::App& app) {
  if (!app.menus.move_items) return;
  bool open = true;
  std::optional<std::string> picked;
  if (modal_window("Move Items", &open, 380, 460)) {
    mod::MoveItemsDialog& dialog = *app.menus.move_items;
    // Worked out on the first drawn frame and then kept, so the sources aren't looked up again
    // while the dialog is open.
    if (!dialog.sources) dialog.sources = move_source_mailboxes(app, dialog.ids);
    picked = move_items_form(app, dialog, *dialog.sources);
  }
  ImGui::End();
  // Acts after End, when the reference into the dialog is no longer used. The ids are moved out
  // first, because the reset destroys the dialog that holds them.
  if (picked) {
    auto ids = std::move(app.menus.move_items->ids);
    app.menus.move_items.reset();
    mod::move_messages(app, std::move(ids), *picked, "Moved");
  } else if (!open) {
    app.menus.move_items.reset();
  }
}

// A blocking confirmation: its question, a sentence, and two buttons. A
// width of 0 fits the window to its text; a fixed one wraps the sentence.
Answer confirmation(const char* id, const std::string& question, const std::string& sentence,
                    const char* yes, bool keys, float width = 0, float gap = 6) {
  // The caller's state decides whether the question is asked, so the popup is opened on the first
  // frame it is drawn and left alone after that.
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
  Answer answer = Answer::Undecided;
  if (ImGui::BeginPopupModal(id, nullptr,
                             (width > 0 ? 0 : ImGuiWindowFlags_AlwaysAutoResize) |
                                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextUnformatted(question.c_str());
    if (!sentence.empty()) ImGui::TextWrapped("%s", sentence.c_str());
    ImGui::Dummy(ImVec2(0, gap));
    // With `keys` false, Enter and Escape give no answer and a button has to be pressed.
    if (ImGui::Button(yes) || (keys && enter_pressed())) answer = Answer::Yes;
    ImGui::SameLine();
    // Tested after the yes button, so if Enter and Escape come in the same frame, No wins.
    if (ImGui::Button("Cancel") || (keys && escape_pressed())) answer = Answer::No;
    // The popup is closed along with the answer. The caller must also clear its state, or the next
    // frame would open the question again.
    if (answer != Answer::Undecided) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  return answer;
}

void permanent_delete_step(mod::App& app) {
  if (!app.actions.confirm_delete) return;
  answer_permanent_delete(app, confirmation("confirm-del", "Permanently delete?",
                                            permanent_delete_text(*app.actions.confirm_delete),
                                            "Delete", true, 380, 8));
}

void remove_mailbox_step(mod::App& app) {
  if (!app.menus.remove_mailbox) return;
  const int64_t id = *app.menus.remove_mailbox;
  const std::string name = remove_mailbox_name(app, id);
  // Passes false for the keys, unlike the permanent delete, so a stray Enter can't remove a
  // mailbox.
  const Answer answer =
      confirmation("confirm-rm", "Remove mailbox?",
                   name +
                       " and its local cache will be removed from Tamsivane. Nothing is deleted "
                       "on the server.",
                   "Remove", false, 380, 8);
  if (answer == Answer::Undecided) return;
  // Either answer clears the request, so the question isn't asked again next frame.
  app.menus.remove_mailbox.reset();
  if (answer == Answer::Yes) remove_mailbox(app, id);
}

void scheduled_outbox_step(mod::App& app) {
  if (!app.remind.show_scheduled_outbox) return;
  bool open = true;
  std::optional<remind_ui::ScheduledAction> action;
  // An empty set to draw with while the settings fonts are absent. It is static, so it isn't built
  // again each frame.
  static const theme::Fonts kNoFonts;
  const theme::Fonts* fonts = settings_fonts();
  if (modal_window("Scheduled & Outbox", &open, 560, 480))
    remind_ui::scheduled_outbox_body(app, fonts ? *fonts : kNoFonts,
                                     remind_ui::outbox_colors(app.palette), action,
                                     app.host ? app.host->wall_now() : store::unix_now());
  ImGui::End();
  // Run once the window is ended, so the action can't change the lists while the body is still
  // drawing them.
  if (action) remind_ui::run_scheduled_action(app, *action);
  if (!open) app.remind.show_scheduled_outbox = false;
}

void shortcuts_step(mod::App& app) {
  if (!app.panes.keys.shortcuts_window) return;
  bool open = true;
  if (modal_window("Keyboard Shortcuts", &open, 560, 520)) {
    shortcuts_window_body(app);
    if (escape_closes()) open = false;
  }
  ImGui::End();
  if (!open) app.panes.keys.shortcuts_window = false;
}

// Escape closes the menu on top (a row's menu, a drop-down list), which the
// toolkit leaves to its keyboard navigation, off here. Drawn last, so a
// menu's own field or a window that answers Escape has taken it first. A
// blocking confirmation answers it itself.
void close_menu_on_escape() {
  const ImGuiContext& g = *GImGui;
  if (g.OpenPopupStack.empty()) return;
  const ImGuiWindow* top = g.OpenPopupStack.back().Window;
  // The window pointer is null until a newly opened popup has been drawn once.
  if (!top || (top->Flags & ImGuiWindowFlags_Modal)) return;
  // Asked last: take_key uses the press up, so Escape must stay available to others when no menu
  // qualifies.
  if (!widgets::take_key(ImGui::GetKeyIndex(ImGuiKey_Escape))) return;
  // The level is the number of popups to keep. With three open, 2 closes the innermost alone, and
  // `true` gives the focus back to the window under it.
  ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
}

// The row stays when its cache couldn't be cleared.
util::Status delete_mailbox_row(mod::App& app, int64_t id) {
  return store::remove_mailbox(*app.store, id);
}

}  // namespace

// The caller must call ImGui::End() whatever this returns; false just means the body can be
// skipped. A width of 0 fits the window to its content, and the height is then ignored.
bool modal_window(const char* title, bool* open, float width, float height, int extra_flags) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 area(std::max(200.0f, vp->WorkSize.x - 2 * kInset),
                    std::max(160.0f, vp->WorkSize.y - 2 * kInset));
  // The position and size are set when the window appears, not on every frame, so the user can
  // move and resize it afterwards.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(200, 160), area);
  if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Appearing);
  const bool shown =
      ImGui::Begin(title, open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                       (width > 0 ? 0 : ImGuiWindowFlags_AlwaysAutoResize) | extra_flags);
  probe::window_title(title);
  if (open && probe::enabled()) note_close_button();
  // Kept inside the main window, less the inset.
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  const ImVec2 lo(vp->WorkPos.x + kInset, vp->WorkPos.y + kInset);
  const ImVec2 hi(vp->WorkPos.x + vp->WorkSize.x - kInset - size.x,
                  vp->WorkPos.y + vp->WorkSize.y - kInset - size.y);
  // With a work area 1000 wide starting at 0, a window 300 wide may lie from 6 to 694, so one
  // dragged to 900 returns to 694. If the window is wider than the area, the upper limit falls
  // below the lower one; std::max restores the order std::clamp requires, and the window stays at
  // the left or top inset.
  const ImVec2 kept(std::clamp(pos.x, lo.x, std::max(lo.x, hi.x)),
                    std::clamp(pos.y, lo.y, std::max(lo.y, hi.y)));
  if (kept.x != pos.x || kept.y != pos.y) ImGui::SetWindowPos(kept);
  return shown;
}

bool escape_closes() {
  // Tested before the key is taken, so a window without the focus leaves Escape for the one that
  // has it. Focus in a child window counts.
  if (!ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) return false;
  return widgets::take_key(ImGui::GetKeyIndex(ImGuiKey_Escape));
}

// A local static is built on the first call, so other source files can add windows during their
// own start-up whatever order they are initialised in. Entries are drawn in the order they were
// added.
std::vector<std::function<void(mod::App&)>>& later_windows() {
  static std::vector<std::function<void(mod::App&)>> windows;
  return windows;
}

// Takes the owning pointer because a restart may put another App in it. References to the old App
// must not be used after this call.
void finish_frame(std::unique_ptr<mod::App>& app, const mod::StartOptions& options) {
  if (mod::take_rebuild_request(*app)) mod::restart_app_state(app, options);
}

// Counts messages, not groups: groups of 3, 0 and 4 ids give 7.
size_t permanent_delete_count(const std::vector<mod::MailboxGroup>& groups) {
  size_t n = 0;
  for (const auto& g : groups) n += g.ids.size();
  return n;
}

std::string permanent_delete_text(const std::vector<mod::MailboxGroup>& groups) {
  return std::to_string(permanent_delete_count(groups)) +
         " item(s) will be permanently deleted. This can't be undone.";
}

void answer_permanent_delete(mod::App& app, Answer answer) {
  if (answer == Answer::Undecided || !app.actions.confirm_delete) return;
  // The groups are moved out and the request is cleared before deleting, so the question is
  // already gone when the deletion runs. No clears it in the same way and drops the groups.
  auto groups = std::move(*app.actions.confirm_delete);
  app.actions.confirm_delete.reset();
  if (answer == Answer::Yes) mod::delete_permanently(app, std::move(groups));
}

std::string remove_mailbox_name(const mod::App& app, int64_t mailbox_id) {
  for (const auto& mb : app.mailboxes)
    if (mb.id == mailbox_id) return mb.display_name;
  return {};
}

void remove_mailbox(mod::App& app, int64_t mailbox_id) {
  // Copied now for the toasts at the end, since the list is reloaded before they are shown.
  const std::string name = remove_mailbox_name(app, mailbox_id);
  const store::Mailbox* mailbox = nullptr;
  for (const auto& mb : app.mailboxes)
    if (mb.id == mailbox_id) mailbox = &mb;
  util::Status removed;
  if (app.store) {
    // An account of this kind can own shared ones, stored as accounts whose shared_of names it.
    // Those and their rows go first, then the owner's account, and last its own row.
    if (mailbox && mailbox->kind == store::MailboxKind::Imap) {
      const std::string owner = mailbox->address;
      const std::string data_dir = app.data_dir.string();
      for (const auto& [address, account] : imap::load_accounts(*app.store)) {
        // Addresses are compared without regard to ASCII case, so "Ann@x" and "ann@x" are the same
        // owner.
        if (!util::ascii_iequals(account.shared_of, owner)) continue;
        imap::remove_account(*app.store, data_dir, address);
        for (const auto& mb : app.mailboxes)
          if (util::ascii_iequals(mb.address, address)) (void)delete_mailbox_row(app, mb.id);
      }
      imap::remove_account(*app.store, data_dir, owner);
    }
    // This status alone decides the toast and the clean-up below; failures on the dependent rows
    // are dropped.
    removed = delete_mailbox_row(app, mailbox_id);
  }
  // A mailbox still there keeps its favourites and the location shown.
  if (removed.ok()) {
    // Uses the folder lists held in the App to tell which favourites belonged to the mailbox, so
    // it has to run before the reload. Without a list for it, the favourites are left as they are.
    if (auto it = app.folders.find(mailbox_id); it != app.folders.end()) {
      auto& favorites = app.actions.favorites;
      std::erase_if(favorites, [&](const std::string& id) {
        return std::any_of(it->second.begin(), it->second.end(),
                           [&](const store::Folder& f) { return f.id == id; });
      });
    }
    // The view would otherwise stay on a mailbox that is gone, so it moves to the unified inbox.
    if (app.current_mailbox == mailbox_id)
      mod::open_live_location(app, model::ListSource{model::ListSource::Unified{"inbox"}},
                              "All Inboxes", std::nullopt);
  }
  // Done on failure too, since dependent accounts may already have been removed.
  mod::reload_mailboxes(app);
  app.list_dirty = true;
  if (app.actions.mark_panes_stale) app.actions.mark_panes_stale(app);
  if (removed.ok())
    mod::push_toast(app, "Removed " + name);
  else
    mod::push_error_toast(app, "Couldn't remove " + name + ": " + removed.error().full());
}

// True while any listed dialog is open or requested. A new dialog has to add its state here, and
// one registered through later_windows() isn't noticed by its registration.
bool modal_open(const mod::App& app) {
  const auto& a = app.actions;
  const auto& m = app.menus;
  return app.command_palette.has_value() || app.settings_open || !a.compose_windows.empty() ||
         app.panes.view_dialog.has_value() || m.shared_mailbox.open() || m.move_items.has_value() ||
         a.confirm_delete.has_value() || m.remove_mailbox.has_value() ||
         app.remind.show_scheduled_outbox || app.panes.keys.shortcuts_window ||
         m.new_smart_folder || app.mail_views.smart_folder_editor.has_value() ||
         app.panes.keys.new_folder_dialog || a.new_folder.has_value() ||
         a.delete_folder.has_value() || app.add_account_form.has_value() ||
         a.sign_in_progress.has_value() || m.rules_window || m.rule_editor.has_value() ||
         app.rules.editor.has_value() || app.reading.tag_picker.has_value() ||
         a.tags_page.pending_delete.has_value() || app.ribbon_customize.has_value() ||
         app.updates.dialog_requested || a.calendar.editor.has_value() ||
         a.people.editing.has_value();
}

void show_dialogs(mod::App& app) {
  // The exchange clears the request as it reads it, so one request opens the dialog once.
  if (std::exchange(app.panes.keys.new_folder_dialog, false)) mod::open_new_folder_dialog(app);
  settings_window(app);
  add_shared_mailbox_window(app);
  move_items_step(app);
  permanent_delete_step(app);
  remove_mailbox_step(app);
  sign_in_window(app);
  scheduled_outbox_step(app);
  shortcuts_step(app);
  // The pop-out message window is drawn by the pop-out host in its own viewport.
  smart_folder_window(app);
  // Drawn before close_menu_on_escape(), so these windows too can take Escape first.
  for (const auto& window : later_windows()) window(app);
  accounts_ui::add_account_dialog(app, settings_fonts(), [](const char* title, bool* open) {
    return modal_window(title, open, 700);
  });
  folder_name_dialog(app);
  delete_folder_dialog(app);
  updater::update_dialog(app, settings_fonts(), [](const char* title, bool* open) {
    return modal_window(title, open, 460);
  });
  close_menu_on_escape();
}

}  // namespace ui::dialogs
