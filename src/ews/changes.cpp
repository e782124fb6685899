/*
 * Turns queued calendar, task, contact and mail changes into EWS requests and sends them. The free
 * functions only build markup: item texts, ids and marks go in through xml_escape, values chosen
 * or formatted here through keyword, and fill puts them into the placeholders in order.
 * Service::apply_item_op picks the request by the type of the change; new items go through create,
 * most others through call_gone_ok. Because an answer can get lost, create and send_mime can first
 * search the server for the result of an earlier try, by the mark or the Message-ID that the
 * earlier request carried.
 */
#include "ews/ews.hpp"
#include "store/change_marks.hpp"
#include "util/base64.hpp"
#include "util/unicode.hpp"

namespace ews {

namespace {

// Maps the model's words to the server's. An unknown or empty value counts as Busy, like "busy"
// itself, so time is never shown as free by mistake.
std::string_view free_busy(std::string_view show_as) {
  if (show_as == "free") return "Free";
  if (show_as == "tentative") return "Tentative";
  if (show_as == "oof") return "OOF";
  if (show_as == "workingElsewhere") return "WorkingElsewhere";
  return "Busy";
}

// The switch has no default, so that a compiler can warn about a new value; at run time such a
// value would leave as Normal.
std::string_view importance_of(model::Importance importance) {
  switch (importance) {
    case model::Importance::Low:
      return "Low";
    case model::Importance::High:
      return "High";
    case model::Importance::Normal:
      break;
  }
  return "Normal";
}

std::string_view status_of(const model::Task& task) {
  return task.completed ? "Completed" : "NotStarted";
}

// Changes one property and leaves the item's others alone. The record's name must be exactly
// "Task" to get the task form; any other text gives the contact form.
Markup set_field(std::string_view record, std::string_view uri, const Markup& property) {
  return fill(record == "Task" ? "<t:SetItemField><t:FieldURI FieldURI=\"{}\"/><t:Task>{}</t:Task>"
                                 "</t:SetItemField>"
                               : "<t:SetItemField><t:FieldURI FieldURI=\"{}\"/><t:Contact>{}"
                                 "</t:Contact></t:SetItemField>",
              {keyword(uri), property});
}

// Declared as plain text, so angle brackets in a note are shown as typed and not read as HTML.
Markup body_element(std::string_view text) {
  return fill("<t:Body BodyType=\"Text\">{}</t:Body>", {xml_escape(text)});
}

// The surname is empty for a name of one word.
struct Names {
  std::string given, surname;
};

// Split at the last blank of the trimmed display name.
Names names_of(std::string_view display_name) {
  // "Anna Maria Example" gives "Anna Maria" and "Example"; "Anna" gives a given name only. Without
  // the trimming, a trailing blank would be taken as the split and leave the surname empty.
  auto trimmed = util::trim_white_space(display_name);
  size_t blank = trimmed.rfind(' ');
  if (blank == std::string_view::npos) return {std::string(trimmed), {}};
  return {std::string(trimmed.substr(0, blank)), std::string(trimmed.substr(blank + 1))};
}

// The position in the contact's list decides the key: the second address is EmailAddress2 and the
// second number MobilePhone. Creating and updating use the same tables, so that a value lands
// under the same key both times.
constexpr std::string_view kEmailKeys[] = {"EmailAddress1", "EmailAddress2", "EmailAddress3"};
constexpr std::string_view kPhoneKeys[] = {"BusinessPhone", "MobilePhone", "HomePhone"};

template <class Each>
void keyed(const std::vector<std::string>& values, const std::string_view (&keys)[3], Each&& each) {
  // The server has more phone keys, but only these three are written; a fourth value in the list
  // is passed over.
  for (size_t i = 0; i < values.size() && i < 3; ++i) each(keys[i], values[i]);
}

// Empty for an empty list, which create_contact_body takes as the sign to leave out the
// surrounding element.
Markup entries(const std::vector<std::string>& values, const std::string_view (&keys)[3]) {
  Markup out;
  keyed(values, keys, [&](std::string_view key, const std::string& value) {
    out += fill("<t:Entry Key=\"{}\">{}</t:Entry>", {keyword(key), xml_escape(value)});
  });
  return out;
}

// The codes that say the delete itself could go but its cancellations can't
// (the user doesn't organise the meeting, or may not send): only then is it
// tried again without them. Any other failure keeps the row, so attendees
// never keep a meeting that was deleted here.
bool cancellations_refused(std::string_view code) {
  return code == "ErrorCalendarIsNotOrganizer" || code == "ErrorSendAsDenied" ||
         code == "ErrorMessageSubmissionBlocked";
}

// The Message-ID header's value of a MIME text, without its angle brackets;
// empty when the header part has none.
std::string message_id_of(std::string_view mime) {
  size_t at = 0;
  while (at < mime.size()) {
    size_t end = mime.find('\n', at);
    // For a last line without a newline the count is npos, which substr cuts down to what is left.
    std::string_view line = mime.substr(at, end == std::string_view::npos ? end : end - at);
    // Lines may end in CRLF or LF. With the CR left on, the blank line after the header would not
    // look empty, and the search would run on into the message text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the end of the header part
    size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        util::ascii_iequals(util::trim_white_space(line.substr(0, colon)), "Message-ID")) {
      std::string_view value = util::trim_white_space(line.substr(colon + 1));
      // The brackets are taken off only as a pair; the size check keeps a lone "<" from being cut.
      if (value.size() >= 2 && value.front() == '<' && value.back() == '>')
        value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

// Every item the queue makes carries its queued change's mark (unique to
// that change, whatever computer made it) under a property of our own, so
// that after a try whose answer was lost the item can be found again
// instead of being made twice.
constexpr std::string_view kCreateMarkProperty =
    "PropertySetId=\"7f1d4a52-3c8e-4b6a-9d21-5e0b8c4f6a13\" PropertyName=\"TamsivaneCreateMark\" "
    "PropertyType=\"String\"";

// Nothing without a mark.
Markup create_mark_property(std::string_view mark) {
  // The property named here must be the one created_item_search_body asks for, or an item made by
  // an earlier try would not be found.
  if (mark.empty()) return {};
  return fill(
      "<t:ExtendedProperty><t:ExtendedFieldURI {}/><t:Value>{}</t:Value></t:ExtendedProperty>",
      {keyword(kCreateMarkProperty), xml_escape(mark)});
}

}  // namespace

// Asks for ids alone, since create only has to tie the found item to its local id. Shallow keeps
// the search to the folder itself.
Markup created_item_search_body(std::string_view folder, std::string_view mark) {
  return fill(
      "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
      "</m:ItemShape><m:Restriction><t:IsEqualTo><t:ExtendedFieldURI {}/><t:FieldURIOrConstant>"
      "<t:Constant Value=\"{}\"/></t:FieldURIOrConstant></t:IsEqualTo></m:Restriction>"
      "<m:ParentFolderIds><t:DistinguishedFolderId Id=\"{}\"/></m:ParentFolderIds></m:FindItem>",
      {keyword(kCreateMarkProperty), xml_escape(mark), keyword(folder)});
}

Markup sent_item_search_body(std::string_view message_id) {
  return fill(
      "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
      "</m:ItemShape><m:Restriction><t:IsEqualTo><t:FieldURI "
      "FieldURI=\"message:InternetMessageId\"/><t:FieldURIOrConstant><t:Constant Value=\"{}\"/>"
      "</t:FieldURIOrConstant></t:IsEqualTo></m:Restriction><m:ParentFolderIds>"
      "<t:DistinguishedFolderId Id=\"sentitems\"/></m:ParentFolderIds></m:FindItem>",
      {xml_escape("<" + std::string(message_id) + ">")});
}

// Attendees without an address are left out, and what remains decides about the invitations. An
// event whose only attendee has no address is therefore made with SendToNone and without the
// attendee element.
Markup create_event_body(const model::CalEvent& event, std::string_view mark) {
  Markup attendees;
  for (const auto& a : event.attendees)
    if (!a.address.empty())
      attendees += fill(
          "<t:Attendee><t:Mailbox><t:EmailAddress>{}</t:EmailAddress></t:Mailbox></t:Attendee>",
          {xml_escape(a.address)});
  Markup required;
  if (!attendees.empty())
    required = fill("<t:RequiredAttendees>{}</t:RequiredAttendees>", {attendees});
  // EWS expects the elements in the order of its schema, where the general item properties come
  // before the calendar ones. That is why the mark stands between Body and Start; a new element
  // has to go in at its schema place.
  return fill(
      "<m:CreateItem SendMeetingInvitations=\"{}\"><m:SavedItemFolderId><t:DistinguishedFolderId "
      "Id=\"calendar\"/></m:SavedItemFolderId><m:Items><t:CalendarItem><t:Subject>{}</t:Subject>"
      "<t:Body BodyType=\"Text\">{}</t:Body>{}<t:Start>{}</t:Start><t:End>{}</t:End>"
      "<t:IsAllDayEvent>{}</t:IsAllDayEvent><t:LegacyFreeBusyStatus>{}</t:LegacyFreeBusyStatus>"
      "<t:Location>{}</t:Location>{}</t:CalendarItem></m:Items></m:CreateItem>",
      {keyword(attendees.empty() ? "SendToNone" : "SendToAllAndSaveCopy"),
       xml_escape(event.subject), xml_escape(event.body), create_mark_property(mark),
       keyword(format_time(event.start)), keyword(format_time(event.end)),
       keyword(event.all_day ? "true" : "false"), keyword(free_busy(event.show_as)),
       xml_escape(event.location), required});
}

// Nothing for a response that isn't one of the three answers; apply_item_op then sends no request
// and treats the change as done.
std::optional<Markup> respond_body(const model::op::RespondEvent& respond) {
  std::string_view kind;
  switch (respond.response) {
    case model::EventResponse::Accepted:
      kind = "AcceptItem";
      break;
    case model::EventResponse::Tentative:
      kind = "TentativelyAcceptItem";
      break;
    case model::EventResponse::Declined:
      kind = "DeclineItem";
      break;
    default:
      return std::nullopt;
  }
  // The kind is filled in twice, as the opening and the closing tag. SendAndSaveCopy is what sends
  // the answer to the organiser.
  return fill(
      "<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:Items><t:{}><t:ReferenceItemId "
      "Id=\"{}\"/></t:{}></m:Items></m:CreateItem>",
      {keyword(kind), xml_escape(respond.id), keyword(kind)});
}

// Serves events and tasks alike: the server requires the cancellations attribute for calendar
// items and the occurrences attribute for tasks. The item goes to Deleted Items, where the user
// can still get it back.
Markup delete_body(std::string_view id, std::string_view cancellations) {
  return fill(
      "<m:DeleteItem DeleteType=\"MoveToDeletedItems\" SendMeetingCancellations=\"{}\" "
      "AffectedTaskOccurrences=\"AllOccurrences\"><m:ItemIds><t:ItemId Id=\"{}\"/></m:ItemIds>"
      "</m:DeleteItem>",
      {keyword(cancellations), xml_escape(id)});
}

// AlwaysOverwrite lets the queued change win over one made on the server in the meantime, so no
// change key has to be sent along with the id.
Markup update_body(std::string_view id, const Markup& updates) {
  return fill(
      "<m:UpdateItem ConflictResolution=\"AlwaysOverwrite\" MessageDisposition=\"SaveOnly\" "
      "SendMeetingInvitationsOrCancellations=\"SendToNone\"><m:ItemChanges><t:ItemChange>"
      "<t:ItemId Id=\"{}\"/><t:Updates>{}</t:Updates></t:ItemChange></m:ItemChanges>"
      "</m:UpdateItem>",
      {xml_escape(id), updates});
}

Markup create_task_body(const model::Task& task, std::string_view mark) {
  Markup due;
  // Without a due date the element is left out altogether, since an empty one would not be a valid
  // date.
  if (task.due) due = fill("<t:DueDate>{}</t:DueDate>", {keyword(format_time(*task.due))});
  // Schema order again: the mark belongs after Importance and before the task's own DueDate and
  // Status.
  return fill(
      "<m:CreateItem><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"tasks\"/>"
      "</m:SavedItemFolderId><m:Items><t:Task><t:Subject>{}</t:Subject><t:Body BodyType=\"Text\">{}"
      "</t:Body><t:Importance>{}</t:Importance>{}{}<t:Status>{}</t:Status></t:Task></m:Items>"
      "</m:CreateItem>",
      {xml_escape(task.title), xml_escape(task.body), keyword(importance_of(task.importance)),
       create_mark_property(mark), due, keyword(status_of(task))});
}

// Writes the task's whole state and not just what changed, so sending it a second time gives the
// same result.
Markup task_updates(const model::Task& task) {
  Markup out = set_field("Task", "item:Subject",
                         fill("<t:Subject>{}</t:Subject>", {xml_escape(task.title)}));
  // Lists carry no bodies, so an empty one here was never seen: keep the
  // server's.
  if (!task.body.empty()) out += set_field("Task", "item:Body", body_element(task.body));
  out +=
      set_field("Task", "item:Importance",
                fill("<t:Importance>{}</t:Importance>", {keyword(importance_of(task.importance))}));
  out +=
      set_field("Task", "task:Status", fill("<t:Status>{}</t:Status>", {keyword(status_of(task))}));
  // Set together with the status so that the two agree: a completed task gets 100, a reopened one
  // 0.
  out += set_field(
      "Task", "task:PercentComplete",
      fill("<t:PercentComplete>{}</t:PercentComplete>", {keyword(task.completed ? "100" : "0")}));
  // A missing date needs a delete of its own; simply leaving the field out of the update would
  // keep the old date on the server.
  if (task.due)
    out += set_field("Task", "task:DueDate",
                     fill("<t:DueDate>{}</t:DueDate>", {keyword(format_time(*task.due))}));
  else
    out +=
        fill("<t:DeleteItemField><t:FieldURI FieldURI=\"task:DueDate\"/></t:DeleteItemField>", {});
  return out;
}

Markup create_contact_body(const model::Contact& c, std::string_view mark) {
  Names names = names_of(c.display_name);
  // These two helpers work together: text gives empty markup for an empty string, and optional
  // then drops the enclosing element too, so a new contact carries no empty company, job title or
  // surname.
  auto optional = [](std::string_view tmpl, const Markup& inner) {
    return inner.empty() ? Markup() : fill(tmpl, {inner});
  };
  auto text = [](const std::string& value) {
    return value.empty() ? Markup() : fill("{}", {xml_escape(value)});
  };
  // The order is the schema's here as well, which is why the surname comes last, far from the
  // given name.
  return fill(
      "<m:CreateItem><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"contacts\"/>"
      "</m:SavedItemFolderId><m:Items><t:Contact><t:Body BodyType=\"Text\">{}</t:Body>{}"
      "<t:FileAs>{}</t:FileAs><t:DisplayName>{}</t:DisplayName><t:GivenName>{}</t:GivenName>"
      "{}{}{}{}{}</t:Contact></m:Items></m:CreateItem>",
      {xml_escape(c.notes), create_mark_property(mark), xml_escape(c.display_name),
       xml_escape(c.display_name), xml_escape(names.given),
       optional("<t:CompanyName>{}</t:CompanyName>", text(c.company)),
       optional("<t:EmailAddresses>{}</t:EmailAddresses>", entries(c.emails, kEmailKeys)),
       optional("<t:PhoneNumbers>{}</t:PhoneNumbers>", entries(c.phones, kPhoneKeys)),
       optional("<t:JobTitle>{}</t:JobTitle>", text(c.job_title)),
       optional("<t:Surname>{}</t:Surname>", text(names.surname))});
}

// Empty values are sent here, unlike when creating: a company the user cleared has to be
// overwritten on the server. Only the notes are left out when empty.
Markup contact_updates(const model::Contact& c) {
  Names names = names_of(c.display_name);
  Markup out;
  auto add = [&](std::string_view uri, std::string_view tmpl, const std::string& value) {
    out += set_field("Contact", uri, fill(tmpl, {xml_escape(value)}));
  };
  add("contacts:DisplayName", "<t:DisplayName>{}</t:DisplayName>", c.display_name);
  add("contacts:FileAs", "<t:FileAs>{}</t:FileAs>", c.display_name);
  add("contacts:GivenName", "<t:GivenName>{}</t:GivenName>", names.given);
  add("contacts:Surname", "<t:Surname>{}</t:Surname>", names.surname);
  add("contacts:CompanyName", "<t:CompanyName>{}</t:CompanyName>", c.company);
  add("contacts:JobTitle", "<t:JobTitle>{}</t:JobTitle>", c.job_title);
  // As with tasks: an empty body was never read, so it isn't sent.
  if (!c.notes.empty()) out += set_field("Contact", "item:Body", body_element(c.notes));
  // The returned function runs after this one has ended, so it copies uri and container and holds
  // only out by reference. The views point at string literals, which stay valid.
  auto indexed = [&](std::string_view uri, std::string_view container) {
    return [&out, uri, container](std::string_view key, const std::string& value) {
      // Each entry is addressed on its own: the second address uses the field
      // contacts:EmailAddress with the index EmailAddress2, and the same key again on the entry
      // inside. Writing one entry leaves those under other keys as they are.
      out += fill(
          "<t:SetItemField><t:IndexedFieldURI FieldURI=\"{}\" FieldIndex=\"{}\"/><t:Contact><t:{}>"
          "<t:Entry Key=\"{}\">{}</t:Entry></t:{}></t:Contact></t:SetItemField>",
          {keyword(uri), keyword(key), keyword(container), keyword(key), xml_escape(value),
           keyword(container)});
    };
  };
  keyed(c.emails, kEmailKeys, indexed("contacts:EmailAddress", "EmailAddresses"));
  keyed(c.phones, kPhoneKeys, indexed("contacts:PhoneNumber", "PhoneNumbers"));
  return out;
}

// The whole message goes as base64, whose alphabet has no character that XML would need escaped.
// SendAndSaveCopy files it in Sent Items, where send_mime looks for it on a later try.
Markup send_body(std::string_view mime) {
  return fill(
      "<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:SavedItemFolderId>"
      "<t:DistinguishedFolderId Id=\"sentitems\"/></m:SavedItemFolderId><m:Items><t:Message>"
      "<t:MimeContent CharacterSet=\"UTF-8\">{}</t:MimeContent></t:Message></m:Items>"
      "</m:CreateItem>",
      {keyword(util::base64_encode(mime))});
}

// This also makes a repeated delete harmless: if the first answer was lost, the second try gets
// ErrorItemNotFound and counts as done. An update of an item that is gone ends the same way.
util::Status Service::call_gone_ok(const EwsClient& client, const Markup& body) {
  auto answer = call(client, body);
  // Another client removed the item already: what the change wanted holds.
  if (answer.reply.ok() || answer.code == "ErrorItemNotFound") return {};
  return std::move(answer.reply).error();
}

// Looked for first by its mark after a try that may have reached the server
// (in this process or before a restart), so that one whose answer was lost
// is found rather than made again. A look that fails can't tell, and makes
// nothing.
Result<std::optional<IdPairs>> Service::create(const EwsClient& client, std::string_view folder,
                                               const std::string& local_id, std::string_view mark,
                                               bool may_have_gone, const Markup& body) {
  // A first try skips the search and saves a round trip; without a mark there would be nothing to
  // search for.
  if (may_have_gone && !mark.empty()) {
    auto found = call(client, created_item_search_body(folder, mark));
    if (!found.reply.ok())
      return std::move(found.reply)
          .error()
          .context("Couldn't tell whether an earlier try already made the item");
    // A hit returns the server's id for the local one, just as a fresh create would. Only a search
    // that worked and found nothing goes on to make the item.
    if (auto pairs = created_item_id(local_id, *found.reply)) return pairs;
  }
  TV_ASSIGN(auto reply, call(client, body).reply);
  return created_item_id(local_id, reply);
}

// Only creating yields an id pair, by which the local id can be matched to the server's. Changes,
// deletes and responses answer success with an empty optional.
Result<std::optional<IdPairs>> Service::apply_item_op(const EwsClient& client, const model::Op& op,
                                                      bool may_have_gone) {
  using None = std::optional<IdPairs>;
  // Tests for a prefix: "local-17" stands for an item that the server has no id for yet, so an
  // upsert creates it; any other id is updated in place.
  auto local = [](const std::string& id) { return id.rfind("local-", 0) == 0; };
  return std::visit(
      [&](const auto& v) -> Result<None> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, model::Op::CreateEvent>) {
          return create(client, "calendar", v.id, op.create_mark, may_have_gone,
                        create_event_body(v, op.create_mark));
        } else if constexpr (std::is_same_v<T, model::Op::RespondEvent>) {
          auto body = respond_body(v);
          if (body) TV_TRY(call_gone_ok(client, *body));
          return None();
        } else if constexpr (std::is_same_v<T, model::Op::DeleteEvent>) {
          // The attendees are told at the first attempt. Success or an item already gone ends it,
          // a refusal of the cancellations alone leads to the second request, and any other code
          // is returned as the error.
          auto first = call(client, delete_body(v.id, "SendToAllAndSaveCopy"));
          if (first.reply.ok() || first.code == "ErrorItemNotFound") return None();
          if (!cancellations_refused(first.code)) return std::move(first.reply).error();
          TV_TRY(call_gone_ok(client, delete_body(v.id, "SendToNone")));
          return None();
        } else if constexpr (std::is_same_v<T, model::Op::UpsertTask>) {
          if (local(v.id))
            return create(client, "tasks", v.id, op.create_mark, may_have_gone,
                          create_task_body(v, op.create_mark));
          TV_TRY(call_gone_ok(client, update_body(v.id, task_updates(v))));
          return None();
        } else if constexpr (std::is_same_v<T, model::Op::DeleteTask>) {
          // A task has no attendees, so there is nobody to notify.
          TV_TRY(call_gone_ok(client, delete_body(v.id, "SendToNone")));
          return None();
        } else if constexpr (std::is_same_v<T, model::Op::UpsertContact>) {
          if (local(v.id))
            return create(client, "contacts", v.id, op.create_mark, may_have_gone,
                          create_contact_body(v, op.create_mark));
          TV_TRY(call_gone_ok(client, update_body(v.id, contact_updates(v))));
          return None();
        } else {
          // Other kinds of change are reported as an error and not passed over, so that none
          // counts as done without a request.
          return util::Error("Not a calendar, task or contact change");
        }
      },
      op.value);
}

util::Status Service::send_mime(const EwsClient& client, const std::string& mime,
                                imap::EarlierSend earlier) {
  // Read from the message itself, so each try of the same text searches for the same id. The
  // search needs an earlier try and an id to look for; otherwise the message is sent directly.
  const std::string message_id = message_id_of(mime);
  if (earlier != imap::EarlierSend::None && !message_id.empty()) {
    // Sent Items says whether the earlier try went out, but only once the
    // server filed it, which may take minutes: until then the send waits for
    // a later pass. A look that fails can't tell, and sends nothing.
    auto found = call(client, sent_item_search_body(message_id));
    if (!found.reply.ok())
      return store::not_yet(std::move(found.reply)
                                .error()
                                .context("Couldn't tell whether an earlier try already sent the "
                                         "message"));
    // Any item id in the answer means that the earlier try went out, so this reports success
    // without sending a second copy.
    if (found.parsed && find_descendant(found.parsed->doc, "ItemId")) return {};
    // The search worked but found nothing. Only CopyMayCome still holds the message back; with any
    // other kind of earlier try it is sent now.
    if (earlier == imap::EarlierSend::CopyMayCome)
      return store::not_yet(
          util::Error("Not sent again yet: an earlier try may have gone out, and Sent Items "
                      "doesn't show it yet"));
  }
  TV_TRY(call(client, send_body(mime)).reply);
  return {};
}

}  // namespace ews
