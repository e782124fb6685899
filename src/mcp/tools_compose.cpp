// The tools that reach beyond the cache: a compose window for the user to
// review (draft_email), a send without review when the user allows it
// (send_email), and showing a message or folder in the window (open_in_app).
#include <algorithm>

#include "mcp/tools.hpp"
#include "signatures/signatures.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "util/unicode.hpp"

namespace mcp {

namespace {

struct Draft {
  model::Outgoing outgoing;
  std::optional<store::Message> earlier;
};

std::string lower_address(std::string_view a) { return util::to_lower(a); }

Result<std::vector<model::Recipient>> recipients_arg(const Json& args, std::string_view name) {
  std::string text;
  if (args.is_object()) {
    if (auto it = args.find(name); it != args.end()) {
      if (it->is_string()) {
        text = it->get<std::string>();
      } else if (it->is_array()) {
        for (const auto& item : *it) {
          if (!item.is_string()) continue;
          if (!text.empty()) text += "; ";
          text += item.get<std::string>();
        }
      }
    }
  }
  if (text.empty()) return std::vector<model::Recipient>{};
  TV_TRY(check_length(text, name, kMaxTextChars));
  TV_ASSIGN(auto recipients, parse_recipients(text));
  TV_TRY(check_recipient_count(recipients, name));
  return recipients;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Result<Draft> draft_or_send(McpServer& s, const Json& args) {
  TV_TRY(check_text_arg(args, "subject", kMaxTextChars));
  TV_TRY(check_text_arg(args, "body", kMaxTextChars));
  Draft d;
  auto reply_to = string_arg(args, "reply_to_message_id");
  if (reply_to) {
    TV_ASSIGN(auto found, store::get_message(s.store, *reply_to));
    if (!found) return Error("no message " + excerpt(*reply_to));
    d.earlier = *found;
  }
  model::ReplyKind kind = model::ReplyKind::Reply;
  if (auto k = string_arg(args, "reply_kind")) {
    if (*k == "reply")
      kind = model::ReplyKind::Reply;
    else if (*k == "reply_all")
      kind = model::ReplyKind::ReplyAll;
    else if (*k == "forward")
      kind = model::ReplyKind::Forward;
    else
      return Error("reply_kind must be reply, reply_all or forward (got " + excerpt(*k) + ")");
  }
  TV_ASSIGN(auto mailboxes, store::list_mailboxes(s.store));
  model::Outgoing& out = d.outgoing;
  if (auto from = int_arg(args, "from_mailbox_id")) {
    auto it = std::find_if(mailboxes.begin(), mailboxes.end(),
                           [&](const store::Mailbox& m) { return m.id == *from; });
    if (it == mailboxes.end())
      return Error("no mailbox " + std::to_string(*from) + "; use list_mailboxes");
    out.from_mailbox = it->id;
  } else if (d.earlier) {
    out.from_mailbox = d.earlier->mailbox_id;
  } else {
    // The user's own accounts send; a shared or delegate mailbox only
    // through one of them, so it is never the default.
    auto it = std::find_if(mailboxes.begin(), mailboxes.end(), [](const store::Mailbox& m) {
      return m.kind == store::MailboxKind::Primary || m.kind == store::MailboxKind::Imap;
    });
    if (it == mailboxes.end()) return Error("no mailboxes");
    out.from_mailbox = it->id;
  }
  TV_ASSIGN(out.to, recipients_arg(args, "to"));
  TV_ASSIGN(out.cc, recipients_arg(args, "cc"));
  if (d.earlier && kind != model::ReplyKind::Forward && out.to.empty()) {
    out.to.push_back({d.earlier->from_name, d.earlier->from_addr});
    if (kind == model::ReplyKind::ReplyAll) {
      auto own = [&](const model::Recipient& r) {
        std::string a = lower_address(r.address);
        for (const auto& mb : mailboxes)
          if (lower_address(mb.address) == a) return true;
        return false;
      };
      for (const auto& r : d.earlier->to)
        if (!own(r)) out.to.push_back(r);
      for (const auto& r : d.earlier->cc)
        if (!own(r)) out.cc.push_back(r);
    }
  }
  if (auto subject = string_arg(args, "subject"); subject && !subject->empty()) {
    out.subject = *subject;
  } else if (d.earlier) {
    std::string prefix = kind == model::ReplyKind::Forward ? "FW: " : "RE: ";
    const std::string& old = d.earlier->subject;
    bool has_prefix = upper_ascii(old).rfind(prefix.substr(0, 3), 0) == 0;
    out.subject = has_prefix ? old : prefix + old;
  }
  TV_ASSIGN(out.bcc, recipients_arg(args, "bcc"));
  out.body = string_arg(args, "body").value_or("");
  out.importance = string_arg(args, "importance") == std::optional<std::string>("high")
                       ? model::Importance::High
                       : model::Importance::Normal;
  if (d.earlier) out.reply = std::make_pair(kind, d.earlier->id);
  out.markdown = true;
  return d;
}

std::string reply_kind_text(model::ReplyKind k) { return std::string(model::to_string(k)); }

}  // namespace

Result<Json> tool_send_email(McpServer& s, const Json& args) {
  if (!agents_may_send(s))
    return Error(
        "Sending is turned off for AI agents. Use draft_email so the user can review and send it, "
        "or ask the user to enable \"Let AI agents send mail\" in Tamsivane > Account Settings > "
        "General.");
  TV_ASSIGN(Draft d, draft_or_send(s, args));
  model::Outgoing& out = d.outgoing;
  if (out.to.empty() && out.cc.empty() && out.bcc.empty())
    return Error("at least one recipient is required");
  // The composer's choice for the mailbox, under the organisation's policy;
  // a reply or forward takes the one for replies and forwards.
  out.signature_html =
      signatures::signature_for(s.store, out.from_mailbox, d.earlier.has_value()).html;
  std::string audit_text = "subject=" + quote_text(out.subject) + " to=" + join_recipients(out.to);
  int64_t mailbox = out.from_mailbox;
  TV_TRY(apply_op(s, mailbox, model::Op{std::move(out)}));
  audit(s, "send_email", audit_text);
  Json r = change_result(s.data_dir, 1);
  r["status"] = "queued to send";
  return r;
}

Result<Json> tool_draft_email(McpServer& s, const Json& args) {
  TV_ASSIGN(Draft d, draft_or_send(s, args));
  const model::Outgoing& out = d.outgoing;
  control::Compose c;
  c.mailbox_id = out.from_mailbox;
  c.to = join_recipients(out.to);
  c.cc = join_recipients(out.cc);
  c.bcc = join_recipients(out.bcc);
  c.subject = out.subject;
  c.body = out.body;
  if (out.reply) {
    c.reply_kind = reply_kind_text(out.reply->first);
    c.reply_to_id = out.reply->second;
  }
  TV_ASSIGN(std::string where, deliver_or_launch(s, c));
  audit(s, "draft_email", "subject=" + quote_text(out.subject));
  Json r = Json::object();
  r["status"] = "draft opened for the user to review and send";
  r["where"] = where;
  return r;
}

Result<Json> tool_open_in_app(McpServer& s, const Json& args) {
  ControlMessage message = control::Raise{};
  if (auto id = string_arg(args, "message_id")) {
    TV_ASSIGN(auto found, store::get_message(s.store, *id));
    if (!found) return Error("no message " + excerpt(*id));
    message = control::ShowMessage{*id};
  } else if (auto folder = string_arg(args, "folder_id")) {
    TV_ASSIGN(auto found, store::get_folder(s.store, *folder));
    if (!found) return Error("no folder " + excerpt(*folder));
    message = control::ShowFolder{*folder};
  }
  TV_ASSIGN(std::string where, deliver_or_launch(s, message));
  Json r = Json::object();
  r["status"] = where;
  return r;
}

}  // namespace mcp
