// The reason phrases of RFC 9110 and the other registered statuses in
// common use, for sentences such as "Download failed: HTTP 404 Not Found",
// and the sentences for transport failures.
#include "http/reason.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "http/client.hpp"
#include "util/unicode.hpp"

namespace http {

namespace {

// The texts are string literals, so a view of one stays valid for the whole run.
struct Phrase {
  long status;
  std::string_view text;
};

// Sorted by status.
constexpr Phrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

}  // namespace

// Looks the status up by binary search, which holds only while the table stays in ascending order;
// a new row has to go in its numeric place.
std::string_view reason_phrase(long status) {
  auto it = std::lower_bound(std::begin(kPhrases), std::end(kPhrases), status,
                             [](const Phrase& p, long s) { return p.status < s; });
  // lower_bound gives the first row that isn't below the status, which needn't be the status
  // itself: 306 lands on 307 and is unknown. For 600 it gives the end, which must be tested before
  // the row is read.
  if (it == std::end(kPhrases) || it->status != status) return "<unknown status code>";
  return it->text;
}

namespace {

// Plain substring search for any one of the cues. The comparison is exact, so the text must
// already be in lower case and the cues have to be written that way.
bool mentions(std::string_view lowered, std::initializer_list<std::string_view> cues) {
  return std::any_of(cues.begin(), cues.end(), [&](std::string_view cue) {
    return lowered.find(cue) != std::string_view::npos;
  });
}

}  // namespace

// Sorts libcurl's wording into a kind by the first group of cues that matches. One text can hold
// cues of several groups, so the order of the tests is part of the result, and a new cue has to be
// checked against the groups above it.
TransportFailure transport_failure(std::string_view libcurl_text) {
  const std::string t = util::to_lower(libcurl_text);
  // In this order: a connect that ran out of time is a time-out, and a
  // certificate problem is reported as an SSL one.
  if (mentions(t, {"timed out", "timeout"})) return TransportFailure::TimedOut;
  // Ahead of the handshake test, since a failed verification can be worded with "SSL routines" as
  // well, and a broken connection is the wrong thing to tell the user then.
  if (mentions(t, {"certificate", "ssl peer"})) return TransportFailure::Certificate;
  // Matches "Could not resolve host: example.org".
  if (mentions(t, {"resolve"})) return TransportFailure::NoServerName;
  if (mentions(t, {"failed to connect", "couldn't connect", "could not connect",
                   "connection refused", "network is unreachable", "no route to host"}))
    return TransportFailure::NotConnected;
  // "OpenSSL SSL_connect: Connection reset by peer" matches here and in the next group; being
  // tested first, it counts as a failed handshake and not as a connection dropped during the
  // exchange.
  if (mentions(t, {"ssl_connect", "ssl routines", "ssl connect error", "tls connect error",
                   "ssl_error"}))
    return TransportFailure::SecureConnection;
  if (mentions(t, {"recv failure", "send failure", "empty reply", "transfer closed",
                   "http/2 stream", "connection died", "connection reset", "receiving data",
                   "sending data", "broken pipe"}))
    return TransportFailure::Dropped;
  // No cue matched, an empty text included.
  return TransportFailure::Other;
}

// The kind picks a fixed sentence, so host names and error codes in libcurl's text don't reach the
// user for a known kind.
std::string transport_sentence(std::string_view libcurl_text) {
  // Each kind has its case and there is no default, which lets the compiler warn when a kind is
  // added without a sentence.
  switch (transport_failure(libcurl_text)) {
    case TransportFailure::TimedOut:
      return "The server didn't answer in time.";
    case TransportFailure::NoServerName:
      return "Couldn't find the server. Check your connection.";
    case TransportFailure::NotConnected:
      return "Couldn't connect to the server. Check your connection.";
    case TransportFailure::SecureConnection:
      return "Couldn't make a secure connection to the server. Check your connection.";
    case TransportFailure::Certificate:
      return "The server's certificate couldn't be verified.";
    case TransportFailure::Dropped:
      return "The connection to the server broke off. Try again.";
    case TransportFailure::Other:
      break;
  }
  // The text as it came in, not the lower-case copy used for matching.
  return std::string(libcurl_text);
}

}  // namespace http
