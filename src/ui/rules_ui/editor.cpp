#include "ui/rules_ui/editor.hpp"

#include <algorithm>

#include "engine/rule_mailboxes.hpp"
#include "query/parse.hpp"
#include "rules/rules.hpp"
#include "rules/runner.hpp"
#include "server_rules/server_rules.hpp"
#include "store/lists.hpp"
#include "ui/menus/context_menu.hpp"
#include "ui/mod/actions.hpp"
#include "ui/mod/format.hpp"
#include "util/unicode.hpp"

namespace ui::rules_ui {

namespace {

constexpr size_t kPreviewPerInbox = 500;
constexpr size_t kSamples = 5;
constexpr size_t kNameFromQuery = 40;

bool is_blank(std::string_view s) { return util::trim_white_space(s).empty(); }

// The first n characters (code points) of UTF-8 text.
std::string first_characters(const std::string& text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == n)
      return text.substr(0, i);
  }
  return text;
}

const store::Mailbox* loaded_mailbox(const mod::App& app, int64_t id) {
  for (const auto& mb : app.mailboxes)
    if (mb.id == id) return &mb;
  return nullptr;
}

std::vector<std::string> tag_names(const mod::App& app) {
  std::vector<std::string> out;
  for (const auto& t : app.actions.tags) out.push_back(t.name);
  return out;
}

void send_fast(mod::App& app, engine::FastCommand::Variant command) {
  if (app.engine) (void)app.engine->fast.send(engine::FastCommand{std::move(command)});
}

}  // namespace

const std::vector<OperatorChip>& operator_chips() {
  static const std::vector<OperatorChip> chips = {
      {"from:mireth", "Sender name or address"},
      {"to:osvin", "To recipients"},
      {"cc:finance", "Cc recipients"},
      {"subject:invoice", "Subject words"},
      {"body:\"wire transfer\"", "Message text"},
      {"has:attachment", "Has attachments"},
      {"is:unread", "Also read, flagged, unflagged, complete, important"},
      {"tag:clients", "Has a tag (Outlook category)"},
      {"newer_than:7d", "Age: h, d, w, m, y (also older_than:)"},
      {"after:2026-11-01", "On or after a date (also before:)"},
      {"mailbox:\"help desk\"", "In a mailbox (name or address)"},
      {"folder:inbox", "In a folder (name, or inbox / sent / archive\xe2\x80\xa6)"},
      {"A OR B", "Either"},
      {"-term", "Exclude (also NOT term)"},
      {"( \xe2\x80\xa6 )", "Group"},
  };
  return chips;
}

std::string add_chip(std::string query, std::string_view example) {
  std::string added;
  if (example == "A OR B")
    added = " OR ";
  else if (example == "-term")
    added = " -";
  else if (example == "( \xe2\x80\xa6 )")
    added = " ()";
  else if (auto colon = example.find(':'); colon != std::string_view::npos)
    added = std::string(example.substr(0, colon + 1));
  else
    added = std::string(example);
  if (!query.empty() && query.back() != ' ' && added.front() != ' ') query += ' ';
  return query + added;
}

std::vector<std::pair<std::string, std::string>> split_samples(
    const std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& t : texts) {
    const auto cut = t.find('\x1f');
    if (cut == std::string::npos)
      out.emplace_back();
    else
      out.emplace_back(t.substr(0, cut), t.substr(cut + 1));
  }
  return out;
}

RuleEditor new_rule_editor() {
  RuleEditor editor;
  editor.rule.enabled = true;
  editor.rule.stop = true;
  return editor;
}

RuleEditor editor_for_request(settings::Rule rule) {
  RuleEditor editor;
  rule.stop = true;
  editor.rule = std::move(rule);
  return editor;
}

RuleEditor editor_for_message(const store::Message& message) {
  return editor_for_request(mail::rule_from_message(message));
}

RuleEditor editor_for_query(const std::string& query) {
  RuleEditor editor = new_rule_editor();
  editor.rule.query = query;
  return editor;
}

std::vector<FolderChoice> folder_choices(
    const std::vector<store::Mailbox>& mailboxes,
    const std::map<int64_t, std::vector<store::Folder>>& folders) {
  std::vector<FolderChoice> out;
  for (const auto& mb : mailboxes) {
    out.push_back({mb.display_name, {}});
    auto it = folders.find(mb.id);
    if (it == folders.end()) continue;
    for (const auto& f : it->second) {
      if (f.well_known == "outbox" || f.well_known == "drafts") continue;
      const auto indent = static_cast<size_t>(std::max<int64_t>(0, 4 * (f.nest_level + 1)));
      out.push_back({std::string(indent, ' ') + f.name, f.id});
    }
  }
  return out;
}

RuleEditor editor_for_rule(const settings::Rule& rule) {
  RuleEditor editor;
  editor.rule = rule;
  editor.is_new = false;
  editor.opened = rule;
  return editor;
}

std::vector<store::Mailbox> server_mailboxes(const mod::App& app) {
  if (app.store) return engine::rule_capable_mailboxes(*app.store, app.mailboxes);
  std::vector<store::Mailbox> out;
  for (const auto& mb : app.mailboxes)
    if (mb.kind == store::MailboxKind::Primary) out.push_back(mb);
  return out;
}

std::string kind_word(const store::Mailbox& mailbox) {
  return mailbox.kind == store::MailboxKind::Imap ? "Vintrelay" : "Exchange";
}

std::string product_word(const store::Mailbox& mailbox) {
  return mailbox.kind == store::MailboxKind::Imap ? "Vintrelay Mail" : "Outlook";
}

const store::Folder* find_folder(const mod::App& app, const std::string& folder_id) {
  for (const auto& [mailbox, folders] : app.folders)
    for (const auto& f : folders)
      if (f.id == folder_id) return &f;
  return nullptr;
}

std::string folder_label(const mod::App& app, const std::string& folder_id) {
  const store::Folder* f = find_folder(app, folder_id);
  if (!f) return "(missing folder)";
  const store::Mailbox* mb = loaded_mailbox(app, f->mailbox_id);
  return (mb ? mb->display_name : std::string()) + " \xe2\x80\xba " + f->name;
}

std::optional<store::Mailbox> settle_server_row(settings::Rule& rule,
                                                const std::vector<store::Mailbox>& servers) {
  if (servers.empty()) {
    rule.server = false;
    return std::nullopt;
  }
  auto chosen = rules::rule_mailbox(rule, servers);
  if (rule.server && chosen) rule.mailboxes = {chosen->id};
  return chosen;
}

std::string server_row_label(const std::vector<store::Mailbox>& servers) {
  if (servers.size() == 1) return "Run on the " + kind_word(servers.front()) + " server";
  return "Run on the server";
}

std::string server_row_hover(const store::Mailbox& chosen) {
  const std::string& name = chosen.display_name;
  if (kind_word(chosen) == "Vintrelay")
    return "Vintrelay runs the rule for " + name +
           ", even when Tamsivane isn't running, and it shows up in Vintrelay Mail too. "
           "Vintrelay rules can't forward, and only look at that mailbox's Inbox.";
  return "Exchange runs the rule for " + name +
         ", even when Tamsivane isn't running, and it shows up in Outlook too. Exchange rules "
         "can do less: no flags, dates or read-state conditions.";
}

MailboxRow settle_mailbox_row(const mod::App& app, settings::Rule& rule,
                              const std::optional<store::Mailbox>& chosen_server) {
  MailboxRow row;
  if (rule.server && chosen_server) {
    row.fixed = chosen_server->display_name + " (" + kind_word(*chosen_server) +
                " rules run in that mailbox)";
    return row;
  }
  if (const auto* move = std::get_if<settings::Dest::Move>(&rule.actions.dest.v)) {
    if (const store::Folder* f = find_folder(app, move->folder)) {
      rule.mailboxes = {f->mailbox_id};
      const store::Mailbox* mb = loaded_mailbox(app, f->mailbox_id);
      row.fixed =
          (mb ? mb->display_name : std::string()) + " (the mailbox of the folder it moves to)";
      return row;
    }
  }
  row.all = rule.mailboxes.empty();
  return row;
}

void tick_all_mailboxes(settings::Rule& rule, bool ticked) {
  if (ticked) rule.mailboxes.clear();
}

void tick_mailbox(settings::Rule& rule, int64_t mailbox_id, bool ticked) {
  if (ticked)
    rule.mailboxes.push_back(mailbox_id);
  else
    std::erase(rule.mailboxes, mailbox_id);
}

std::optional<std::string> server_check(const mod::App& app, const settings::Rule& rule,
                                        const std::optional<store::Mailbox>& chosen) {
  if (!rule.server || !chosen) return std::nullopt;
  if (const auto* move = std::get_if<settings::Dest::Move>(&rule.actions.dest.v)) {
    const store::Folder* f = find_folder(app, move->folder);
    if (f && f->mailbox_id != chosen->id)
      return kind_word(*chosen) + " rules can only move mail within " + chosen->display_name + ".";
  }
  static const std::vector<store::Folder> kNone;
  auto it = app.folders.find(chosen->id);
  auto exported = server_rules::export_rule(
      rule, *chosen, 1, it == app.folders.end() ? kNone : it->second, tag_names(app));
  if (!exported.ok()) return exported.error().message();
  return std::nullopt;
}

bool refresh_preview(const mod::App& app, RuleEditor& editor) {
  const settings::Rule& rule = editor.rule;
  if (!std::holds_alternative<MatchPreview::NotComputed>(editor.preview.state) &&
      editor.preview_query == rule.query && editor.preview_mailboxes == rule.mailboxes)
    return false;
  editor.preview_query = rule.query;
  editor.preview_mailboxes = rule.mailboxes;
  if (auto parsed = query::parse(rule.query); !parsed.ok()) {
    editor.preview.state = MatchPreview::QueryError{parsed.error().message()};
    return true;
  }
  std::vector<store::Message> joined;
  if (app.store) {
    for (const auto& mb : app.mailboxes) {
      const auto& scope = rule.mailboxes;
      if (!scope.empty() && std::find(scope.begin(), scope.end(), mb.id) == scope.end()) continue;
      const store::Folder* inbox = mod::find_well_known_folder(app, mb.id, "inbox");
      if (!inbox) continue;
      auto listed =
          store::list_messages(*app.store, model::ListSource{model::ListSource::Folder{inbox->id}},
                               false, static_cast<int64_t>(kPreviewPerInbox));
      if (!listed.ok()) continue;  // counts as an empty Inbox
      for (auto& m : *listed) joined.push_back(std::move(m));
    }
  }
  MatchPreview::Count count;
  count.scanned = joined.size();
  if (app.store) {
    const auto ids = rules::matching_messages(*app.store, rule, joined);
    count.matched = ids.size();
    for (const auto& m : joined) {
      if (count.samples.size() == kSamples) break;
      if (std::find(ids.begin(), ids.end(), m.id) == ids.end()) continue;
      count.samples.push_back((m.from_name.empty() ? m.from_addr : m.from_name) + "\x1f" +
                              m.subject);
    }
  }
  editor.preview.state = std::move(count);
  return true;
}

std::string preview_line(const MatchPreview::Count& count) {
  return "Would match " + std::to_string(count.matched) + " of the " +
         std::to_string(count.scanned) + " newest Inbox messages";
}

SaveOutcome save_rule(mod::App& app, RuleEditor& editor) {
  settings::Rule rule = editor.rule;
  auto refuse = [&editor](std::string message) {
    editor.error = message;
    return SaveOutcome{false, std::move(message)};
  };
  if (is_blank(rule.query))
    return refuse("Add at least one condition (a rule with none would act on every message).");
  if (const auto* move = std::get_if<settings::Dest::Move>(&rule.actions.dest.v);
      move && move->folder.empty())
    return refuse("Choose the folder to move to.");
  if (!is_blank(rule.actions.forward_to)) {
    if (auto parsed = mod::parse_recipients(rule.actions.forward_to); !parsed.ok())
      return refuse(parsed.error().message());
  }
  if (!rules::has_action(rule)) return refuse("Choose at least one thing for the rule to do.");
  editor.error.reset();
  if (!app.store) return refuse("Couldn't save the rule: the cache isn't open.");

  // A list that can't be read is never written over with this rule alone.
  auto stored = rules::load_rules_checked(*app.store);
  if (!stored.ok()) return refuse("Couldn't read your rules: " + stored.error().cause());
  const std::vector<settings::Rule> list =
      std::move(stored).value().value_or(std::vector<settings::Rule>{});

  if (is_blank(rule.name)) rule.name = first_characters(rule.query, kNameFromQuery);
  rule.actions.forward_to = std::string(util::trim_white_space(rule.actions.forward_to));

  // The old server copy goes when the rule leaves its server mailbox.
  const auto servers = server_mailboxes(app);
  if (servers.empty()) rule.server = false;
  std::vector<engine::FastCommand::DeleteServerRule> deletes;
  std::optional<store::Mailbox> old_mailbox;
  std::string old_server_id;
  if (!editor.is_new) {
    for (const auto& r : list) {
      if (r.id != rule.id) continue;
      // A copy sent since the editor opened is this rule's too.
      if (rule.server) rule.server_id = r.server_id;
      if (r.server && !r.server_id.empty()) {
        old_mailbox = rules::rule_mailbox(r, servers);
        old_server_id = r.server_id;
      }
      break;
    }
  }
  std::optional<store::Mailbox> chosen;
  if (rule.server) {
    chosen = rules::rule_mailbox(rule, servers);
    if (old_mailbox && chosen && old_mailbox->id != chosen->id) {
      deletes.push_back({old_server_id, old_mailbox->id});
      rule.server_id.clear();
    }
  } else {
    if (old_mailbox) deletes.push_back({old_server_id, old_mailbox->id});
    rule.server_id.clear();
  }

  auto written = editor.is_new
                     ? rules::add_rule(*app.store, rule)
                     : rules::replace_rule(*app.store, rule, editor.opened.value_or(rule));
  if (!written.ok()) return refuse("Couldn't save the rule: " + written.error().cause());
  rule = std::move(written).value();

  for (auto& d : deletes) send_fast(app, std::move(d));
  if (rule.server) {
    send_fast(app, engine::FastCommand::PushRules{{rule.id}});
    app.rules.server_rule_status.reset();
  }
  mod::push_toast(app, "Rule \"" + rule.name + "\" saved" +
                           (rule.server && chosen ? " \xe2\x80\x94 sending to " + kind_word(*chosen)
                                                  : std::string()));
  app.menus.rules_window = true;
  editor.rule = std::move(rule);
  return SaveOutcome{true, std::nullopt};
}

}  // namespace ui::rules_ui
