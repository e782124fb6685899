// An EWS endpoint for the tests: POST /EWS/Exchange.asmx over verified TLS,
// dispatching on the first element of the SOAP body and keeping a small
// mailbox of items, each the XML text of its element. A scripted answer
// replaces the next replies; every request is kept for the test to read.
#pragma once

#include <pugixml.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ews/xml.hpp"
#include "http/sockets.hpp"
#include "http/tls_fake.hpp"
#include "util/base64.hpp"

namespace ews_test {

// One is recorded for each request that reaches serve(), including those answered from a script or
// left unanswered. soap_action notes only that the header was there, not its value.
struct Seen {
  std::string body;  // the whole envelope
  std::string operation;
  std::string authorization, content_type, agent;
  bool soap_action = false;
};

// Used up by one request of whatever operation comes next. With hang_up set the other fields are
// ignored, since no answer is sent.
struct Scripted {
  int status = 200;
  std::string body;
  std::string content_type = "text/xml; charset=utf-8";
  int delay_ms = 0;
  bool hang_up = false;  // the request is read whole (and carried out) and left unanswered
};

// The folder is the distinguished id given to add() or in a CreateItem, such as "sentitems", and
// is empty when the request named none.
struct Item {
  std::string folder;
  std::string xml;  // the item element, its ItemId included
};

class FakeEws {
 public:
  // The handler captures this and may run on a server thread as soon as tls_ is up. Members are
  // built in declaration order, so the mailbox and its mutex already exist by then.
  FakeEws()
      : tls_("good", [this](httplib::Server& s) {
          s.Post("/EWS/Exchange.asmx",
                 [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        }) {}
  // Serving another certificate, for tests that reach it under other names.
  FakeEws(const std::string& cert_file, const std::string& key_file)
      : tls_(cert_file, key_file, [this](httplib::Server& s) {
          s.Post("/EWS/Exchange.asmx",
                 [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        }) {}
  int port() const { return tls_.port(); }

  std::string url() const { return tls_.url("/EWS/Exchange.asmx"); }
  http::TestTrust trust() const { return tls_.trust(); }

  // Answers queue up and are served in the order given, one per request.
  void script(Scripted answer) {
    std::lock_guard lock(mutex_);
    scripted_.push_back(std::move(answer));
  }
  // The next request of this operation is carried out and left unanswered,
  // whatever comes before it.
  void hang_up_next(const std::string& operation) {
    std::lock_guard lock(mutex_);
    hang_ups_.push_back(operation);
  }
  // A copy, so a test can walk it while server threads go on recording.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void clear_seen() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }
  std::vector<std::string> operations() {
    std::vector<std::string> out;
    // seen() takes and releases the lock itself. Holding mutex_ here as well would deadlock,
    // because std::mutex is not recursive.
    for (const auto& s : seen()) out.push_back(s.operation);
    return out;
  }
  // Puts an item in; gives its id.
  std::string add(const std::string& folder, const std::string& element_xml) {
    std::lock_guard lock(mutex_);
    return add_locked(folder, element_xml);
  }
  std::optional<Item> item(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  size_t count(const std::string& folder) {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& [id, item] : items_) n += item.folder == folder;
    return n;
  }
  // Exchange leaves bodies out of FindItem answers.
  bool exchange_mode = false;
  std::vector<std::string> sent_mime;  // decoded MimeContent of sent messages
  // Sent messages are filed in "sentitems" under their Message-ID, which a
  // FindItem restricted to it finds.
  bool files_sent = false;

 private:
  // The operation name builds the element names, so DeleteItem is answered with DeleteItemResponse
  // around DeleteItemResponseMessage. The inside goes in as it is and must already be well-formed,
  // escaped XML.
  static std::string ok(const std::string& operation, const std::string& inside) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
           "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><s:Body><m:" +
           operation + "Response><m:ResponseMessages><m:" + operation +
           "ResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>" +
           inside + "</m:" + operation + "ResponseMessage></m:ResponseMessages></m:" + operation +
           "Response></s:Body></s:Envelope>";
  }
  // Failures travel in the body: serve() sends this through the same path as a success, and only
  // ResponseClass and the code tell them apart.
  static std::string error(const std::string& operation, const std::string& code) {
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><m:" +
           operation + "Response xmlns:m=\"m\"><m:ResponseMessages><m:" + operation +
           "ResponseMessage ResponseClass=\"Error\"><m:MessageText>The item is gone." +
           "</m:MessageText><m:ResponseCode>" + code + "</m:ResponseCode></m:" + operation +
           "ResponseMessage></m:ResponseMessages></m:" + operation +
           "Response></s:Body></s:Envelope>";
  }

  // The caller holds mutex_; answer() needs this form because it already runs under the lock. The
  // counter only grows, so ids run AAMk1, AAMk2 and so on, and a deleted id is not handed out
  // again.
  std::string add_locked(const std::string& folder, const std::string& element_xml) {
    std::string id = "AAMk" + std::to_string(++next_id_);
    pugi::xml_document doc;
    // pugixml does not resolve namespaces, so an element with an undeclared "t:" prefix parses,
    // and the prefix is simply part of the name in later lookups such as "t:Body".
    doc.load_string(element_xml.c_str());
    auto root = doc.first_child();
    auto item_id = root.prepend_child("t:ItemId");
    item_id.append_attribute("Id") = id.c_str();
    item_id.append_attribute("ChangeKey") = "CK1";
    std::ostringstream out;
    // Raw format adds no indentation or line breaks, which the plain text search for a Message-ID
    // in FindItem relies on.
    root.print(out, "", pugi::format_raw);
    items_[id] = {folder, out.str()};
    return id;
  }

  // Carries out one request on the mailbox and gives the whole reply. The caller holds mutex_, and
  // op must still belong to a living document. An operation without a branch here gets
  // ErrorInvalidRequest.
  std::string answer(const pugi::xml_node& op, const std::string& name) {
    if (name == "GetFolder")
      return ok(name, "<m:Folders><t:Folder><t:FolderId Id=\"inbox1\"/></t:Folder></m:Folders>");
    if (name == "FindItem") {
      std::string folder =
          ews::find_descendant(op, "DistinguishedFolderId").attribute("Id").value();
      std::string items;
      // An equality restriction: on the Message-ID, or on an extended
      // property the item was made with.
      std::string wanted;
      // Stays null unless the restriction names an extended property; matches() then compares the
      // Message-ID instead.
      pugi::xml_node property;
      if (auto constant = ews::find_descendant(op, "Constant")) {
        wanted = constant.attribute("Value").value();
        // Looked up inside Restriction, so that an ExtendedFieldURI elsewhere in the request is
        // not taken for the one to compare.
        property =
            ews::find_descendant(ews::find_descendant(op, "Restriction"), "ExtendedFieldURI");
      }
      auto matches = [&](const std::string& xml) {
        // The value parsed from the request is unescaped while the stored XML is escaped, so it is
        // escaped again before the text search.
        if (!property)
          return xml.find("<t:InternetMessageId>" + xml_text(wanted) + "</t:InternetMessageId>") !=
                 std::string::npos;
        pugi::xml_document doc;
        doc.load_string(xml.c_str());
        for (auto p : doc.first_child().children()) {
          if (ews::local_name(p) != "ExtendedProperty") continue;
          auto uri = ews::find_descendant(p, "ExtendedFieldURI");
          // Set, name and value must all agree within one ExtendedProperty. The string_view makes
          // the comparison one of text rather than of pointers.
          if (std::string_view(uri.attribute("PropertySetId").value()) ==
                  property.attribute("PropertySetId").value() &&
              std::string_view(uri.attribute("PropertyName").value()) ==
                  property.attribute("PropertyName").value() &&
              ews::own_text(ews::find_descendant(p, "Value")) == wanted)
            return true;
        }
        return false;
      };
      // The map orders ids as strings, so AAMk10 is listed before AAMk2; the answer is not in
      // order of creation.
      for (const auto& [id, item] : items_) {
        if (item.folder != folder) continue;
        if (!wanted.empty() && !matches(item.xml)) continue;
        // Each item is parsed into a document of its own, so dropping the body below changes the
        // answer and not the stored item.
        pugi::xml_document doc;
        doc.load_string(item.xml.c_str());
        if (exchange_mode) doc.first_child().remove_child("t:Body");
        std::ostringstream out;
        doc.first_child().print(out, "", pugi::format_raw);
        items += out.str();
      }
      return ok(name, "<m:RootFolder><t:Items>" + items + "</t:Items></m:RootFolder>");
    }
    if (name == "CreateItem") {
      std::string folder;
      if (auto f = ews::find_descendant(op, "DistinguishedFolderId"))
        folder = f.attribute("Id").value();
      std::string ids;
      // Items are handled in turn. An error return part way keeps what the earlier ones already
      // stored or sent.
      for (auto item : ews::find_descendant(op, "Items").children()) {
        std::string local(ews::local_name(item));
        // A message counts as sent: its MIME is kept for the test, and no id is returned for it,
        // even when it is filed in "sentitems".
        if (local == "Message") {
          auto decoded = util_decode(ews::own_text(ews::find_descendant(item, "MimeContent")));
          sent_mime.push_back(decoded);
          if (files_sent)
            add_locked("sentitems", "<t:Message><t:InternetMessageId>" +
                                        xml_text(header_of(decoded, "Message-ID")) +
                                        "</t:InternetMessageId></t:Message>");
          continue;
        }
        // An item that refers to another one only has that reference checked; nothing is stored or
        // changed, and no id is returned.
        if (auto ref = ews::find_descendant(item, "ReferenceItemId")) {
          if (!items_.count(ref.attribute("Id").value())) return error(name, "ErrorItemNotFound");
          continue;
        }
        std::ostringstream out;
        item.print(out, "", pugi::format_raw);
        std::string id = add_locked(folder, out.str());
        ids += "<t:" + local + "><t:ItemId Id=\"" + id + "\" ChangeKey=\"CK1\"/></t:" + local + ">";
      }
      return ok(name, "<m:Items>" + ids + "</m:Items>");
    }
    if (name == "DeleteItem") {
      std::string id = ews::find_descendant(op, "ItemId").attribute("Id").value();
      // erase gives the number removed, so deleting the same id twice succeeds once and then
      // fails.
      if (!items_.erase(id)) return error(name, "ErrorItemNotFound");
      return ok(name, "");
    }
    if (name == "UpdateItem") {
      std::string id = ews::find_descendant(op, "ItemId").attribute("Id").value();
      auto it = items_.find(id);
      if (it == items_.end()) return error(name, "ErrorItemNotFound");
      pugi::xml_document doc;
      doc.load_string(it->second.xml.c_str());
      auto root = doc.first_child();
      for (auto change : ews::find_descendant(op, "Updates").children()) {
        auto uri =
            std::string(ews::find_descendant(change, "FieldURI").attribute("FieldURI").value());
        // "item:Subject" has its colon at 4 and gives "Subject". Without a colon, npos + 1 wraps
        // to 0 and the whole text is kept, so a missing FieldURI gives an empty field.
        std::string field = uri.substr(uri.find(':') + 1);
        if (field.empty()) continue;  // indexed fields are kept as sent only
        // Removed for every kind of change: for a deletion that is the whole work, and for
        // SetItemField it keeps the old value from standing beside the new one, which goes to the
        // end.
        root.remove_child(("t:" + field).c_str());
        if (ews::local_name(change) == "SetItemField") {
          // The last child of the change is the item element, after the field's URI, and its first
          // child is the new value. Only that one is copied.
          auto value = change.last_child().first_child();
          root.append_copy(value);
        }
      }
      std::ostringstream out;
      root.print(out, "", pugi::format_raw);
      it->second.xml = out.str();
      return ok(name, "<m:Items/>");
    }
    return error(name, "ErrorInvalidRequest");
  }

  static std::string xml_text(const std::string& text) {
    return std::string(ews::xml_escape(text).text());
  }
  // The first header of that name, as written.
  static std::string header_of(const std::string& mime, const std::string& name) {
    // Reading stops at the blank line that ends the headers, so a similar line in the body is not
    // found. The name is matched with its case, and a folded header gives its first line only.
    std::istringstream lines(mime);
    for (std::string line; std::getline(lines, line) && line != "\r" && !line.empty();) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The size check keeps the index of the colon in range, and the colon keeps a longer name
      // with the same beginning from matching. In "Message-ID: <1@x>" the colon is at 10 and the
      // value starts at 12.
      if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
          line[name.size()] == ':') {
        size_t start = line.find_first_not_of(' ', name.size() + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
      }
    }
    return {};
  }
  // Undecodable content becomes a visible marker in sent_mime, where a test comparing the message
  // will show it.
  static std::string util_decode(std::string_view text) {
    return util::base64_decode(text).value_or("<not base64>");
  }

  // Records the request, then picks one of three ways under the lock: a requested hang-up, the
  // next scripted answer, or the mailbox's own answer.
  void serve(const httplib::Request& req, httplib::Response& res) {
    std::optional<Scripted> scripted;
    Seen seen;
    seen.body = req.body;
    seen.authorization = req.get_header_value("Authorization");
    seen.content_type = req.get_header_value("Content-Type");
    seen.agent = req.get_header_value("User-Agent");
    seen.soap_action = req.has_header("SOAPAction");
    pugi::xml_document doc;
    doc.load_buffer(req.body.data(), req.body.size());
    pugi::xml_node op;
    // Text or comments before the operation are skipped. A body without an element leaves op null.
    for (auto child : ews::find_descendant(doc, "Body").children())
      if (child.type() == pugi::node_element) {
        op = child;
        break;
      }
    seen.operation = std::string(ews::local_name(op));
    std::string body;
    {
      // Recording and answering share one lock, so the order in seen_ is also the order in which
      // ordinary requests change the mailbox.
      std::lock_guard lock(mutex_);
      seen_.push_back(seen);
      // Checked before the script, which stays queued for later requests. One entry is erased per
      // match, so asking twice hangs up on two requests.
      auto hang_up = std::find(hang_ups_.begin(), hang_ups_.end(), seen.operation);
      if (hang_up != hang_ups_.end()) {
        hang_ups_.erase(hang_up);
        scripted = Scripted{};
        scripted->hang_up = true;
      } else if (!scripted_.empty()) {
        scripted = scripted_.front();
        scripted_.pop_front();
      } else {
        body = answer(op, seen.operation);
      }
    }
    if (scripted && scripted->hang_up) {
      // The lock was released at the end of the block above and is taken again because answer()
      // changes the mailbox.
      std::lock_guard lock(mutex_);
      (void)answer(op, seen.operation);  // carried out, the answer lost
      http_test::hang_up_connection_from(req.remote_port);
      return;
    }
    if (scripted) {
      // The wait happens without the lock, so other requests and the test's own calls go on
      // meanwhile. A scripted answer never reaches answer(), so the mailbox stays as it was.
      if (scripted->delay_ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(scripted->delay_ms));
      res.status = scripted->status;
      res.set_content(scripted->body, scripted->content_type);
      return;
    }
    res.set_content(body, "text/xml; charset=utf-8");
  }

  // Guards the queues, the record of requests, the items and the id counter, which server threads
  // and the test both use.
  std::mutex mutex_;
  std::deque<Scripted> scripted_;
  std::vector<std::string> hang_ups_;
  std::vector<Seen> seen_;
  // Keyed by the Id that add_locked() also writes into the item's ItemId; an update rewrites the
  // XML under the same key.
  std::map<std::string, Item> items_;
  int next_id_ = 0;
  http_test::TlsFake tls_;  // last: it stops before the rest goes
};

}  // namespace ews_test
