// The IMAP protocol client: numbered command tags, responses read whole with
// their literals, a small value tree for the data the client uses (LIST,
// STATUS, SELECT, SEARCH, FETCH, CAPABILITY), and quoting of the text we put
// into command lines.
//
// A failed command is an error whose text is the server's tagged answer
// without its tag ("NO [TRYCREATE] Mailbox doesn't exist"). Any I/O or parse
// failure, and a BYE, breaks the client: it refuses every later command, so
// a broken connection is never mistaken for a usable one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imap/net.hpp"
#include "util/result.hpp"

namespace imap {

using util::Error;
using util::Result;
using util::Status;

// One parsed value of a response: an atom (also numbers and flags such as
// \Seen; a body section like BODY[HEADER] is one atom), a string (quoted or
// literal), NIL, or a parenthesised list.
struct Value {
  enum class Kind { Atom, String, Nil, List };
  Kind kind = Kind::Atom;
  std::string text;
  std::vector<Value> items;

  bool is_atom() const { return kind == Kind::Atom; }
  bool is_list() const { return kind == Kind::List; }
  bool is_nil() const { return kind == Kind::Nil; }
  // The text of an atom or a string; empty for NIL and lists.
  const std::string& str() const { return text; }
  std::optional<uint64_t> number() const;
};

struct Response {
  std::string tag;  // "*", "+" or the command's tag
  // The whole response, literals inline, without the final CRLF. Empty for
  // an untagged FETCH of a command's answer: its data holds the bytes.
  std::string raw;
  std::optional<uint32_t> number;  // "* 4 EXISTS", "* 3 FETCH (...)"
  std::string keyword;             // upper case: OK NO BAD BYE PREAUTH LIST STATUS FETCH ...
  // Status responses (OK, NO, BAD, BYE, PREAUTH): the response code in
  // brackets, its arguments, and the human text.
  std::string code;
  std::string code_args;
  std::string text;
  // Data responses: the values after the keyword.
  std::vector<Value> data;

  bool is_status() const;
};

// Parses one response line as read (literals inline). Fails on bad syntax.
Result<Response> parse_response(std::string_view raw);
// Parses space-separated values (as in a FETCH list or after a keyword).
Result<std::vector<Value>> parse_values(std::string_view text);

// An IMAP quoted string: backslash and double quote escaped. Text holding
// CR, LF or NUL can't be quoted and is refused.
Result<std::string> quote(std::string_view text);

// What one command's answer may cost. Past any of these the connection is
// dropped with an error that says which, so no server can make the client
// hold or wait without bound.
struct AnswerLimits {
  // One response, its literals included.
  size_t max_response_bytes = size_t(64) << 20;
  // The same for a whole message asked for by itself, which may be larger.
  size_t max_message_bytes = size_t(256) << 20;
  // The untagged responses of one command: how many, and the bytes they
  // came in plus the room they take once parsed (a flag update takes about
  // 700 bytes). UID sets name at most 100,000 UIDs, whose flags fit.
  size_t max_untagged_count = 1'000'000;
  size_t max_untagged_bytes = size_t(512) << 20;
  // After `grace_ms` an answer must keep arriving at this rate on average
  // (counted from the end of the grace): a slow server that sends at all
  // stays well above it, a trickle of a byte now and then doesn't.
  int grace_ms = 120'000;
  size_t min_bytes_per_second = 1024;
};

struct CommandResult {
  std::vector<Response> untagged;
  Response done;  // the tagged OK
};

class Client {
 public:
  Client() = default;
  explicit Client(net::Stream stream) : stream_(std::move(stream)) {}

  net::Stream& stream() { return stream_; }
  bool broken() const { return broken_; }

  // Reads one whole response (with its literals).
  Result<Response> read_response();
  // Reads one CRLF-terminated line, without literals (STARTTLS negotiation).
  Result<std::string> read_line();
  // Drops bytes read ahead but not yet used: after STARTTLS nothing the
  // server sent in the clear may be read as if it came through TLS.
  void discard_buffered() {
    buffer_.clear();
    start_ = 0;
  }

  // Sends "{tag} {line}" and collects the answer up to the tagged one. NO
  // and BAD fail with the tagged answer's text; a BYE fails and breaks.
  Result<CommandResult> command(std::string_view line);
  // The two halves of command, for keeping several commands in flight on one
  // connection: send answers the tag, finish reads up to that tag's answer.
  // Answers are read in the order the commands were sent.
  Result<std::string> send(std::string_view line);
  Result<CommandResult> finish(const std::string& tag);
  // The same with synchronizing literals: the line is sent in pieces, each
  // piece but the last followed by "{n}" and, after the server's "+", the
  // literal's bytes.
  Result<CommandResult> command_with_literals(const std::vector<std::string>& pieces,
                                              const std::vector<std::string>& literals);

  Status send_raw(std::string_view bytes);
  void set_next_tag(uint32_t n) { next_tag_ = n; }
  uint32_t next_tag() const { return next_tag_; }
  const AnswerLimits& limits() const { return limits_; }
  void set_limits(const AnswerLimits& limits) { limits_ = limits; }

  // Receives every command line as sent, without its tag; the arguments of
  // LOGIN and AUTHENTICATE are replaced by "<redacted>" and literals by
  // their length. For tests and diagnostics.
  using Transcript = std::function<void(const std::string& line)>;
  void set_transcript(Transcript transcript) { transcript_ = std::move(transcript); }

 private:
  // Times one answer from its first read: the outermost reader holds it.
  class AnswerClock {
   public:
    explicit AnswerClock(Client& client);
    ~AnswerClock();
    AnswerClock(const AnswerClock&) = delete;
    AnswerClock& operator=(const AnswerClock&) = delete;

   private:
    Client& client_;
    bool owner_;
  };
  struct Timing {
    std::chrono::steady_clock::time_point start;
    uint64_t bytes = 0;
  };

  Error broken_error(Error e);
  // Reads into `into`, failing once the answer being read is too slow.
  Result<size_t> receive(char* into, size_t size);
  Result<size_t> fill();
  // Appends the next line without its CRLF to `into`; a line longer than
  // `limit` fails with `too_long`.
  Status take_line(std::string& into, size_t limit, const Error& too_long);
  // Whether a UID FETCH in the selected folder asked for `uid`.
  bool asked_for(uint32_t uid) const;
  void note_asked(std::string_view line);
  // A FETCH nobody asked for keeps only its UID and FLAGS.
  void keep_what_was_asked(Response& fetch) const;

  net::Stream stream_;
  void record(std::string_view line) const;

  std::string buffer_;
  size_t start_ = 0;  // bytes of buffer_ already used
  uint32_t next_tag_ = 1;
  bool broken_ = false;
  Transcript transcript_;
  AnswerLimits limits_;
  std::optional<Timing> timing_;
  // The UIDs the UID FETCH commands in the selected folder asked for, as
  // ranges first -> last that neither touch nor overlap. A server running
  // pipelined commands at once may answer one in another's answer, even
  // after the asking command's own end.
  std::map<uint32_t, uint32_t> asked_;
};

// Upper-cases ASCII letters.
std::string ascii_upper(std::string_view s);
bool iequals(std::string_view a, std::string_view b);

// The name attributes, delimiter and name of one LIST line.
struct ListEntry {
  std::vector<std::string> attributes;
  std::optional<std::string> delimiter;  // none for NIL
  std::string name;
};
std::optional<ListEntry> list_entry(const Response& r);

// SELECT's answer, as far as the client uses it.
struct SelectInfo {
  std::optional<uint32_t> uidvalidity;
  uint32_t uidnext = 0;
  uint64_t highestmodseq = 0;
  uint32_t exists = 0;
  uint32_t recent = 0;
  std::optional<uint32_t> unseen;
  std::vector<std::string> flags;
  bool has_permanent_flags = false;  // the answer carried a PERMANENTFLAGS list
  std::vector<std::string> permanent_flags;
};
SelectInfo select_info(const CommandResult& result);
// Whether new keywords stick: no PERMANENTFLAGS list at all, or one holding \*.
bool keyword_permission(const SelectInfo& info);

// The items of one STATUS line ("MESSAGES" -> 12), keyed upper case, and its
// mailbox name.
struct StatusInfo {
  std::string name;
  std::map<std::string, uint64_t> items;
};
std::optional<StatusInfo> status_info(const Response& r);

// The UIDs of SEARCH lines.
std::vector<uint32_t> search_uids(const CommandResult& result);

// One FETCH record: items keyed by their upper-cased name (UID, FLAGS,
// BODY[HEADER.FIELDS (MESSAGE-ID)], ...).
struct FetchRecord {
  uint32_t seq = 0;
  std::map<std::string, Value> items;
  std::optional<uint32_t> uid() const;
  std::vector<std::string> flags() const;
  // The first item whose name begins with `prefix` (e.g. "BODY["), as text.
  std::optional<std::string> section(std::string_view prefix) const;
  // The same item's text in place, for taking it without a copy; null when
  // there is none.
  std::string* section_text(std::string_view prefix);
};
std::vector<FetchRecord> fetch_records(const CommandResult& result);
// The same, taking the texts out of `result` instead of copying them.
std::vector<FetchRecord> fetch_records(CommandResult&& result);

// The capability words of a CAPABILITY line or an OK [CAPABILITY ...] code.
std::vector<std::string> capabilities(const CommandResult& result);

}  // namespace imap
