// The two Verified Mark roots that mark certificates must chain to, as PEM
// texts with CRLF line ends. Public certificates; nothing here is secret.
#pragma once

namespace bimi {

extern const char* const kDigiCertRoot;
extern const char* const kGlobalSignRoot;

}  // namespace bimi
