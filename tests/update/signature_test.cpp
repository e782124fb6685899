/*
 * Checks the Ed25519 signing and verifying of release manifests, and the SHA-256 helpers beside
 * them. The verifying tests make a key pair from a fill character, sign a payload text with it and
 * hand the envelope to verify_envelope, which checks the key and signature before it reads the
 * payload as a release. Bad input is varied one part at a time, so the error shows which check
 * spoke. The signature covers the payload's bytes, not its meaning as JSON.
 */
#include <gmock/gmock.h>

#include "helpers.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"
#include "util/temp_dir.hpp"

using namespace update_test;
using ::testing::HasSubstr;

namespace {

// Reads two digits at a time, so "9d61" gives the bytes 0x9d and 0x61. An odd last digit is
// dropped.
std::string unhex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::string hex(std::string_view bytes) {
  std::string out;
  util::hex_lower(bytes, out);
  return out;
}

const char* kWrenfield = "The update information isn't signed by Wrenfield. Ignoring it.";

// Ed25519 signatures are deterministic: the same seed and message give the same 64 bytes, so the
// result can be compared with a fixed text. The message here is empty.
TEST(UpdateSignature, Rfc8032FirstVector) {
  const std::string seed =
      unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  EXPECT_EQ(hex(update::public_key_of(seed).value()),
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string signature = update::sign(seed, "").value();
  EXPECT_EQ(hex(signature),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39"
            "701cf9b46bd25bf5f0595bbe24655141438e7a100b");
}

TEST(UpdateSignature, VerifiesThePayloadBytesAsServed) {
  const KeyPair key = make_key('k');
  const std::string payload =
      R"({"version":"0.3.7","platforms":{"linux-x64":{"url":"b.tgz","sha256":"ab","size":1}}})";
  const settings::Envelope good = signed_envelope(payload, key);
  auto release = update::verify_envelope(good, key.public_base64);
  ASSERT_TRUE(release.ok()) << release.error().full();
  EXPECT_EQ(release.value().version, "0.3.7");
  EXPECT_EQ(release.value().published, "");
  EXPECT_EQ(release.value().notes, "");

  settings::Envelope one_byte = good;
  // Index 13 is the first dot of 0.3.7, so the version becomes "083.7". The payload is still valid
  // JSON, which leaves the signature as the reason to refuse it.
  one_byte.payload[13] = '8';
  settings::Envelope respaced = good;
  // A space after the opening brace leaves the JSON value the same but changes the signed bytes.
  respaced.payload.insert(1, " ");
  const KeyPair other = make_key('o');
  for (const auto& [what, envelope, key_text] :
       {std::tuple{"one byte", one_byte, key.public_base64},
        std::tuple{"other spacing", respaced, key.public_base64},
        std::tuple{"another key", good, other.public_base64}}) {
    auto r = update::verify_envelope(envelope, key_text);
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_EQ(r.error().full(), kWrenfield) << what;
    EXPECT_EQ(r.error().kind(), util::ErrorKind::Other) << what;
  }
}

TEST(UpdateSignature, KeyAndSignatureChecksInOrder) {
  const KeyPair key = make_key('k');
  const std::string payload = R"({"version":"1","platforms":{}})";
  const settings::Envelope good = signed_envelope(payload, key);
  struct Case {
    const char* what;
    std::string signature;
    std::string key;
    const char* error;
  };
  // A signature has 64 bytes and a public key 32. The key is decoded and measured first, then the
  // signature, so with both bad the key's error is the one returned.
  const Case cases[] = {
      {"63 bytes", util::base64_encode(std::string(63, 'x')), key.public_base64,
       "bad signature length"},
      {"65 bytes", util::base64_encode(std::string(65, 'x')), key.public_base64,
       "bad signature length"},
      // Not Base64 and too short: the decoder speaks before any length.
      {"not Base64", "abc", key.public_base64, "invalid Base64"},
      {"white space", good.signature + "\n", key.public_base64, "invalid Base64"},
      {"key not Base64", good.signature, "a", "invalid Base64"},
      {"key of 31 bytes", good.signature, util::base64_encode(std::string(31, 'k')),
       "bad public key"},
      // A bad key is looked at before the signature.
      {"bad key, bad signature", "abc", util::base64_encode(std::string(33, 'k')),
       "bad public key"},
  };
  for (const Case& c : cases) {
    auto r = update::verify_envelope({payload, c.signature}, c.key);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().full(), c.error) << c.what;
  }
}

TEST(UpdateSignature, SignedButMalformedPayloadsGiveTheReadersText) {
  const KeyPair key = make_key('k');
  // These payloads are properly signed, so they pass the signature check and reach the JSON
  // reader, whose own message must come through.
  const struct {
    const char* payload;
    const char* error;
  } cases[] = {
      {R"({"platforms":{}})", "missing field `version`"},
      {R"({"version":"1"})", "missing field `platforms`"},
      {R"({"version":"1","version":"2","platforms":{}})", "version"},
      {R"({"version":"1","platforms":{"macos":{"url":"u","sha256":"s","size":1.5}}})",
       "expected u64"},
      {R"({"version":"1","platforms":{"macos":{"url":"u","sha256":"s","size":"5"}}})",
       "expected u64"},
      {R"("1")", "expected struct Release"},
  };
  for (const auto& c : cases) {
    auto r = update::verify_envelope(signed_envelope(c.payload, key), key.public_base64);
    ASSERT_FALSE(r.ok()) << c.payload;
    EXPECT_THAT(r.error().full(), HasSubstr(c.error)) << c.payload;
  }
}

TEST(UpdateSignature, Sha256OfFilesAndBytes) {
  util::TempDir dir("update-sha");
  // The file is written further down, so at this point it is missing; the order of these lines
  // matters.
  EXPECT_EQ(update::sha256_file_hex(dir.file("empty")).error().full(), "No such file or directory");
  // Over the 256 KiB piece so the running hash sees more than one read.
  std::string big(262144 * 2 + 7, '\0');
  // 524295 bytes: two full pieces and 7 more. The file's hash must equal the one taken over the
  // whole string at once.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  write_file(dir.file("big"), big);
  write_file(dir.file("empty"), "");
  EXPECT_EQ(update::sha256_file_hex(dir.file("big")).value(), util::hex_lower(util::sha256(big)));
  EXPECT_EQ(update::sha256_file_hex(dir.file("empty")).value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Writes the given bytes as hex and doesn't hash them. The length 4 is needed because the
  // literal starts with a zero byte, which would otherwise end the string; "000f" shows that
  // leading zeros are kept.
  EXPECT_EQ(update::sha256_hex(std::string("\x00\x0f\xab\xff", 4)), "000fabff");
}

}  // namespace
