/*
 * Draws the mailbox table and carries out what the user asks of it. In each frame the page first
 * collects or starts a background measurement of cached sizes, then draws every row on a scratch
 * copy of its mailbox, and gathers button presses and edits as a list of actions. The list is
 * applied after the table is finished, because applying it can replace the mailbox list being
 * drawn. The measuring thread shares no App state: it gets copies and answers through a channel
 * whose receiver is kept in the menus' state.
 */
#include "ui/dialogs/mailboxes_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <thread>

#include "imap/registry.hpp"
#include "secrets/file.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/accounts_ui/form.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/dialogs/shared_mailbox.hpp"
#include "ui/mod/format.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::dialogs {

namespace icon = theme::icon;

namespace {

constexpr const char* kDatabase = "\xee\x82\xad";  // U+E0AD database
constexpr auto kFresh = std::chrono::seconds(5);

}  // namespace

// Accounts of the Imap kind leave the switch to look up a provider name by mailbox id, and fall
// back to "IMAP" when none is known.
std::string mailbox_type_text(const mod::App& app, const store::Mailbox& mailbox) {
  switch (mailbox.kind) {
    case store::MailboxKind::Primary:
      return "Primary";
    case store::MailboxKind::Shared:
      return "Shared";
    case store::MailboxKind::Delegate:
      return "Delegate";
    case store::MailboxKind::Imap:
      break;
  }
  const auto& providers = app.list.mailbox_providers;
  if (auto it = providers.find(mailbox.id); it != providers.end()) return it->second;
  return "IMAP";
}

std::string keep_offline_text(int32_t months) {
  return months == 0 ? std::string("All") : std::to_string(months) + " mo";
}

std::jthread measure_off_thread(const mod::App& app, std::vector<int64_t> ids,
                                util::Sender<std::vector<mod::MailboxCacheSize>> answer) {
  // The path, ids and repaint callback are captured by value, so the thread never reads the App
  // while the window changes it. The lambda is mutable because the sizes are sent through the
  // captured sender.
  return std::jthread([path = app.cache_path, ids = std::move(ids), answer = std::move(answer),
                       repaint = app.repaint]() mutable {
    std::vector<mod::MailboxCacheSize> sizes;
    auto store = store::open(path);
    for (int64_t id : ids) {
      // The zeros stand if the store didn't open or the query fails, so the answer still holds one
      // entry per id, in the order asked.
      mod::MailboxCacheSize s{id, 0, 0};
      if (store)
        if (auto got = store::mailbox_cache_size(*store, id)) std::tie(s.count, s.bytes) = *got;
      sizes.push_back(s);
    }
    (void)answer.send(std::move(sizes));
    if (repaint) repaint();
  });
}

// Meant to be called every frame. It takes a waiting answer before looking at the age, so a fresh
// result stops a new measurement from starting in the same call.
void refresh_cache_sizes(mod::MailboxCacheSizes& sizes,
                         const std::vector<store::Mailbox>& mailboxes,
                         std::chrono::steady_clock::time_point now, const MeasureStart& start) {
  if (sizes.running) {
    auto got = sizes.running->try_recv();
    if (got.has_value()) {
      sizes.sizes = std::move(*got.value);
      sizes.at = now;
      sizes.running.reset();
    } else if (got.closed()) {
      // The sender went away without answering. The old figures and their time stay, and clearing
      // the receiver lets the check below start another measurement.
      sizes.running.reset();
    }
  }
  // At most one measurement is pending at a time, however old the last figures are.
  if (sizes.running || (sizes.at && now - *sizes.at <= kFresh)) return;
  std::vector<int64_t> ids;
  for (const auto& mb : mailboxes) ids.push_back(mb.id);
  auto [tx, rx] = util::make_channel<std::vector<mod::MailboxCacheSize>>();
  sizes.running.emplace(std::move(rx));
  // Until it answers the last figures stay, and a first one isn't asked for
  // again every frame.
  if (!sizes.at) sizes.at = now;
  if (start) start(std::move(ids), std::move(tx));
}

// Compares just the fields a row's widgets can edit. Another editable column must be added to both
// the test and the action, or its change would be lost.
std::optional<mod::FolderPaneAction> row_save(const store::Mailbox& before,
                                              const store::Mailbox& after) {
  if (before.enabled == after.enabled && before.cache_months == after.cache_months &&
      before.in_unified == after.in_unified)
    return std::nullopt;
  // The clamp comes before the cast to unsigned: -1 months would otherwise turn into 4294967295,
  // whereas here it becomes 0, which the table shows as "All".
  return mod::FolderPaneAction{mod::FolderPaneAction::SaveMailbox{
      after.id, after.enabled, static_cast<uint32_t>(std::max(after.cache_months, 0)),
      after.in_unified}};
}

// Finds the mailbox by id in the current list, and does nothing when it is no longer there.
// Without a store the form is still opened, with no stored account to fill it from.
void open_update_form(mod::App& app, int64_t mailbox_id) {
  for (const auto& mb : app.mailboxes)
    if (mb.id == mailbox_id) {
      std::optional<settings::Account> stored;
      if (app.store) stored = imap::account_for(*app.store, mb.address);
      app.add_account_form = accounts_ui::update_account_form(mb, stored);
      return;
    }
}

// Runs to its end inside the calling frame, so the window waits for it. SQLite refuses VACUUM
// within a transaction, so this connection must have none open here.
void compact_cache(mod::App& app) {
  if (!app.store) return;
  const auto before = static_cast<int64_t>(store::cache_file_size(*app.store));
  // The vacuum writes the whole new file into the log, so the log is
  // emptied again after it; else the pair would end larger than it began.
  const auto done = app.store->db().exec(
      "PRAGMA wal_checkpoint(TRUNCATE); VACUUM; PRAGMA wal_checkpoint(TRUNCATE);");
  const auto after = static_cast<int64_t>(store::cache_file_size(*app.store));
  if (done.ok())
    mod::push_toast(app, "Cache compacted: " + mod::format_size(before) + " \xe2\x86\x92 " +
                             mod::format_size(after));
  else
    mod::push_error_toast(app, "Couldn't compact the cache: " + done.error().full());
}

namespace {

// The pointer leads into the sizes vector, so it holds until the next measurement replaces that.
// Null means not measured yet, which the row shows as 0 items.
const mod::MailboxCacheSize* size_of(const mod::MailboxCacheSizes& sizes, int64_t id) {
  for (const auto& s : sizes.sizes)
    if (s.mailbox_id == id) return &s;
  return nullptr;
}

// A password account that stopped syncing (its password or server changed)
// is mended through the add-account window; a Microsoft 365 mailbox signs
// in on the Connection page instead.
bool can_sign_in_again(const store::Mailbox& row) {
  return row.kind == store::MailboxKind::Imap && row.last_error.has_value();
}

// One mailbox's row; the actions it asks for join `actions`, a mailbox to
// mend goes to `mend`.
void mailbox_row(const mod::App& app, store::Mailbox& row,
                 std::vector<mod::FolderPaneAction>& actions, std::optional<int64_t>& mend) {
  using A = mod::FolderPaneAction;
  const auto& p = app.palette;
  const theme::Fonts* fonts = settings_fonts();
  ImFont* small = fonts ? fonts->small : nullptr;
  // The widget labels are the same in every row, so the mailbox id is pushed to keep their toolkit
  // ids apart. The PopID at the end must stay paired with it.
  ImGui::PushID(static_cast<int>(row.id));
  ImGui::TableNextRow();
  // The cells from here on follow the order of the header texts in mailbox_table(): a column added
  // or moved here must be added or moved there too.
  ImGui::TableNextColumn();
  widgets::text(row.display_name, std::nullopt, fonts ? fonts->medium : nullptr, 13.5f);
  widgets::text(row.address, p.text_muted, small);
  if (row.last_error) {
    // Wrapped at the column's edge: the column takes what the others leave,
    // so a server's long refusal never pushes the row's buttons out of sight.
    ImGui::PushTextWrapPos(0);
    widgets::text(std::string(icon::kAttention) + " " + *row.last_error, p.red, small);
    ImGui::PopTextWrapPos();
    if (can_sign_in_again(row) &&
        widgets::button(std::string(icon::kSignIn) + " Sign in again\xe2\x80\xa6",
                        "Check a new password or server settings for this account. Its mail, "
                        "folders and queued changes stay."))
      mend = row.id;
  }
  ImGui::TableNextColumn();
  widgets::text(mailbox_type_text(app, row));
  ImGui::TableNextColumn();
  // This and the other two editing controls change the scratch row; nothing is stored until
  // mailbox_table() compares it with the original.
  widgets::check_box("##sync", row.enabled);
  ImGui::TableNextColumn();
  ImGui::SetNextItemWidth(80);
  const std::string combo = "##months" + std::to_string(row.id);
  if (ImGui::BeginCombo(combo.c_str(), keep_offline_text(row.cache_months).c_str())) {
    for (uint32_t m : offline_periods())
      if (ImGui::Selectable(offline_period_label(m).c_str(),
                            row.cache_months == static_cast<int32_t>(m)))
        row.cache_months = static_cast<int32_t>(m);
    ImGui::EndCombo();
  }
  ImGui::TableNextColumn();
  widgets::check_box("##unified", row.in_unified);
  ImGui::TableNextColumn();
  const auto* size = size_of(app.menus.cache_sizes, row.id);
  widgets::text(std::to_string(size ? size->count : 0) + " items \xc2\xb7 " +
                mod::format_size(size ? size->bytes : 0));
  ImGui::TableNextColumn();
  widgets::text(row.last_sync ? mod::full_date_text(*row.last_sync) : std::string("never"),
                std::nullopt, small);
  ImGui::TableNextColumn();
  if (widgets::button(std::string(icon::kRefresh) + " Sync", {}))
    actions.push_back({A::SyncMailbox{row.id}});
  ImGui::SameLine();
  if (widgets::button(std::string(kDatabase) + " Rebuild",
                      "Clear and re-download only this mailbox"))
    actions.push_back({A::RebuildMailbox{row.id}});
  // The primary mailbox gets no remove button.
  if (row.kind != store::MailboxKind::Primary) {
    ImGui::SameLine();
    if (widgets::button(icon::kClose, "Remove")) actions.push_back({A::AskRemoveMailbox{row.id}});
  }
  ImGui::PopID();
}

// The table's actions in table order: each row's buttons, then its save.
std::vector<mod::FolderPaneAction> mailbox_table(const mod::App& app,
                                                 std::optional<int64_t>& mend) {
  std::vector<mod::FolderPaneAction> actions;
  const auto& p = app.palette;
  const theme::Fonts* fonts = settings_fonts();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 4));
  if (ImGui::BeginTable("mbgrid", 8, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
    // The other columns fit what they hold; the mailbox column gets the
    // rest. Were it fitted too, an error row would make the table wider
    // than the window, and the toolkit would squeeze the last columns.
    ImGui::TableSetupColumn("mailbox", ImGuiTableColumnFlags_WidthStretch);
    // Columns 1 to 7; the stretching column 0 is set up above. The count has to agree with
    // BeginTable and with the header texts.
    for (int c = 1; c < 8; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed);
    // A plain row in the header's colour: the toolkit leaves what a header
    // row holds out of its columns' fitted widths, which would cut
    // "All Inboxes" short.
    ImGui::TableNextRow();
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableHeaderBg));
    for (const char* h :
         {"Mailbox", "Type", "Sync", "Keep offline", "All Inboxes", "Cached", "Last sync", ""}) {
      ImGui::TableNextColumn();
      widgets::text(h, p.text_muted, fonts ? fonts->medium : nullptr, 12.5f);
    }
    // A copy: the saves reload the App's list.
    const std::vector<store::Mailbox> before = app.mailboxes;
    for (const auto& mb : before) {
      store::Mailbox row = mb;
      mailbox_row(app, row, actions, mend);
      // Compares the row after drawing with the one before. If Sync offline months go from 3 to 6,
      // one save is added that carries all the editable fields, not just the changed one.
      if (auto save = row_save(mb, row)) actions.push_back(std::move(*save));
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  return actions;
}

}  // namespace

void mailboxes_page(mod::App& app) {
  if (app.host)
    refresh_cache_sizes(app.menus.cache_sizes, app.mailboxes, app.host->now(),
                        [&app](std::vector<int64_t> ids, auto answer) {
                          // The thread is kept in the state because a jthread joins when it is
                          // destroyed: as a temporary it would hold up this frame until the
                          // measurement ended.
                          app.menus.cache_sizes.measuring =
                              measure_off_thread(app, std::move(ids), std::move(answer));
                        });
  widgets::text(
      "Every mailbox has its own cache window and sync status. Changes apply immediately, with "
      "no restart and no profile rebuild.",
      app.palette.text_muted);
  for (const char* file : {imap::kSecretsFile, imap::kPinsFile}) {
    if (auto unsealed = secrets::unsealed_notice(file)) {
      ImGui::PushTextWrapPos(0);
      widgets::text(std::string(theme::icon::kAttention) + " " + *unsealed, app.palette.amber);
      ImGui::PopTextWrapPos();
    }
  }
  ImGui::Dummy(ImVec2(0, 6));
  // Leaves 274 pixels for what surrounds the table, within 80 to 330. A display 500 high gives
  // 226, one of 720 gives 446 and is cut to 330, and one of 300 gives 26 and is raised to 80.
  const float height = std::min(330.0f, std::max(80.0f, ImGui::GetIO().DisplaySize.y - 274));
  ImGui::BeginChild("##mailboxes", ImVec2(0, height));
  std::optional<int64_t> mend;
  const auto actions = mailbox_table(app, mend);
  ImGui::EndChild();
  // Applied once the child window is closed. The row to mend is passed on as an id, not a pointer,
  // so it can still be looked up if these actions have reloaded the list.
  mod::apply_folder_actions(app, actions);
  if (mend) open_update_form(app, *mend);
  ImGui::Dummy(ImVec2(0, 8));
  if (widgets::button("+ Add shared mailbox\xe2\x80\xa6", {})) app.menus.shared_mailbox = {};
  ImGui::SameLine();
  if (widgets::button("Compact cache file",
                      "Reclaim space after removing mailboxes or shrinking cache windows"))
    compact_cache(app);
  ImGui::SameLine();
  // Read after the compact button, so a compaction made in this frame already shows its new size.
  widgets::text("Total cache: " +
                    mod::format_size(
                        app.store ? static_cast<int64_t>(store::cache_file_size(*app.store)) : 0),
                app.palette.text_muted);
}

}  // namespace ui::dialogs
