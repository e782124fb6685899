// Plain sentences for what went wrong on the way to a server: the HTTP
// client's transport failures carry libcurl's own words ("OpenSSL
// SSL_connect: SSL_ERROR_SYSCALL in connection to ..."), which a person
// can't act on.
#pragma once

#include <string>
#include <string_view>

namespace http {

enum class TransportFailure {
  TimedOut,          // no answer within the request's time
  NoServerName,      // the name didn't resolve: mostly no network at all
  NotConnected,      // refused, or no route to the server
  SecureConnection,  // the TLS handshake broke off
  Certificate,       // the server's certificate didn't pass
  Dropped,           // the connection broke during the exchange
  Other,
};

// What libcurl's description of a failed transfer comes to.
TransportFailure transport_failure(std::string_view libcurl_text);

// The sentence for a transport failure ("The server didn't answer in
// time."); a description it doesn't know is given back unchanged, so that
// nothing is lost.
std::string transport_sentence(std::string_view libcurl_text);

}  // namespace http
