/*
 * Exercises the two sign-in files, config.json and tokens.json, in a temporary folder. Both are
 * written with access for the owner alone, but a bad file has different results: the configuration
 * falls back to a usable default, while tokens are simply not returned. The mode read from the
 * configuration also selects the cache file name, so the fallback decides which cache is used.
 */
#include <gmock/gmock.h>

#include "helpers.hpp"
#include "settings/sign_in.hpp"
#include "temp_dir.hpp"

using namespace settings_test;
using settings::SignInConfig;
using settings::Tokens;
using ::testing::HasSubstr;

namespace {

TEST(SignInConfig, MissingFileMeansDemo) {
  TempDir dir;
  auto c = settings::load_config(dir.path());
  EXPECT_EQ(c, SignInConfig{});
  EXPECT_EQ(c.mode, "demo");
  EXPECT_EQ(settings::cache_file_name(c), "cache-demo.db");
}

TEST(SignInConfig, ReadingFallsBackToDemoOnAnyFault) {
  // Reading is all or nothing: a text that names m365 still gives demo if anything else in it is
  // wrong. Empty strings for client_id and tenant are accepted, missing ones are not. White space
  // around the object is allowed, but other text after it is a fault.
  struct Case {
    const char* text;
    const char* mode;
  } cases[] = {
      {R"({"mode":"m365","client_id":"","tenant":""})", "m365"},
      {R"({"tenant":"t","x":[1,{"y":null}],"client_id":"c","mode":"m365"})", "m365"},
      {" \r\n\t{\"mode\":\"m365\",\"client_id\":\"c\",\"tenant\":\"t\"}\n\n", "m365"},
      {R"(["m365","c","t"])", "m365"},
      {R"({"mode":"m365"})", "demo"},                 // the mode alone
      {R"({"mode":"m365","tenant":""})", "demo"},     // no client_id
      {R"({"mode":"m365","client_id":""})", "demo"},  // no tenant
      {R"({"mode":"m365","client_id":"","tenant":null})", "demo"},
      {R"({"mode":"m365","mode":"m365","client_id":"","tenant":""})", "demo"},
      {R"({"mode":"m365","client_id":"","tenant":""} x)", "demo"},
      {R"({"mode":"m365","client_id":"","tenant":"")", "demo"},
      {"", "demo"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.put("config.json", c.text);
    EXPECT_EQ(settings::load_config(dir.path()).mode, c.mode) << c.text;
    // The file must be byte for byte the same after loading. Falling back to demo does not
    // overwrite a faulty file, so its contents can still be repaired by hand.
    EXPECT_EQ(settings::read_file(dir.path() / "config.json"), std::string(c.text));
  }
}

TEST(SignInConfig, OnlyTheExactModeSelectsMicrosoft365) {
  // The mode is compared exactly, without trimming or folding case, and anything that is not
  // "m365" gets the demo cache.
  for (const char* mode : {"M365", "m365 ", " m365", "demo", ""})
    EXPECT_EQ(settings::cache_file_name(SignInConfig{mode, "", ""}), "cache-demo.db") << mode;
  EXPECT_EQ(settings::cache_file_name(SignInConfig{"m365", "", ""}), "cache-m365.db");
}

TEST(SignInConfig, SavedFileIsFiveLinesPrivateAndReadsBack) {
  TempDir dir;
  // The client id holds a quote and a backslash to exercise escaping. The file is indented by two
  // spaces and has no newline at its end.
  SignInConfig c{"m365", "abc\"d\\e", "contoso.onmicrosoft.com"};
  ASSERT_TRUE(settings::save_config(c, dir.path()).ok());
  const auto path = dir.path() / "config.json";
  EXPECT_EQ(*settings::read_file(path),
            "{\n"
            "  \"mode\": \"m365\",\n"
            "  \"client_id\": \"abc\\\"d\\\\e\",\n"
            "  \"tenant\": \"contoso.onmicrosoft.com\"\n"
            "}");
  EXPECT_EQ(file_mode(path), 0600u);
  EXPECT_EQ(settings::load_config(dir.path()), c);

  // Saving again replaces the file whole and leaves no temporary file.
  ASSERT_TRUE(settings::save_config(SignInConfig{}, dir.path()).ok());
  EXPECT_EQ(settings::load_config(dir.path()), SignInConfig{});
  // Counts the entries in the folder; the one that remains is config.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SignInConfig, FailedSaveIsReportedAndWritesNothing) {
  TempDir dir;
  // Two levels of the path are missing. Saving does not create folders, so it must fail, name the
  // file in the error and leave neither level behind.
  const auto saved =
      settings::save_config(SignInConfig{"m365", "", ""}, dir.path() / "missing" / "folder");
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().full().find("config.json"), std::string::npos) << saved.error().full();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(Tokens, ReadsDefaultsAndRefusesLooseNumbers) {
  auto t = read_ok<Tokens>(R"({"access":"a","refresh":"r","expires_at":1700000000})");
  EXPECT_EQ(t, (Tokens{"a", "r", 1700000000, "", ""}));
  EXPECT_EQ(
      read_ok<Tokens>(R"({"access":"a","refresh":"r","expires_at":-5,"scope":"s","id_token":"i"})"),
      (Tokens{"a", "r", -5, "s", "i"}));

  // The expiry must be written as an integer: 1.7e9 and 1700000000.0 are whole numbers in value
  // but floating point in form. 9223372036854775808 is one above the signed 64-bit maximum.
  expect_errors<Tokens>({
      {R"({"access":"a","refresh":"r","expires_at":1.7e9})", "invalid type: floating point"},
      {R"({"access":"a","refresh":"r","expires_at":1700000000.0})", "invalid type: floating point"},
      {R"({"access":"a","refresh":"r","expires_at":"1700000000"})", "invalid type: string"},
      {R"({"access":"a","refresh":"r","expires_at":9223372036854775808})", "invalid value"},
      {R"({"access":"a","expires_at":1})", "missing field `refresh`"},
      {R"({"access":"a","refresh":"r","expires_at":1,"scope":null})", "invalid type: null"},
      {R"({"access":"a","refresh":"r","expires_at":1} {})", ""},
  });
}

TEST(Tokens, FileIsCompactPrivateAndReadsBack) {
  TempDir dir;
  // Without a file there are no tokens at all, in contrast to the configuration, so callers must
  // test the result before using it.
  EXPECT_FALSE(settings::load_tokens(dir.path()));
  Tokens t{"acc", "ref", 42, "Mail.Read offline_access", "idt"};
  ASSERT_TRUE(settings::save_tokens(t, dir.path()).ok());
  const auto path = dir.path() / "tokens.json";
  EXPECT_EQ(
      *settings::read_file(path),
      R"({"access":"acc","refresh":"ref","expires_at":42,"scope":"Mail.Read offline_access","id_token":"idt"})");
  EXPECT_EQ(file_mode(path), 0600u);
  EXPECT_EQ(settings::load_tokens(dir.path()), t);

  // This is valid JSON but lacks refresh and expires_at. Incomplete tokens count as none, not as a
  // partly filled record.
  dir.put("tokens.json", R"({"access":"acc"})");
  EXPECT_FALSE(settings::load_tokens(dir.path()));
}

}  // namespace
