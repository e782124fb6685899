/*
 * Decides whether a domain may show a brand logo and gets the SVG. check_domain needs a BIMI
 * record with a logo address and an enforcing DMARC policy; it then prefers the logo embedded in a
 * mark certificate and falls back to the file at the logo address, marked SelfAsserted.
 * verify_mark_certificate checks the certificate chain against the pinned roots, the algorithms,
 * the purpose and the host name before it reads the logo out of the leaf's DER bytes.
 */
#include "bimi/mark.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bimi/dns.hpp"
#include "bimi/fetch.hpp"
#include "bimi/roots.hpp"
#include "bimi/text.hpp"
#include "util/base64.hpp"
#include "util/files.hpp"
#include "util/unicode.hpp"

namespace bimi {

namespace {

constexpr const char* kBimiPurpose = "1.3.6.1.5.5.7.3.31";

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Cert = std::unique_ptr<X509, X509Free>;

// Reports the oldest queued error, usually the root cause, and empties OpenSSL's per-thread queue
// so that nothing stale is blamed on a later call.
std::string openssl_reason() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  const char* r = ERR_reason_error_string(e);
  return r ? r : "unknown error";
}

// Every CERTIFICATE block of a PEM text in order; other sections skipped.
util::Result<std::vector<Cert>> read_pem_certificates(std::string_view text) {
  std::vector<Cert> out;
  // The BIO reads the caller's memory without copying it, so text must stay alive while the loop
  // runs.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), int(text.size())),
                                                &BIO_free);
  if (!bio) return util::Error(openssl_reason());
  // The error queue is what tells the end of the text from a damaged block, so it has to start
  // empty.
  ERR_clear_error();
  for (;;) {
    Cert c(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (c) {
      out.push_back(std::move(c));
      continue;
    }
    unsigned long e = ERR_peek_last_error();
    // "No start line" means that no further block follows, which is the normal end; a text without
    // certificates thus gives an empty list. Any other error fails the whole text and drops the
    // certificates already read.
    if (ERR_GET_LIB(e) == ERR_LIB_PEM && ERR_GET_REASON(e) == PEM_R_NO_START_LINE) {
      ERR_clear_error();
      return out;
    }
    return util::Error(openssl_reason());
  }
}

std::string der_of(X509* c) {
  unsigned char* buf = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, and it has to be released with
  // OPENSSL_free after the copy. A failure gives an empty string.
  int n = i2d_X509(c, &buf);
  if (n <= 0) return {};
  std::string der(reinterpret_cast<char*>(buf), size_t(n));
  OPENSSL_free(buf);
  return der;
}

// The certificate's extended key usage: none when it has no such extension.
std::optional<bool> has_bimi_purpose(X509* c) {
  int crit = 0;
  auto* eku =
      static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(c, NID_ext_key_usage, &crit, nullptr));
  if (eku == nullptr) return std::nullopt;
  bool found = false;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) {
    char oid[80];
    // The last argument asks for dotted digits instead of a name, so the text can be compared with
    // kBimiPurpose whether or not OpenSSL has a name for it.
    OBJ_obj2txt(oid, sizeof oid, sk_ASN1_OBJECT_value(eku, i), 1);
    if (std::string_view(oid) == kBimiPurpose) found = true;
  }
  EXTENDED_KEY_USAGE_free(eku);
  return found;
}

// The signature of the certificate and its own key are among the accepted
// ones: ECDSA P-256/P-384 with SHA-256/384, Ed25519, and RSA (PKCS#1 v1.5
// or PSS with SHA-256/384/512) with 2,048- to 8,192-bit keys.
bool accepted_algorithms(X509* c) {
  int md = 0, pk = 0, bits = 0, sec = 0;
  uint32_t flags = 0;
  if (!X509_get_signature_info(c, &md, &pk, &sec, &flags)) return false;
  const bool digest_ok = md == NID_sha256 || md == NID_sha384 || md == NID_sha512;
  int sig = X509_get_signature_nid(c);
  bool sig_ok = false;
  switch (sig) {
    case NID_ecdsa_with_SHA256:
    case NID_ecdsa_with_SHA384:
    case NID_ED25519:
    case NID_sha256WithRSAEncryption:
    case NID_sha384WithRSAEncryption:
    case NID_sha512WithRSAEncryption:
      sig_ok = true;
      break;
    // The PSS identifier doesn't say which digest is used; that stands in the signature's
    // parameters, so the digest read above decides.
    case NID_rsassaPss:
      sig_ok = digest_ok;
      break;
    default:
      break;
  }
  if (!sig_ok) return false;
  EVP_PKEY* key = X509_get0_pubkey(c);
  if (key == nullptr) return false;
  bits = EVP_PKEY_get_bits(key);
  switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
      return bits >= 2048 && bits <= 8192;
    case EVP_PKEY_ED25519:
      return true;
    case EVP_PKEY_EC: {
      char curve[32] = {};
      size_t len = 0;
      if (!EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &len)) return false;
      std::string_view g(curve, len);
      // Each curve is accepted under OpenSSL's name and under its NIST name.
      return g == "prime256v1" || g == "P-256" || g == "secp384r1" || g == "P-384";
    }
    default:
      return false;
  }
}

// Applies the DNS limits, 63 characters a label and 253 in all, after dropping one trailing dot.
// Empty labels are refused, so "a..b" and ".example.com" both fail.
bool valid_domain(std::string_view d) {
  if (!d.empty() && d.back() == '.') d.remove_suffix(1);
  if (d.empty() || d.size() > 253) return false;
  for (std::string_view label : split(d, '.')) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_'))
        return false;
  }
  return true;
}

std::optional<std::string> gunzip(std::string_view data, size_t cap) {
  z_stream z{};
  // Adding 16 to the window size makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  // Each round adds at most 16,384 bytes, so the output stays below cap + 16,384 however far the
  // data would expand. Text beyond the cap is cut off, not reported as an error.
  while (rc != Z_STREAM_END && out.size() < cap) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return std::nullopt;
    }
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return std::nullopt;  // the stream ends early
    }
  }
  inflateEnd(&z);
  if (out.size() > cap) out.resize(cap);
  return out;
}

}  // namespace

std::string_view trust_name(LogoTrust trust) {
  return trust == LogoTrust::Certified ? "Certified" : "SelfAsserted";
}

// A plain search, not a parse: the tag may stand anywhere, for example after an XML declaration.
bool looks_like_svg(std::string_view text) { return text.find("<svg") != std::string_view::npos; }

// Finds the logo without parsing the certificate: it searches for the data URI and reads the
// string's length from the DER bytes just before it. Any mismatch on the way, from the length to
// the base64, the compression or the text itself, gives nothing.
std::optional<std::string> certificate_logo(std::string_view der) {
  constexpr std::string_view kMedia = "data:image/svg+xml";
  const size_t p = der.find(kMedia);
  if (p == std::string_view::npos) return std::nullopt;
  auto at = [&](size_t back) { return static_cast<unsigned char>(der[p - back]); };
  size_t len = 0;
  // 0x16 is the tag of an IA5String. A length below 0x80 is one byte; 0x81, 0x82 and 0x83 announce
  // one, two or three length bytes, high byte first. So 16 82 12 34 before the URI means 0x1234,
  // or 4,660 bytes.
  if (p >= 2 && at(2) == 0x16 && at(1) < 0x80)
    len = at(1);
  else if (p >= 3 && at(3) == 0x16 && at(2) == 0x81)
    len = at(1);
  else if (p >= 4 && at(4) == 0x16 && at(3) == 0x82)
    len = size_t(at(2)) << 8 | at(1);
  else if (p >= 5 && at(5) == 0x16 && at(4) == 0x83)
    len = size_t(at(3)) << 16 | size_t(at(2)) << 8 | at(1);
  else
    return std::nullopt;
  // The stated length may run past the data. Comparing it with what remains after p avoids a sum
  // that could overflow.
  if (len > der.size() - p) return std::nullopt;
  std::string_view uri = der.substr(p, len);
  if (!util::is_valid_utf8(uri)) return std::nullopt;
  constexpr std::string_view kBase64 = ";base64,";
  const size_t b = uri.find(kBase64);
  if (b == std::string_view::npos) return std::nullopt;
  auto bytes = util::base64_decode(trim(uri.substr(b + kBase64.size())));
  if (!bytes) return std::nullopt;
  std::string text;
  // 1F 8B opens gzip data; a logo may be embedded compressed or plain. The SVG cap applies to the
  // inflated text.
  if (bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0x1F &&
      static_cast<unsigned char>((*bytes)[1]) == 0x8B) {
    auto inflated = gunzip(*bytes, kSvgCap);
    if (!inflated) return std::nullopt;
    text = std::move(*inflated);
  } else {
    text = std::move(*bytes);
  }
  if (!util::is_valid_utf8(text) || !looks_like_svg(text)) return std::nullopt;
  return text;
}

// Takes the name after the first match of the searched bytes; a certificate holds its issuer
// before its subject, so the issuer's comes first. After the five bytes come a string tag at q +
// 5, the length at q + 6 and the text from q + 7. A missing, overlong or non-UTF-8 name gives an
// empty string.
std::string issuer_organisation(std::string_view der) {
  if (der.size() <= 4) return {};
  const size_t q = der.find(std::string_view("\x06\x03\x55\x04\x0A", 5));
  if (q == std::string_view::npos || q + 7 > der.size()) return {};
  const size_t len = static_cast<unsigned char>(der[q + 6]);
  if (len > der.size() - (q + 7)) return {};
  std::string_view name = der.substr(q + 7, len);
  if (!util::is_valid_utf8(name)) return {};
  // Cuts a company suffix off the end, repeatedly if it is doubled: "Example, Inc." becomes
  // "Example".
  auto strip = [&name](std::string_view tail) {
    while (name.size() >= tail.size() && name.substr(name.size() - tail.size()) == tail)
      name.remove_suffix(tail.size());
  };
  strip(", Inc.");
  strip(" nv-sa");
  return std::string(name);
}

// Evaluated once per process, so later changes to the variable or its file have no effect. A file
// named there replaces the built-in roots and doesn't add to them.
const std::string& pinned_roots() {
  static const std::string roots = [] {
    const char* path = std::getenv("TAMSIVANE_BIMI_ROOTS");
    if (path == nullptr || *path == '\0') return std::string(kDigiCertRoot) + kGlobalSignRoot;
    std::fprintf(stderr, "bimi: mark certificates are checked against the roots in %s\n", path);
    auto text = util::read_regular_file(path);
    // An unreadable file leaves no root at all: nothing verifies.
    return text.ok() ? *text : std::string();
  }();
  return roots;
}

util::Result<MarkLogo> verify_mark_certificate(std::string_view domain, std::string_view file) {
  // Fills in the current time and the pinned roots; the longer overload takes both as arguments
  // and so depends on neither the clock nor the environment.
  return verify_mark_certificate(domain, file, std::time(nullptr), pinned_roots());
}

util::Result<MarkLogo> verify_mark_certificate(std::string_view domain, std::string_view file,
                                               std::time_t now, const std::string& roots) {
  auto certs = read_pem_certificates(file);
  if (!certs.ok()) return std::move(certs).error().context("unreadable certificate file");
  if (certs->empty()) return util::Error("no certificate in the file");
  auto anchors = read_pem_certificates(roots);
  if (!anchors.ok() || anchors->empty()) return util::Error("bad pinned root");

  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      &X509_STORE_CTX_free);
  // Frees only the stack, not its certificates: those still belong to certs, and freeing them here
  // as well would release them twice.
  struct StackFree {
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
  };
  std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
  if (!store || !ctx || !untrusted) return util::Error(openssl_reason());
  for (auto& a : *anchors)
    if (!X509_STORE_add_cert(store.get(), a.get())) return util::Error(openssl_reason());
  // The file's first certificate is the leaf. The rest only help to build a path and gain no trust
  // from being in the file; trust comes from the anchors in the store.
  for (size_t i = 1; i < certs->size(); ++i) sk_X509_push(untrusted.get(), (*certs)[i].get());
  X509* leaf = (*certs)[0].get();
  if (!X509_STORE_CTX_init(ctx.get(), store.get(), leaf, untrusted.get()))
    return util::Error("bad certificate: " + openssl_reason());
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // Validity periods are judged at the caller's time instead of the system clock.
  X509_VERIFY_PARAM_set_time(param, now);
  auto not_trusted = [](int err) {
    return util::Error(std::string("certificate not trusted: ") +
                       X509_verify_cert_error_string(err));
  };
  if (X509_verify_cert(ctx.get()) != 1) return not_trusted(X509_STORE_CTX_get_error(ctx.get()));
  // The chain is borrowed from ctx and must not be freed here. It runs from the leaf at index 0 to
  // the anchor.
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  const int n = sk_X509_num(chain);
  for (int i = 0; i < n; ++i) {
    X509* c = sk_X509_value(chain, i);
    if (!accepted_algorithms(c)) return not_trusted(X509_V_ERR_UNSUPPORTED_SIGNATURE_ALGORITHM);
    // The leaf must carry the BIMI purpose; an intermediate only when it
    // limits its purposes at all. The anchor is the last of the chain.
    if (i == n - 1 && n > 1) continue;
    auto purpose = has_bimi_purpose(c);
    // The purpose has three states: a missing extension fails the leaf, which needs true, but
    // passes an intermediate, which fails only on false. A chain of a single certificate is still
    // checked as a leaf.
    if ((i == 0 && purpose != true) || (i > 0 && purpose == false))
      return not_trusted(X509_V_ERR_INVALID_PURPOSE);
  }

  // Checked before the host match because X509_check_host takes a name with a leading dot as a
  // match for any subdomain.
  if (!valid_domain(domain)) return util::Error("bad domain");
  // The flag makes only the subject alternative names count; a common name in the subject is never
  // used instead.
  if (X509_check_host(leaf, domain.data(), domain.size(), X509_CHECK_FLAG_NEVER_CHECK_SUBJECT,
                      nullptr) != 1)
    return util::Error("certificate isn't for " + std::string(domain));
  auto svg = certificate_logo(der_of(leaf));
  if (!svg) return util::Error("certificate has no logo");
  // The issuer's name is read from the second certificate in the file; with a leaf alone it stays
  // empty.
  std::string issuer = certs->size() > 1 ? issuer_organisation(der_of((*certs)[1].get())) : "";
  return MarkLogo{std::move(*svg), std::move(issuer)};
}

util::Result<std::optional<BrandLogo>> check_domain(std::string_view domain) {
  TV_ASSIGN(auto rec, bimi_record(domain));
  // Without a logo address there is no logo, even if the record names a certificate, and the DMARC
  // lookup is spared.
  if (!rec || rec->logo.empty()) return std::optional<BrandLogo>();
  TV_ASSIGN(bool enforced, dmarc_enforced(domain));
  if (!enforced) return std::optional<BrandLogo>();
  if (!rec->authority.empty()) {
    auto file = fetch_capped(rec->authority, kCertificateCap);
    // The certificate must fit the domain where the record was found: for mail.example.com with a
    // record at example.com, that is example.com.
    auto mark = file.ok() ? verify_mark_certificate(rec->domain, *file)
                          : util::Result<MarkLogo>(std::move(file).error());
    if (mark.ok())
      return std::optional<BrandLogo>(BrandLogo{rec->domain, std::move(mark->svg),
                                                std::move(mark->issuer), LogoTrust::Certified});
    // A certificate that can't be fetched or verified isn't fatal: the reason goes to standard
    // error, and the logo address is tried next with the lower trust level.
    std::fprintf(stderr, "bimi: %s: %s\n", rec->domain.c_str(), mark.error().full().c_str());
  }
  TV_ASSIGN(std::string bytes, fetch_capped(rec->logo, kLogoCap));
  if (!util::is_valid_utf8(bytes)) return util::Error("logo isn't text");
  if (!looks_like_svg(bytes)) return util::Error("logo isn't an SVG");
  return std::optional<BrandLogo>(
      BrandLogo{rec->domain, std::move(bytes), "", LogoTrust::SelfAsserted});
}

}  // namespace bimi
