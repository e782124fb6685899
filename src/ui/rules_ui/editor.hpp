// The rule editor's logic: the states it opens with, the form's rules that
// need no drawing (server mailboxes, the mailbox row, the server check, the
// match preview) and Save. Drawn by src/ui/rules_ui/windows.cpp over
// `ui::mod::App::rules.editor`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/records.hpp"
#include "ui/mod/app.hpp"

namespace ui::rules_ui {

using mod::MatchPreview;
using mod::RuleEditor;

// --- the query box ------------------------------------------------------------

struct OperatorChip {
  const char* example;
  const char* explanation;
};
const std::vector<OperatorChip>& operator_chips();
// The query after a click on the chip: its operator appended, with one blank
// before it unless the query is empty, ends in a blank or the operator
// begins with one.
std::string add_chip(std::string query, std::string_view example);
// "sender\x1Fsubject" -> (sender, subject); without the separator both empty.
std::vector<std::pair<std::string, std::string>> split_samples(
    const std::vector<std::string>& texts);

// --- opening ------------------------------------------------------------------

// "New rule": nothing typed, on, stopping further rules.
RuleEditor new_rule_editor();
RuleEditor editor_for_message(const store::Message& message);
RuleEditor editor_for_query(const std::string& query);
// A rule the message menus asked for, as a new rule.
RuleEditor editor_for_request(settings::Rule rule);
// An editor on a stored rule.
RuleEditor editor_for_rule(const settings::Rule& rule);

// --- the form -----------------------------------------------------------------

// The loaded mailboxes that can hold server rules, in the App's order.
std::vector<store::Mailbox> server_mailboxes(const mod::App& app);
// "Vintrelay" for an IMAP-kind mailbox, "Exchange" otherwise.
std::string kind_word(const store::Mailbox& mailbox);
// "Vintrelay Mail" for an IMAP-kind mailbox, "Outlook" otherwise.
std::string product_word(const store::Mailbox& mailbox);
// "{mailbox} › {folder}"; "(missing folder)" for a folder no mailbox has.
std::string folder_label(const mod::App& app, const std::string& folder_id);
const store::Folder* find_folder(const mod::App& app, const std::string& folder_id);

// The "rule-folder" box's rows: each mailbox's name as a heading, then its
// folders in tree order, indented four spaces a level, Outbox and Drafts
// left out. A heading has no folder id.
struct FolderChoice {
  std::string label;
  std::string folder_id;
};
std::vector<FolderChoice> folder_choices(const std::vector<store::Mailbox>& mailboxes,
                                         const std::map<int64_t, std::vector<store::Folder>>& folders);

// The server row's rule before it is drawn: with no server mailbox the rule
// can't run on a server. Answers the chosen server mailbox.
std::optional<store::Mailbox> settle_server_row(settings::Rule& rule,
                                                const std::vector<store::Mailbox>& servers);
// "Run on the {kind} server" for one server mailbox, "Run on the server" for
// several (the icon before it is the drawer's).
std::string server_row_label(const std::vector<store::Mailbox>& servers);
std::string server_row_hover(const store::Mailbox& chosen);

// What the mailbox row shows, after it has pinned the rule's mailboxes.
struct MailboxRow {
  // A fixed line in place of the boxes (a server rule, or a move's mailbox).
  std::optional<std::string> fixed;
  bool all = false;  // "All mailboxes" ticked
};
MailboxRow settle_mailbox_row(const mod::App& app, settings::Rule& rule,
                              const std::optional<store::Mailbox>& chosen_server);
// The boxes' clicks: "All mailboxes" empties the list (unticking changes
// nothing); a mailbox's box appends its id or removes every copy.
void tick_all_mailboxes(settings::Rule& rule, bool ticked);
void tick_mailbox(settings::Rule& rule, int64_t mailbox_id, bool ticked);

// The message that disables Save for a rule running on the server; none
// when the server can keep it.
std::optional<std::string> server_check(const mod::App& app, const settings::Rule& rule,
                                        const std::optional<store::Mailbox>& chosen);

// Computes the preview again when the query or the mailbox list changed
// since it was last computed. Answers whether it did.
bool refresh_preview(const mod::App& app, RuleEditor& editor);
// "{matched} of the {scanned} newest Inbox messages" after the icon.
std::string preview_line(const MatchPreview::Count& count);

// --- saving -------------------------------------------------------------------

struct SaveOutcome {
  bool saved = false;
  std::optional<std::string> error;
};
// Checks the rule, writes it into the stored list and handles its server
// copy (the delete of an old copy before the push). A failed check, an
// unreadable stored list or a failed write leaves the message in `error`,
// the list as it was and nothing sent. On success: the toast, the Rules
// window shown; the caller closes the editor.
SaveOutcome save_rule(mod::App& app, RuleEditor& editor);

}  // namespace ui::rules_ui
