/*
 * Reads single messages, their attachments and headers, and the signed-in user's data from Graph,
 * and turns the JSON into the program's records. Most reads build a path from the mailbox's base,
 * send it through one small GET helper and pick members out of the answer. Attachment content is
 * the exception: it talks to the HTTP client directly and so brings its own token, limits and
 * status check. The delete and change helpers at the top serve other code that writes to the
 * mailbox.
 */
#include "graph_backend/reads.hpp"

#include <algorithm>

#include "graph/address.hpp"
#include "http/client.hpp"
#include "model/html_text.hpp"
#include "util/unicode.hpp"

namespace graph {

namespace {

using util::json::Kind;

// Turns the pipeline's GraphError into the util::Error that the readers below pass on, so they
// only deal with a Result.
util::Result<Value> get(GraphBackend& g, const std::string& path,
                        const std::vector<std::string>& prefer = {}) {
  auto answer = request(g, http::Method::Get, path, std::nullopt, prefer);
  if (!answer.ok()) return graph_failure(*answer.error);
  return std::move(answer.json);
}

std::string message_path(const store::Mailbox& mailbox, const std::string& id) {
  // The id is escaped as one segment, so a slash or other reserved character in it can't split the
  // path.
  return mailbox_base(mailbox) + "/messages/" + path_segment(id);
}

}  // namespace

std::string mailbox_base(const store::Mailbox& mailbox) {
  // Calls the two-argument overload, not itself. Every kind other than Primary is addressed
  // through the mailbox's address.
  return mailbox_base(mailbox.kind == store::MailboxKind::Primary ? "primary" : "other",
                      mailbox.address);
}

util::Status delete_unless_gone(GraphBackend& g, const std::string& path) {
  auto answer = request(g, http::Method::Delete, path);
  // The error is read only once ok() is false, since a successful answer has none. Counting 404 as
  // done lets a delete be repeated without failing.
  if (answer.ok() || answer.error->status == 404) return {};
  return graph_failure(*answer.error);
}

util::Status send_change(GraphBackend& g, http::Method method, const std::string& path,
                         const Value& body) {
  auto answer = request(g, method, path, body);
  if (!answer.ok()) return graph_failure(*answer.error);
  return {};
}

std::vector<model::Attachment> parse_attachments(const Value& attachments) {
  std::vector<model::Attachment> out;
  if (attachments.kind != Kind::Array) return out;
  for (const auto& a : attachments.items) {
    model::Attachment m;
    m.id = json_str(a, "id");
    m.name = json_str(a, "name");
    m.size = json_int(a, "size").value_or(0);
    m.content_type = json_str(a, "contentType");
    m.inline_ = json_bool(a, "isInline");
    // Brackets are trimmed because HTML bodies refer to the bare id after cid:. For <img1>, start
    // is 1 and end is 4, so four characters are kept: img1. Text of brackets alone, or none, finds
    // no start and gives an empty id.
    const std::string cid_text = json_str(a, "contentId");
    size_t start = cid_text.find_first_not_of("<>");
    size_t end = cid_text.find_last_not_of("<>");
    m.content_id =
        start == std::string::npos ? std::string() : cid_text.substr(start, end - start + 1);
    out.push_back(std::move(m));
  }
  return out;
}

// Keeps the server's order and repeated names, which matters for headers such as Received that
// occur several times.
std::vector<std::pair<std::string, std::string>> header_pairs(const Value& message) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& h : json_items(message, "internetMessageHeaders"))
    out.emplace_back(json_str(h, "name"), json_str(h, "value"));
  return out;
}

std::string header_values(const Value& message, std::string_view name) {
  for (const auto& h : json_items(message, "internetMessageHeaders"))
    if (util::ascii_iequals(json_str(h, "name"), name)) return json_str(h, "value");
  return {};
}

util::Result<store::MessageBody> fetch_body(GraphBackend& g, const store::Mailbox& mailbox,
                                            const std::string& message_id) {
  // One request brings both the body and the list of attachments, without their content. contentId
  // belongs to the file attachment type and not to the base type, hence the type name in front of
  // it. The Prefer value asks for the body as HTML.
  auto message =
      get(g,
          message_path(mailbox, message_id) +
              "?$select=body&$expand=attachments($select=id,name,size,contentType,isInline,"
              "microsoft.graph.fileAttachment/contentId)",
          {"outlook.body-content-type=\"html\""});
  if (!message.ok()) return std::move(message).error();
  store::MessageBody body;
  body.message_id = message_id;
  const Value* b = json_member(*message, "body");
  // Anything but exactly html is handled as plain text, and text is then the content unchanged. A
  // missing body gives empty content, not an error.
  body.is_html = b && json_str(*b, "contentType") == "html";
  body.content = b ? json_str(*b, "content") : std::string();
  body.text = body.is_html ? model::html_to_text(body.content) : body.content;
  if (const Value* a = json_member(*message, "attachments")) {
    body.attachments = parse_attachments(*a);
    // Inline parts don't count: a message whose only attachment is a logo shown in its body ends
    // up false, and one more ordinary file makes it true.
    body.has_attachments = std::any_of(body.attachments.begin(), body.attachments.end(),
                                       [](const model::Attachment& x) { return !x.inline_; });
  }
  return body;
}

util::Result<engine::Bytes> fetch_attachment(GraphBackend& g, const store::Mailbox& mailbox,
                                             const std::string& message_id,
                                             const std::string& attachment_id) {
  // This request bypasses request(), so the token, the full address and the headers have to be put
  // together here.
  auto token = access_token(g);
  if (!token.ok()) return std::move(token).error();
  http::Request req;
  req.url = std::string(kGraphRoot) + message_path(mailbox, message_id) + "/attachments/" +
            path_segment(attachment_id) + "/$value";
  req.timeout = g.options().timeout;
  // Attachments get their own size limit, taken from the backend's options.
  req.body_limit = g.options().attachment_limit;
  req.headers.push_back({"Authorization", "Bearer " + *token});
  // Asks Graph to work with immutable ids, which stay the same when a message moves between
  // folders of its mailbox.
  req.headers.push_back({"Prefer", "IdType=\"ImmutableId\""});
  auto answer = g.http().send(req);
  if (!answer.ok()) return std::move(answer).error();
  // An HTTP error status still arrives as an answer; the check before this one covers only
  // requests that got none. Without this test an error page would be returned as the file's bytes.
  if (answer->status < 200 || answer->status > 299) {
    util::Error e("Download failed: HTTP " + std::to_string(answer->status) + " " +
                  std::string(http::reason_phrase(answer->status)));
    return e.set_kind(util::http_status_kind(answer->status));
  }
  return engine::Bytes(answer->body.begin(), answer->body.end());
}

util::Result<std::vector<std::pair<std::string, std::string>>> raw_headers(
    GraphBackend& g, const store::Mailbox& mailbox, const std::string& message_id) {
  // Graph leaves internetMessageHeaders out of a message unless it is selected by name.
  auto message = get(g, message_path(mailbox, message_id) + "?$select=internetMessageHeaders");
  if (!message.ok()) return std::move(message).error();
  return header_pairs(*message);
}

util::Result<engine::UnsubscribeHeaders> unsubscribe_headers(GraphBackend& g,
                                                             const store::Mailbox& mailbox,
                                                             const std::string& message_id) {
  auto message = get(g, message_path(mailbox, message_id) + "?$select=internetMessageHeaders");
  if (!message.ok()) return std::move(message).error();
  // One fetch serves both values. A header the message lacks becomes an empty string, not an
  // error.
  return engine::UnsubscribeHeaders{header_values(*message, "List-Unsubscribe"),
                                    header_values(*message, "List-Unsubscribe-Post")};
}

util::Result<engine::SignedInUser> signed_in_user(GraphBackend& g) {
  auto me = get(g, "/me?$select=mail,userPrincipalName,displayName");
  if (!me.ok()) return std::move(me).error();
  engine::SignedInUser user;
  // mail can be null for an account, and the sign-in name then stands in for the address.
  const Value* mail = json_member(*me, "mail");
  user.address =
      mail && mail->kind == Kind::String ? mail->text : json_str(*me, "userPrincipalName");
  user.display_name = json_str(*me, "displayName");
  return user;
}

util::Result<engine::UserProfile> my_profile(GraphBackend& g) {
  auto me = get(
      g,
      "/me?$select=displayName,givenName,surname,jobTitle,department,companyName,officeLocation,"
      "mail,userPrincipalName,businessPhones,mobilePhone,streetAddress,city,state,postalCode,"
      "country");
  if (!me.ok()) return std::move(me).error();
  engine::UserProfile profile;
  // Only string members are copied, so a null or missing one leaves no key in the profile. mail is
  // different: its key is always set, possibly to an empty string.
  for (const char* key : {"displayName", "givenName", "surname", "jobTitle", "department",
                          "companyName", "officeLocation", "mobilePhone", "streetAddress", "city",
                          "state", "postalCode", "country"}) {
    const Value* v = json_member(*me, key);
    if (v && v->kind == Kind::String) profile[key] = v->text;
  }
  const Value* mail = json_member(*me, "mail");
  profile["mail"] =
      mail && mail->kind == Kind::String ? mail->text : json_str(*me, "userPrincipalName");
  // Graph sends a list of business phones, but the profile holds one: from 100 and 200 only 100 is
  // kept.
  const auto& phones = json_items(*me, "businessPhones");
  if (!phones.empty() && phones[0].kind == Kind::String) profile["businessPhone"] = phones[0].text;
  return profile;
}

util::Result<std::string> resolve_shared_mailbox(GraphBackend& g, const std::string& address) {
  const std::string user = "/users/" + path_segment(address);
  // Reading the inbox is the actual access test. A display name alone wouldn't prove it, since the
  // directory can show a user whose mailbox is closed to the caller.
  auto inbox = get(g, user + "/mailFolders/inbox?$select=id");
  if (!inbox.ok()) {
    util::Error e("Can't open " + address + ". Check you have Full Access to it. (" +
                      inbox.error().message() + ")",
                  inbox.error().kind());
    return e;
  }
  // The name is a nicety: if it can't be read or is empty, the address is returned in its place
  // and the call still succeeds.
  auto entry = get(g, user + "?$select=displayName");
  if (entry.ok()) {
    std::string name = json_str(*entry, "displayName");
    if (!name.empty()) return name;
  }
  return address;
}

}  // namespace graph
