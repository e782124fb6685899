/*
 * Turns one frame of the Rules window into stored rule changes and engine commands. begin_frame
 * loads the list and the server listings into a RulesFrame; the rows then edit that copy and
 * record the same change by rule id, and end_of_frame writes the record and sends what follows
 * from it. Moves and removals are positions in the list as drawn, so apply_row_requests has to run
 * after the rows and before end_of_frame. The listings and the flag that asks for them live in
 * app.rules between frames.
 */
#include "ui/rules_ui/rules_window.hpp"

#include <algorithm>

#include "server_rules/describe.hpp"
#include "ui/menus/dropdowns.hpp"
#include "ui/rules_ui/editor.hpp"

namespace ui::rules_ui {

namespace {

// Clears the last server status before sending, so an old message does not stand beside a new
// command. Without an engine the command is dropped and the status stays.
void send_fast(mod::App& app, engine::FastCommand::Variant command) {
  if (!app.engine) return;
  app.rules.server_rule_status.reset();
  (void)app.engine->fast.send(engine::FastCommand{std::move(command)});
}

}  // namespace

RulesFrame begin_frame(mod::App& app) {
  RulesFrame frame;
  if (app.store) {
    auto stored = rules::load_rules_checked(*app.store);
    // A store that reads well but holds no value gives an empty list. A failed read sets
    // read_error instead, which keeps end_of_frame from writing.
    if (stored.ok())
      frame.rule_list = std::move(stored).value().value_or(std::vector<settings::Rule>{});
    else
      frame.read_error = "Couldn't read your rules: " + stored.error().cause();
  }
  auto& state = app.rules;
  if (!state.server_rules_requested) {
    // Set before sending, so the listing is asked for once and not on each frame. Clearing the
    // flag makes the next frame drop the listings and ask again.
    state.server_rules_requested = true;
    state.server_rules.clear();
    state.server_rule_status.reset();
    if (app.engine)
      (void)app.engine->fast.send(engine::FastCommand{engine::FastCommand::RefreshServerRules{}});
  }
  frame.server_mailboxes = server_mailboxes(app);
  for (const auto& [mailbox, listing] : state.server_rules) {
    const auto* listed = std::get_if<std::vector<server_rules::ServerRule>>(&listing);
    if (!listed) continue;
    // Creates the entry even when the listing is empty. server_line relies on this: an empty entry
    // means the rule is missing on the server, no entry means it can't tell yet.
    auto& ids = frame.server_rule_ids[mailbox];
    for (const auto& r : *listed) {
      ids.push_back(r.id);
      if (r.has_error) frame.broken_server_rules.insert({mailbox, r.id});
    }
  }
  for (const auto& t : app.actions.tags) frame.tag_names.push_back(t.name);
  return frame;
}

std::optional<store::Mailbox> home_mailbox(const settings::Rule& rule,
                                           const std::vector<store::Mailbox>& servers) {
  return rules::rule_mailbox(rule, servers);
}

void set_enabled(RulesFrame& frame, size_t position, bool on) {
  if (position >= frame.rule_list.size()) return;
  frame.rule_list[position].enabled = on;
  frame.change.enabled.push_back({frame.rule_list[position].id, on});
}

void take_over(RulesFrame& frame, settings::Rule imported, int64_t mailbox_id) {
  // The id is picked before the push_back, against a list that already holds rules taken over
  // earlier in the frame.
  imported.id = rules::new_rule_id(frame.rule_list);
  if (imported.mailboxes.empty()) imported.mailboxes = {mailbox_id};
  frame.rule_list.push_back(imported);
  frame.change.append.push_back(std::move(imported));
}

void apply_row_requests(RulesFrame& frame) {
  auto& list = frame.rule_list;
  if (frame.move) {
    const auto [a, b] = *frame.move;
    if (a < list.size() && b < list.size() && a != b) {
      // The ids are read before the swap. With ids [7, 9] and a move {0, 1}, the change records
      // {7, 9} and the drawn list becomes [9, 7].
      frame.change.swap = {list[a].id, list[b].id};
      std::swap(list[a], list[b]);
    }
  }
  if (frame.remove && *frame.remove < list.size()) {
    // A copy, because the erase would leave a reference pointing at another rule.
    const settings::Rule rule = list[*frame.remove];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*frame.remove));
    frame.change.remove = rule.id;
    if (rule.server && !rule.server_id.empty()) {
      if (auto home = home_mailbox(rule, frame.server_mailboxes))
        frame.change_commands.push_back(
            engine::FastCommand::DeleteServerRule{rule.server_id, home->id});
    }
  }
}

std::vector<std::string> rules_to_push(const std::vector<settings::Rule>& before,
                                       const std::vector<settings::Rule>& after) {
  std::vector<std::string> out;
  for (size_t i = 0; i < after.size(); ++i) {
    const settings::Rule& rule = after[i];
    if (!rule.server || rule.server_id.empty()) continue;
    auto old = std::find_if(before.begin(), before.end(),
                            [&](const settings::Rule& r) { return r.id == rule.id; });
    // Position counts as a change: going from [A, B] to [B, A] pushes both if both are linked, and
    // removing the first rule pushes each linked rule after it.
    if (old == before.end() || static_cast<size_t>(old - before.begin()) != i ||
        old->enabled != rule.enabled)
      out.push_back(rule.id);
  }
  return out;
}

void end_of_frame(mod::App& app, RulesFrame& frame) {
  if (!frame.change.empty() && !frame.read_error && app.store) {
    auto written = rules::change_rules(*app.store, frame.change);
    if (written.ok()) {
      auto push = rules_to_push(written->before, written->after);
      if (!push.empty()) frame.push_ids = std::move(push);
      frame.commands.insert(frame.commands.begin(), frame.change_commands.begin(),
                            frame.change_commands.end());
    } else {
      // Nothing was written: a push or a server delete would not match the list.
      frame.push_ids.reset();
    }
  }
  if (frame.push_ids) send_fast(app, engine::FastCommand::PushRules{*frame.push_ids});
  for (auto& command : frame.commands) send_fast(app, std::move(command));
  if (frame.grant_permission) {
    app.rules.server_rules.clear();
    // Left set with the listings empty, so begin_frame does not ask again before the permission is
    // approved. Closing the window clears it, which is why the toast says to reopen Rules.
    app.rules.server_rules_requested = true;
    if (app.engine)
      (void)app.engine->sync.send(engine::SyncCommand{engine::SyncCommand::SignIn{false, true}});
    mod::push_toast(app, "Approve the new permission in your browser, then reopen Rules");
  }
  if (frame.open_editor) app.rules.editor = std::move(frame.open_editor);
  if (frame.run_now) mail::run_rules_now(app);
  if (!frame.open) {
    app.menus.rules_window = false;
    app.rules.server_rules_requested = false;
  }
}

float local_list_height(float screen_height) {
  // A screen of 400 gives 296, then 146. A screen of 800 gives 696, then 546, capped at 300; a
  // screen of 200 ends at the floor of 80.
  float h = std::max(120.0f, screen_height - 104);
  h = std::max(80.0f, h - 150);
  return std::min(300.0f, h);
}

ServerLine server_line(const RulesFrame& frame, const settings::Rule& rule) {
  if (!rule.server) return ServerLine::None;
  const auto home = home_mailbox(rule, frame.server_mailboxes);
  if (!home) return ServerLine::None;
  if (rule.server_id.empty()) return ServerLine::NotOnServer;
  auto listed = frame.server_rule_ids.find(home->id);
  if (listed == frame.server_rule_ids.end()) return ServerLine::Badge;
  if (std::find(listed->second.begin(), listed->second.end(), rule.server_id) ==
      listed->second.end())
    return ServerLine::NotOnServer;
  if (frame.broken_server_rules.count({home->id, rule.server_id})) return ServerLine::Broken;
  return ServerLine::Badge;
}

std::string hit_text(uint64_t hits) {
  if (hits == 0) return {};
  return "  \xc2\xb7  " + std::to_string(hits) + (hits == 1 ? " hit" : " hits");
}

std::string action_line(const mod::App& app, const settings::Rule& rule) {
  return server_rules::describe_local_actions(
             rule, [&app](const std::string& id) { return folder_label(app, id); }) +
         hit_text(rule.hits);
}

std::vector<server_rules::ServerRule> other_rules(
    const RulesFrame& frame, const std::vector<server_rules::ServerRule>& listed,
    int64_t mailbox_id) {
  std::set<std::string> linked;
  for (const auto& r : frame.rule_list) {
    if (!r.server) continue;
    // Ids are matched within one mailbox, so a rule linked in another mailbox does not hide a
    // listed rule here.
    if (auto home = home_mailbox(r, frame.server_mailboxes); home && home->id == mailbox_id)
      linked.insert(r.server_id);
  }
  std::vector<server_rules::ServerRule> out;
  for (const auto& r : listed)
    if (!linked.count(r.id)) out.push_back(r);
  return out;
}

}  // namespace ui::rules_ui
