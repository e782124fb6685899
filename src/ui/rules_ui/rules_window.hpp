// The Rules window's logic: the frame's working set that drawing records
// into, what a row's controls ask for, and the end of the frame that carries
// it out. Drawn by src/ui/rules_ui/windows.cpp while `app.menus.rules_window`
// is set.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/messages.hpp"
#include "rules/rules.hpp"
#include "ui/mod/app.hpp"

namespace ui::rules_ui {

struct RulesFrame {
  std::vector<settings::Rule> rule_list;
  // Set while the stored list can't be read: shown in place of the list,
  // and the frame changes nothing.
  std::optional<std::string> read_error;
  std::vector<store::Mailbox> server_mailboxes;
  // Listed server rule ids per mailbox; a mailbox still loading or failed has none.
  std::map<int64_t, std::vector<std::string>> server_rule_ids;
  std::set<std::pair<int64_t, std::string>> broken_server_rules;
  std::vector<std::string> tag_names;

  // What the rows changed in rule_list, by id: written at the end of the
  // frame onto the list read again.
  rules::RuleListChange change;
  std::optional<std::vector<std::string>> push_ids;
  std::vector<engine::FastCommand::Variant> commands;
  // Sent only once the removal they come with was written.
  std::vector<engine::FastCommand::Variant> change_commands;
  bool grant_permission = false;
  std::optional<mod::RuleEditor> open_editor;
  bool run_now = false;
  std::optional<std::pair<size_t, size_t>> move;
  std::optional<size_t> remove;
  size_t count = 0;
  bool open = true;  // cleared by the close button
};

// The frame's start: the list read, a listing asked for on opening, the
// server mailboxes and what their listings say.
RulesFrame begin_frame(mod::App& app);

// The server mailbox a local rule runs in, chosen as rules::rule_mailbox does.
std::optional<store::Mailbox> home_mailbox(const settings::Rule& rule,
                                           const std::vector<store::Mailbox>& servers);

// A row's controls.
void set_enabled(RulesFrame& frame, size_t position, bool on);
// "Manage here": the imported rule appended under the next free id.
void take_over(RulesFrame& frame, settings::Rule imported, int64_t mailbox_id);
// The pane's step after the list: the recorded move or removal applied.
void apply_row_requests(RulesFrame& frame);

// Rules whose server copies follow a write: linked ones that are new to the
// list, stand elsewhere or changed their enabled flag.
std::vector<std::string> rules_to_push(const std::vector<settings::Rule>& before,
                                       const std::vector<settings::Rule>& after);

// Carries out the frame in order: the list written, the push, the queued
// requests, the permission sign-in, the editor, the run, the close.
void end_of_frame(mod::App& app, RulesFrame& frame);

// The local list's greatest height for a screen area `screen_height` high.
float local_list_height(float screen_height);

// A local rule row's server line.
enum class ServerLine { None, NotOnServer, Badge, Broken };
ServerLine server_line(const RulesFrame& frame, const settings::Rule& rule);
// "" for no hits; "  ·  1 hit", "  ·  2 hits".
std::string hit_text(uint64_t hits);
// The action words and the hit text, after the zap icon.
std::string action_line(const mod::App& app, const settings::Rule& rule);

// A section's rules that no local rule manages, in the listed order.
std::vector<server_rules::ServerRule> other_rules(
    const RulesFrame& frame, const std::vector<server_rules::ServerRule>& listed,
    int64_t mailbox_id);

inline constexpr const char* kPermissionText =
    "Tamsivane needs your permission to manage Exchange rules. Sign in again to grant it.";

}  // namespace ui::rules_ui
