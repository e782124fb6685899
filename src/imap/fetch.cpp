#include "imap/fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <map>

#include "bimi/headers.hpp"
#include "imap/commands.hpp"
#include "imap/headers.hpp"
#include "imap/ids.hpp"
#include "imap/mime.hpp"
#include "util/channel.hpp"
#include "util/thread.hpp"
#include "util/unicode.hpp"

namespace imap {

namespace {

constexpr const char* kMoved =
    "This message has moved on the server. It will reappear after the next sync.";
constexpr const char* kGone = "This message is no longer on the server";
constexpr const char* kUnreadable = "Couldn't read this message";

// A whole message asked for alone may be larger than other answers; the
// client's usual limits hold again afterwards, whatever happened.
class MessageLimits {
 public:
  explicit MessageLimits(Client& client) : client_(client), usual_(client.limits()) {
    AnswerLimits wider = usual_;
    wider.max_response_bytes = std::max(usual_.max_response_bytes, usual_.max_message_bytes);
    // Its bytes count as they came and again as held once parsed.
    wider.max_untagged_bytes = std::max(usual_.max_untagged_bytes,
                                        2 * wider.max_response_bytes + usual_.max_response_bytes);
    client_.set_limits(wider);
  }
  ~MessageLimits() { client_.set_limits(usual_); }
  MessageLimits(const MessageLimits&) = delete;
  MessageLimits& operator=(const MessageLimits&) = delete;

 private:
  Client& client_;
  AnswerLimits usual_;
};

Result<std::string> fetch_section(ImapSession& session, const std::string& folder,
                                  uint32_t uidvalidity, uint32_t uid, const char* items,
                                  const char* section, const char* moved, bool whole) {
  TV_ASSIGN(SelectInfo info, select_folder(session, folder));
  if (info.uidvalidity && *info.uidvalidity != uidvalidity) return util::Error(moved);
  std::optional<MessageLimits> wider;
  if (whole) wider.emplace(session.client);
  TV_ASSIGN(CommandResult r, session.client.command(fmt::format("UID FETCH {} {}", uid, items)));
  for (auto& record : fetch_records(std::move(r)))
    if (std::string* bytes = record.section_text(section)) return std::move(*bytes);
  return util::Error(kGone);
}

}  // namespace

Result<std::string> fetch_message_bytes(ImapSession& session, const std::string& folder,
                                        uint32_t uidvalidity, uint32_t uid) {
  return fetch_section(session, folder, uidvalidity, uid, "(UID BODY.PEEK[])", "BODY[]", kMoved,
                       true);
}

Result<std::string> fetch_header_bytes(ImapSession& session, const std::string& folder,
                                       uint32_t uidvalidity, uint32_t uid) {
  return fetch_section(session, folder, uidvalidity, uid, "(UID BODY.PEEK[HEADER])", "BODY[HEADER]",
                       "This message has moved on the server.", false);
}

Result<std::string> fetch_raw_message(SessionPool& sessions, const store::Mailbox& mailbox,
                                      const store::Store* store, uint32_t uidvalidity, uint32_t uid,
                                      const std::string& folder) {
  return sessions.with_session<std::string>(mailbox, store, [&](ImapSession& session) {
    return fetch_message_bytes(session, folder, uidvalidity, uid);
  });
}

std::optional<size_t> parse_attachment_id(std::string_view id) {
  constexpr std::string_view prefix = "part:";
  if (id.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view digits = id.substr(prefix.size());
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  size_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    size_t d = size_t(c - '0');
    if (value > (SIZE_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

Result<store::MessageBody> fetch_body(SessionPool& sessions, const store::Mailbox& mailbox,
                                      const std::string& message_id, store::Store& store) {
  auto ref = parse_message_id(message_id);
  if (!ref) return util::Error("not an IMAP message");
  TV_ASSIGN(std::string raw,
            fetch_raw_message(sessions, mailbox, &store, ref->uidvalidity, ref->uid, ref->folder));
  auto parsed = parse_fetched_message(message_id, raw);
  if (!parsed) return util::Error(kUnreadable);
  return parsed->body();
}

namespace {

// Bodies asked for in one UID FETCH at most. A folder's share goes out as
// several commands at once, answered in turn on the one connection, so the
// bodies of one answer are parsed while the next answer arrives.
constexpr size_t kBodiesPerFetch = 25;
// An answer's bodies are parsed a few at a time, each piece handed on once
// parsed, so storing the first starts soon after the answer came rather than
// once a whole answer (or, where the server runs the fetches at once, a whole
// folder) is parsed.
constexpr size_t kBodiesPerParse = 12;
// Pieces parsed at once at most, each on threads of its own: where the
// network outruns parsing, reading the next answer waits for the oldest.
// A prefetch of 100 bodies of 15 KB waited for parsing, not for storing or
// the server: with two pieces its groups came over twice the fetch's time.
constexpr size_t kPiecesParsing = 4;

// A batch's answers, a slot for each id asked for. Where the caller takes
// them as they are read, each slot is handed on once, as soon as its answer
// is made; a slot handed on is no longer the batch's. Pieces still being
// parsed carry over from one folder to the next, so the next folder's
// bodies are on their way while the last folder's are parsed.
struct Batch {
  std::vector<engine::FetchedBody> out;
  // Each slot: still the batch's, handed on, or its body being parsed.
  enum class Slot : char { Open, HandedOn, Parsing };
  std::vector<Slot> state;
  const engine::AccountBackend::BodiesFn* arrived = nullptr;
  // The pieces being parsed, each on threads of its own, with the slot of
  // each of its bodies.
  std::deque<std::pair<BackgroundParse, std::vector<size_t>>> parsing;

  void hand_on(const std::vector<size_t>& slots) {
    if (!arrived) return;
    std::vector<engine::FetchedBody> group;
    for (size_t slot : slots) {
      if (state[slot] != Slot::Open) continue;
      state[slot] = Slot::HandedOn;
      group.push_back(std::move(out[slot]));
    }
    if (!group.empty()) (*arrived)(std::move(group));
  }

  // An answer's bodies, parsed a piece at a time.
  void start_parse(std::vector<FetchedRaw> raws, const std::vector<size_t>& slot_of_raw) {
    size_t from = 0;
    do {
      const size_t to = std::min(raws.size(), from + kBodiesPerParse);
      if (parsing.size() == kPiecesParsing) take_oldest();
      std::vector<FetchedRaw> piece(std::make_move_iterator(raws.begin() + long(from)),
                                    std::make_move_iterator(raws.begin() + long(to)));
      std::vector<size_t> piece_slots(slot_of_raw.begin() + long(from),
                                      slot_of_raw.begin() + long(to));
      for (size_t slot : piece_slots) state[slot] = Slot::Parsing;
      parsing.emplace_back(BackgroundParse(std::move(piece)), std::move(piece_slots));
      from = to;
    } while (from < raws.size());
  }

  void take_oldest() {
    auto parsed = parsing.front().first.get();
    const auto& slot_of_raw = parsing.front().second;
    for (size_t i = 0; i < slot_of_raw.size(); ++i) {
      const size_t slot = slot_of_raw[i];
      out[slot].body =
          parsed[i] ? Result<store::MessageBody>(parsed[i]->body()) : util::Error(kUnreadable);
      state[slot] = Slot::Open;
    }
    hand_on(slot_of_raw);
    parsing.pop_front();
  }

  void take_all() {
    while (!parsing.empty()) take_oldest();
  }
};

// One folder's share of a batch: its messages by UID, each answer put in
// the batch's slot of that message. A refusal of the folder or of a FETCH
// fails the messages left unanswered; only a connection failure ends the
// batch.
Status fetch_folder_bodies(ImapSession& session, const std::string& folder,
                           const std::vector<std::pair<size_t, MessageRef>>& wanted, Batch& batch) {
  auto& out = batch.out;
  std::vector<size_t> all_slots;
  for (const auto& [slot, ref] : wanted) all_slots.push_back(slot);
  auto fail_all = [&](const util::Error& e) {
    for (size_t slot : all_slots)
      if (batch.state[slot] == Batch::Slot::Open && !out[slot].body.ok()) out[slot].body = e;
  };
  auto selected = select_folder(session, folder);
  if (!selected.ok()) {
    if (selected.error().is_transient()) return std::move(selected).error();
    fail_all(selected.error());
    batch.hand_on(all_slots);
    return {};
  }
  // A UID may be asked for more than once; each asker gets the answer.
  std::multimap<uint32_t, size_t> slots;
  std::vector<uint32_t> uids;
  for (const auto& [slot, ref] : wanted) {
    // Answered before the connection was made anew.
    if (batch.state[slot] != Batch::Slot::Open) continue;
    if (selected->uidvalidity && *selected->uidvalidity != ref.uidvalidity) {
      out[slot].body = util::Error(kMoved);
      continue;
    }
    if (slots.count(ref.uid) == 0) uids.push_back(ref.uid);
    slots.emplace(ref.uid, slot);
  }
  std::sort(uids.begin(), uids.end());
  std::vector<std::string> tags;
  for (size_t from = 0; from < uids.size(); from += kBodiesPerFetch) {
    const size_t to = std::min(uids.size(), from + kBodiesPerFetch);
    for (const auto& set : uid_sets({uids.begin() + long(from), uids.begin() + long(to)})) {
      TV_ASSIGN(std::string tag, session.client.send("UID FETCH " + set + " (UID BODY.PEEK[])"));
      tags.push_back(std::move(tag));
    }
  }
  std::optional<util::Error> refused;
  for (const auto& tag : tags) {
    // Every answer is read, even after a refusal, so the connection stays in step.
    auto fetched = session.client.finish(tag);
    if (!fetched.ok()) {
      if (fetched.error().is_transient()) return std::move(fetched).error();
      if (!refused) refused = std::move(fetched).error();
      continue;
    }
    std::vector<FetchedRaw> raws;
    std::vector<size_t> slot_of_raw;
    for (auto& record : fetch_records(std::move(*fetched))) {
      auto uid = record.uid();
      std::string* raw = record.section_text("BODY[]");
      if (!uid || !raw) continue;
      auto [first, last] = slots.equal_range(*uid);
      for (auto it = first; it != last; ++it) {
        raws.push_back({out[it->second].message_id, *raw});
        slot_of_raw.push_back(it->second);
      }
      slots.erase(first, last);
    }
    batch.start_parse(std::move(raws), slot_of_raw);
  }
  if (refused) fail_all(*refused);
  batch.hand_on(all_slots);  // what no answer held
  return {};
}

// `store` resolves the account afresh; without it, the entry resolved last.
Status fetch_batch(SessionPool& sessions, const store::Mailbox& mailbox,
                   const std::vector<std::string>& ids, const store::Store* store, Batch& batch) {
  std::map<std::string, std::vector<std::pair<size_t, MessageRef>>> by_folder;
  std::vector<engine::FetchedBody> blank;
  for (size_t i = 0; i < ids.size(); ++i) {
    // Gone unless the server answers for it.
    blank.push_back({ids[i], util::Error(kGone)});
    if (auto ref = parse_message_id(ids[i]))
      by_folder[ref->folder].emplace_back(i, *ref);
    else
      blank.back().body = util::Error("not an IMAP message");
  }
  batch.state.assign(ids.size(), Batch::Slot::Open);
  batch.out = blank;
  if (by_folder.empty()) return {};
  Status fetched = sessions.run(mailbox, store, [&](ImapSession& session) -> Status {
    // A slot whose answer came before the connection was made anew keeps it.
    for (size_t i = 0; i < blank.size(); ++i)
      if (batch.state[i] == Batch::Slot::Open) batch.out[i] = blank[i];
    for (const auto& [folder, wanted] : by_folder)
      TV_TRY(fetch_folder_bodies(session, folder, wanted, batch));
    return {};
  });
  batch.take_all();
  return fetched;
}

// The batch read on this thread, each group handed to `arrived` as it is made.
Status read_handing_on(SessionPool& sessions, const store::Mailbox& mailbox,
                       const std::vector<std::string>& ids, const store::Store* store,
                       const engine::AccountBackend::BodiesFn& arrived) {
  Batch batch;
  batch.arrived = &arrived;
  TV_TRY(fetch_batch(sessions, mailbox, ids, store, batch));
  std::vector<size_t> all(ids.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  batch.hand_on(all);  // the ids no folder held
  return {};
}

}  // namespace

Result<std::vector<engine::FetchedBody>> fetch_bodies(SessionPool& sessions,
                                                      const store::Mailbox& mailbox,
                                                      const std::vector<std::string>& ids,
                                                      store::Store& store) {
  Batch batch;
  TV_TRY(fetch_batch(sessions, mailbox, ids, &store, batch));
  return std::move(batch.out);
}

Status fetch_bodies_as_read(SessionPool& sessions, const store::Mailbox& mailbox,
                            const std::vector<std::string>& ids, store::Store& store,
                            const engine::AccountBackend::BodiesFn& arrived) {
  // The answers are read and parsed on a thread of their own while this one
  // stores the groups already made: storing a group costs about as much as
  // reading it, and the store's connection is this thread's. The account is
  // resolved here first, so the reading thread never touches the store.
  if (std::any_of(ids.begin(), ids.end(), [](const auto& id) { return parse_message_id(id); })) {
    auto context = sessions.account_context(mailbox, &store);
    if (!context.ok()) return std::move(context).error();
  }
  auto [to_here, groups] = util::make_channel<std::vector<engine::FetchedBody>>();
  Status read = util::Error("Couldn't read the messages' bodies");
  auto reader = util::start_named("body fetch", [&, to_here = std::move(to_here)]() mutable {
    const engine::AccountBackend::BodiesFn send = [&](std::vector<engine::FetchedBody> group) {
      to_here.send(std::move(group));
    };
    read = read_handing_on(sessions, mailbox, ids, nullptr, send);
    to_here.reset();  // the end of the groups
  });
  if (!reader.ok()) return read_handing_on(sessions, mailbox, ids, &store, arrived);
  try {
    while (auto group = groups.recv()) arrived(std::move(*group));
  } catch (...) {
    groups.reset();  // the reader's later groups are dropped
    reader->join();
    throw;
  }
  reader->join();
  return read;
}

Result<engine::Bytes> fetch_attachment(SessionPool& sessions, const store::Mailbox& mailbox,
                                       const std::string& message_id,
                                       const std::string& attachment_id) {
  auto ref = parse_message_id(message_id);
  if (!ref) return util::Error("not an IMAP message");
  TV_ASSIGN(std::string raw,
            fetch_raw_message(sessions, mailbox, nullptr, ref->uidvalidity, ref->uid, ref->folder));
  auto parsed = ParsedMessage::parse(raw);
  if (!parsed) return util::Error("Couldn't read this message");
  auto index = parse_attachment_id(attachment_id);
  if (!index) return util::Error("unknown attachment");
  if (*index >= parsed->part_count()) return util::Error("The attachment is no longer there");
  std::string bytes = parsed->part_bytes(*index);
  return engine::Bytes(bytes.begin(), bytes.end());
}

Result<std::vector<std::pair<std::string, std::string>>> raw_headers(SessionPool& sessions,
                                                                     const store::Mailbox& mailbox,
                                                                     const std::string& message_id,
                                                                     store::Store& store) {
  auto ref = parse_message_id(message_id);
  if (!ref) return util::Error("not an IMAP message");
  TV_ASSIGN(std::string raw,
            sessions.with_session<std::string>(mailbox, &store, [&](ImapSession& session) {
              return fetch_header_bytes(session, ref->folder, ref->uidvalidity, ref->uid);
            }));
  return bimi::parse_header_block(util::repair_utf8(raw));
}

Result<engine::UnsubscribeHeaders> unsubscribe_headers(SessionPool& sessions,
                                                      const store::Mailbox& mailbox,
                                                      const std::string& message_id) {
  auto ref = parse_message_id(message_id);
  if (!ref) return util::Error("not an IMAP message");
  TV_ASSIGN(std::string raw,
            sessions.with_session<std::string>(mailbox, nullptr, [&](ImapSession& session) {
              return fetch_header_bytes(session, ref->folder, ref->uidvalidity, ref->uid);
            }));
  const HeaderFields fields = read_header_fields(util::repair_utf8(raw));
  return engine::UnsubscribeHeaders{fields.list_unsubscribe.value_or(""),
                                    fields.list_unsubscribe_post.value_or("")};
}

}  // namespace imap
