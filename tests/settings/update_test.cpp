/*
 * Writes a release manifest to text, reads it back, then wraps that text in an envelope and
 * repeats the round trip. The envelope carries the release as a JSON string, not as nested
 * objects, so reading takes two steps: envelope first, then payload. A second test gives the
 * readers incomplete, repeated and wrongly typed input.
 */
#include <gmock/gmock.h>

#include "helpers.hpp"
#include "settings/update.hpp"

using namespace settings_test;
using settings::Asset;
using settings::Envelope;
using settings::Release;
using ::testing::HasSubstr;

namespace {

TEST(UpdateManifest, ReleaseWritesCompactInKeyOrderAndReadsBack) {
  // Windows is listed first here but macos comes first in the expected text: platforms are written
  // in key order, not in the order given.
  Release r{
      "0.3.6",
      "2026-01-02T03:04:05Z",
      "Fixes",
      {{"windows-x64", {"https://x/w.msi", "ab12", 123}}, {"macos", {"https://x/m.dmg", "cd", 0}}}};
  const std::string payload = write(r);
  EXPECT_EQ(payload,
            R"({"version":"0.3.6","published":"2026-01-02T03:04:05Z","notes":"Fixes","platforms":)"
            R"({"macos":{"url":"https://x/m.dmg","sha256":"cd","size":0},)"
            R"("windows-x64":{"url":"https://x/w.msi","sha256":"ab12","size":123}}})");
  EXPECT_EQ(read_ok<Release>(payload), r);

  Envelope e{payload, "c2ln"};
  const std::string served = settings::envelope_text(e);
  EXPECT_EQ(served.substr(0, 15), "{\n  \"payload\": ");
  EXPECT_THAT(served, HasSubstr("\\\"version\\\":\\\"0.3.6\\\""));
  EXPECT_THAT(served, testing::EndsWith(",\n  \"signature\": \"c2ln\"\n}"));
  auto back = read_ok<Envelope>(served);
  EXPECT_EQ(back, e);
  EXPECT_EQ(read_ok<Release>(back.payload), r);
}

TEST(UpdateManifest, ReadingRules) {
  auto r = read_ok<Release>(R"({"version":"1","platforms":{}})");
  EXPECT_EQ(r, (Release{"1", "", "", {}}));
  auto dup = read_ok<Release>(
      R"({"version":"1","platforms":{"macos":{"url":"a","sha256":"","size":1},"macos":{"url":"b","sha256":"","size":2}}})");
  EXPECT_EQ(dup.platforms.at("macos").url, "b");
  // This is the largest 64-bit value. A double can't hold it exactly, so the size must be read as
  // an integer.
  EXPECT_EQ(read_ok<Asset>(R"({"url":"u","sha256":"s","size":18446744073709551615})").size,
            UINT64_MAX);

  // Notes may be left out, as the first check above shows, but an explicit null is refused.
  expect_errors<Release>({
      {R"({"version":"1"})", "missing field `platforms`"},
      {R"({"version":"1","platforms":null})", "invalid type: null"},
      {R"({"version":"1","notes":null,"platforms":{}})", "invalid type: null, expected a string"},
      {R"(["1","",{}])", "invalid length 3, expected struct Release with 4 elements"},
      {R"({"version":"1","platforms":{}} [])", ""},
      {R"("1")", "expected struct Release"},
  });

  // 1e3 is refused although it equals 1000: the size has to be written as a plain whole number.
  for (const char* size : {"\"5\"", "-1", "1.5", "1e3", "null"})
    EXPECT_THAT(read_error<Asset>(std::string(R"({"url":"u","sha256":"s","size":)") + size + "}"),
                HasSubstr("expected u64"))
        << size;
  EXPECT_THAT(read_error<Asset>(R"(["u","s"])"), HasSubstr("struct Asset with 3 elements"));
  EXPECT_THAT(read_error<Envelope>(R"(["p"])"), HasSubstr("struct Envelope with 2 elements"));
}

}  // namespace
