// A Microsoft 365 mailbox behind the fake Graph: folders, messages with a
// change log per folder, and the delta query over it, answered in the shapes
// the service records. Only "/me" is modelled; everything else falls through
// to the fake's scripts.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake.hpp"
#include "graph/time.hpp"
#include "graph_backend/mail_sync.hpp"

namespace graph_test {

using nlohmann::json;

// Tests edit the mailbox through the public methods while requests come in through the handler,
// and mutex_ guards the state for both. log, route, folders, delta, changes_since and batch expect
// the lock to be held already. std::mutex isn't recursive, so they must not call a method that
// locks.
class MailboxModel {
 public:
  struct Folder {
    // parent is empty for a top-level folder. well_known is a second name the folder lookup
    // accepts, empty when there is none.
    std::string id, parent, name, well_known;
  };
  struct Message {
    std::string id, folder, subject;
    int64_t received = 0;
    bool read = false;
    std::string flag = "notFlagged";
  };

  // The handler captures this, so the Fake must outlive the model, whose destructor takes the
  // handler off again.
  explicit MailboxModel(Fake& fake) : fake_(fake) {
    fake_.handle([this](const httplib::Request& req, Reply& reply) { return answer(req, reply); });
  }
  ~MailboxModel() { fake_.handle(nullptr); }

  void add_folder(Folder f) {
    std::lock_guard lock(mutex_);
    folders_.push_back(std::move(f));
  }
  void add_message(Message m) {
    std::lock_guard lock(mutex_);
    // Logged before the move below, while m still holds its folder and id.
    log(m.folder, m.id, Change::Added, {});
    messages_[m.id] = std::move(m);
  }
  void set_read(const std::string& id, bool read) {
    std::lock_guard lock(mutex_);
    messages_[id].read = read;
    // The key must be spelled as in message_json, because changes_since copies the field of that
    // name. The id has to exist already: operator[] would create a blank message for an unknown
    // one.
    log(messages_[id].folder, id, Change::Changed, {"isRead"});
  }
  void set_flag(const std::string& id, const std::string& status) {
    std::lock_guard lock(mutex_);
    messages_[id].flag = status;
    log(messages_[id].folder, id, Change::Changed, {"flag"});
  }
  void remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    log(messages_[id].folder, id, Change::Removed, {});
    messages_.erase(id);
  }
  // A move keeps the id, as immutable ids do.
  void move(const std::string& id, const std::string& folder) {
    std::lock_guard lock(mutex_);
    // Each folder has its own log, so a move is a removal in the old one and an addition in the
    // new one. The first must be logged before the folder field is overwritten.
    log(messages_[id].folder, id, Change::Removed, {});
    messages_[id].folder = folder;
    log(folder, id, Change::Added, {});
  }
  // Moves give the message a new id ("{id}-moved"), as some moves do even
  // with immutable ids.
  void renumber_moves() {
    std::lock_guard lock(mutex_);
    // Read by the POST move route only; move() keeps the id either way.
    renumber_moves_ = true;
  }
  // A PATCH of this message is refused with 409.
  void conflict_on(const std::string& id) {
    std::lock_guard lock(mutex_);
    conflicts_.insert(id);
  }
  // Every delta token handed out so far stops working: 410 SyncStateNotFound.
  void forget_sync_states() {
    std::lock_guard lock(mutex_);
    // A delta token is the value seq_ had when its pass began, so none is above seq_. With seq_ at
    // 7 the limit becomes 8, and tokens 0 to 7 are refused.
    dead_before_ = seq_ + 1;
  }
  // The nth delta page request from now on (0 first) is answered with this.
  void fail_delta_request(int nth, Reply reply) {
    std::lock_guard lock(mutex_);
    // The key is an absolute request number: after three requests (0 to 2), nth 1 stores the reply
    // under 4.
    delta_faults_[delta_requests_ + nth] = std::move(reply);
  }
  std::optional<Message> message(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = messages_.find(id);
    if (it == messages_.end()) return std::nullopt;
    return it->second;
  }
  int delta_requests() {
    std::lock_guard lock(mutex_);
    return delta_requests_;
  }

  // GET, PATCH, move and delta replies share this shape, and a partial delta entry picks its
  // fields from it by name. conversationId is built from the message id, so a renumbered move
  // changes it too.
  static json message_json(const Message& m) {
    return {{"id", m.id},
            {"parentFolderId", m.folder},
            {"conversationId", "conv-" + m.id},
            {"subject", m.subject},
            {"from", {{"emailAddress", {{"name", "Sender"}, {"address", "sender@example.com"}}}}},
            {"toRecipients", json::array({{{"emailAddress", {{"address", "me@example.com"}}}}})},
            {"ccRecipients", json::array()},
            {"receivedDateTime", graph::format_graph_time(m.received) + "Z"},
            {"bodyPreview", "preview of " + m.subject},
            {"isRead", m.read},
            {"flag", {{"flagStatus", m.flag}}},
            {"importance", "normal"},
            {"hasAttachments", false},
            {"categories", json::array()},
            {"isDraft", false}};
  }

 private:
  enum class Change { Added, Changed, Removed };
  struct Entry {
    int64_t seq;
    std::string id;
    Change change;
    std::set<std::string> keys;
  };

  void log(const std::string& folder, const std::string& id, Change c, std::set<std::string> keys) {
    // One counter runs across all folders. It is raised before use, so the first entry is 1 and a
    // token of 0 lies before every change.
    changes_[folder].push_back({++seq_, id, c, std::move(keys)});
  }

  static std::string root() { return std::string(graph::kGraphRoot); }

  static Reply ok(const json& j) { return {200, j.dump()}; }
  static Reply error(int status, const std::string& code) {
    return {status, json{{"error", {{"code", code}, {"message", code}}}}.dump()};
  }

  int page_size(const httplib::Request& req) const {
    std::string prefer = req.get_header_value("Prefer");
    auto at = prefer.find("odata.maxpagesize=");
    // 18 is the length of the text searched for. stoi stops at the first non-digit, so other
    // preferences may follow the number.
    return at == std::string::npos ? 1000 : std::stoi(prefer.substr(at + 18));
  }

  bool answer(const httplib::Request& req, Reply& reply) {
    // Held for the whole request, so a test's edit can't land in the middle of a batch.
    std::lock_guard lock(mutex_);
    std::string path = req.path;
    // False hands the request to the fake's scripts, here and when route has no answer.
    if (path.rfind("/v1.0/", 0) != 0) return false;
    if (req.method == "POST" && path == "/v1.0/$batch") return batch(req, reply);
    // Cutting the five characters of "/v1.0" off the raw target gives route the same form as a url
    // inside a batch, query included.
    std::optional<Reply> r = route(req.method, req.target.substr(5), req, req.body);
    if (!r) return false;
    reply = std::move(*r);
    return true;
  }

  // One request under the service root, whether sent alone or in a batch.
  std::optional<Reply> route(const std::string& method, const std::string& path,
                             const httplib::Request& req, const std::string& body) {
    const std::string me = "/me/";
    if (path.rfind(me, 0) != 0) return std::nullopt;
    std::string rest = path.substr(me.size());
    auto query = rest.find('?');
    std::string query_text = query == std::string::npos ? "" : rest.substr(query + 1);
    rest = rest.substr(0, query);
    std::vector<std::string> parts;
    // The bound includes rest.size(), so an empty rest still yields one empty part and parts[0]
    // always exists. "messages/M1/move" gives three parts, and a trailing slash adds an empty one.
    for (size_t at = 0; at <= rest.size();) {
      size_t end = std::min(rest.find('/', at), rest.size());
      parts.push_back(rest.substr(at, end - at));
      at = end + 1;
    }
    if (parts[0] == "mailFolders") return folders(parts, req, query_text);
    if (parts[0] == "messages" && parts.size() == 2) {
      auto it = messages_.find(parts[1]);
      if (method == "GET") {
        if (it == messages_.end()) return error(404, "ErrorItemNotFound");
        return ok(message_json(it->second));
      }
      if (method == "PATCH") {
        if (it == messages_.end()) return error(404, "ErrorItemNotFound");
        if (conflicts_.count(parts[1])) return error(409, "ErrorIrresolvableConflict");
        auto change = json::parse(body);
        // Unlike set_read and set_flag, this logs nothing, so a PATCH adds no entry of its own to
        // a later delta.
        if (change.contains("isRead")) it->second.read = change["isRead"];
        if (change.contains("flag")) it->second.flag = change["flag"]["flagStatus"];
        patched_.push_back(parts[1]);
        return ok(message_json(it->second));
      }
      if (method == "DELETE") {
        if (it == messages_.end()) return error(404, "ErrorItemNotFound");
        log(it->second.folder, it->first, Change::Removed, {});
        messages_.erase(it);
        return Reply{204, ""};
      }
    }
    if (parts[0] == "messages" && parts.size() == 3 && parts[2] == "move" && method == "POST") {
      auto it = messages_.find(parts[1]);
      if (it == messages_.end()) return error(404, "ErrorItemNotFound");
      std::string dest = json::parse(body)["destinationId"];
      log(it->second.folder, it->first, Change::Removed, {});
      // Copied because erase invalidates the iterator. With renumbering, M1 leaves its old folder
      // as M1 and arrives in the new one as "M1-moved".
      Message moved = it->second;
      moved.folder = dest;
      if (renumber_moves_) moved.id += "-moved";
      messages_.erase(it);
      log(dest, moved.id, Change::Added, {});
      messages_[moved.id] = moved;
      return Reply{201, message_json(moved).dump()};
    }
    return std::nullopt;
  }

  std::optional<Reply> folders(const std::vector<std::string>& parts, const httplib::Request& req,
                               const std::string& query) {
    // Lists direct children only and counts messages and subfolders afresh from the current state.
    // An unknown parent gives an empty list, not a 404.
    auto listing = [&](const std::string& parent) {
      json value = json::array();
      for (const auto& f : folders_) {
        if (f.parent != parent) continue;
        int children = 0;
        for (const auto& c : folders_) children += c.parent == f.id;
        int unread = 0, total = 0;
        for (const auto& [id, m] : messages_) {
          if (m.folder != f.id) continue;
          ++total;
          unread += !m.read;
        }
        value.push_back({{"id", f.id},
                         {"displayName", f.name},
                         {"parentFolderId", parent.empty() ? "root" : parent},
                         {"unreadItemCount", unread},
                         {"totalItemCount", total},
                         {"childFolderCount", children}});
      }
      return ok({{"value", value}});
    };
    if (parts.size() == 1) return listing("");
    const std::string& key = parts[1];
    if (parts.size() == 2) {
      // The check for an empty well_known matters for the path "mailFolders/", whose empty key
      // would otherwise match the first folder without such a name.
      for (const auto& f : folders_)
        if (f.id == key || (!f.well_known.empty() && f.well_known == key))
          return ok({{"id", f.id}, {"displayName", f.name}});
      return error(404, "ErrorItemNotFound");
    }
    if (parts.size() == 3 && parts[2] == "childFolders") return listing(key);
    if (parts.size() == 4 && parts[2] == "messages" && parts[3] == "delta")
      return delta(key, req, query);
    return std::nullopt;
  }

  std::optional<Reply> delta(const std::string& folder, const httplib::Request& req,
                             const std::string& query) {
    // Counted before the fault lookup, so a failed request uses up its number too and a retry gets
    // the next one.
    int nth = delta_requests_++;
    if (auto fault = delta_faults_.find(nth); fault != delta_faults_.end()) return fault->second;
    std::vector<json> entries;
    size_t offset = 0;
    // This becomes the next delta token, fixed when the pass begins. Changes made while the client
    // is still paging get higher numbers and so belong to the next delta.
    int64_t upto = seq_;
    std::optional<size_t> pass;
    if (auto at = query.find("$skiptoken="); at != std::string::npos) {
      // "$skiptoken={pass}_{offset}": a page of a pass worked out before.
      std::string token = query.substr(at + 11);
      pass = std::stoul(token.substr(0, token.find('_')));
      offset = std::stoul(token.substr(token.find('_') + 1));
      if (*pass >= passes_.size()) return error(400, "BadSkipToken");
      // Later pages come from the stored copy, so offsets stay right even if the mailbox changes
      // between pages.
      entries = passes_[*pass].first;
      upto = passes_[*pass].second;
    } else if (auto at = query.find("$deltatoken="); at != std::string::npos) {
      int64_t since = std::stoll(query.substr(at + 12));
      if (since < dead_before_) return error(410, "SyncStateNotFound");
      entries = changes_since(folder, since);
    } else {
      // A first pass must be asked for exactly as the client builds it.
      std::optional<int64_t> since;
      if (auto at = query.find("$filter=receivedDateTime+ge+"); at != std::string::npos) {
        std::string when = query.substr(at + 28);
        since = graph::parse_graph_time(when);
      }
      store::Folder f;
      f.id = folder;
      std::string expected = graph::delta_url("/me", f, since);
      if (root() + req.target.substr(5) != expected) return error(400, "UnexpectedFirstRequest");
      // The bound is inclusive, to match "ge", and without a filter the whole folder is listed.
      // Messages come in id order, as the map keeps them.
      for (const auto& [id, m] : messages_)
        if (m.folder == folder && (!since || m.received >= *since))
          entries.push_back(message_json(m));
    }
    size_t size = size_t(page_size(req));
    json page{{"value", json::array()}};
    for (size_t i = offset; i < entries.size() && i < offset + size; ++i)
      page["value"].push_back(entries[i]);
    const std::string base = root() + "/me/mailFolders/" + folder + "/messages/delta?";
    // Take five entries in pages of 2, stored as pass 0. The first page links to "0_2" and the
    // second to "0_4"; on the third, 4 + 2 isn't below 5, so it carries the delta token. A result
    // that fits on one page is never stored.
    if (offset + size < entries.size()) {
      if (!pass) {
        passes_.emplace_back(entries, upto);
        pass = passes_.size() - 1;
      }
      page["@odata.nextLink"] =
          base + "$skiptoken=" + std::to_string(*pass) + "_" + std::to_string(offset + size);
    } else {
      page["@odata.deltaLink"] = base + "$deltatoken=" + std::to_string(upto);
    }
    return ok(page);
  }

  // What changed in the folder after `since`, one entry per message.
  std::vector<json> changes_since(const std::string& folder, int64_t since) {
    std::map<std::string, std::pair<bool, std::set<std::string>>> seen;  // added, keys
    std::vector<std::string> order;
    for (const auto& e : changes_[folder]) {
      // The token names the last change already covered, so a since of 3 starts with entry 4.
      if (e.seq <= since) continue;
      if (!seen.count(e.id)) order.push_back(e.id);
      auto& s = seen[e.id];
      if (e.change == Change::Added) s.first = true;
      s.second.insert(e.keys.begin(), e.keys.end());
    }
    std::vector<json> out;
    for (const auto& id : order) {
      auto it = messages_.find(id);
      // The present state decides, not the log. A message added and deleted since the token is
      // reported as removed, while one moved out and back is sent whole as an addition.
      if (it == messages_.end() || it->second.folder != folder) {
        out.push_back({{"id", id}, {"@removed", {{"reason", "deleted"}}}});
        continue;
      }
      if (seen[id].first) {
        out.push_back(message_json(it->second));
        continue;
      }
      json partial{{"id", id}};
      json whole = message_json(it->second);
      // After set_read and set_flag on M1 the entry holds id, isRead and flag, and nothing else.
      for (const auto& key : seen[id].second) partial[key] = whole[key];
      out.push_back(partial);
    }
    return out;
  }

  bool batch(const httplib::Request& req, Reply& reply) {
    json in = json::parse(req.body);
    json responses = json::array();
    for (const auto& r : in["requests"]) {
      std::string url = r["url"];
      std::string body = r.contains("body") ? r["body"].dump() : "";
      // Requests run in the order given, so each sees what earlier ones changed. req is still the
      // outer request, so its Prefer header sets the page size of a delta in here.
      auto one = route(r["method"], url, req, body);
      // A single part can't fall through to the scripts, so one that route doesn't know gets its
      // own 404.
      Reply answer = one ? *one : error(404, "NotModelled");
      json entry{{"id", r["id"]}, {"status", answer.status}};
      // A 204 has no body, and parsing an empty string would throw.
      if (!answer.body.empty()) entry["body"] = json::parse(answer.body);
      responses.push_back(entry);
    }
    reply = ok({{"responses", responses}});
    return true;
  }

  Fake& fake_;
  std::mutex mutex_;
  std::vector<Folder> folders_;
  std::map<std::string, Message> messages_;
  std::map<std::string, std::vector<Entry>> changes_;
  // Entries and closing token of each pass that needed more than one page. The index is the first
  // half of a skip token, so removing an element would break links already handed out.
  std::vector<std::pair<std::vector<json>, int64_t>> passes_;
  std::map<int, Reply> delta_faults_;
  std::vector<std::string> patched_;
  std::set<std::string> conflicts_;
  bool renumber_moves_ = false;
  int64_t seq_ = 0;
  int64_t dead_before_ = 0;
  int delta_requests_ = 0;
};

}  // namespace graph_test
