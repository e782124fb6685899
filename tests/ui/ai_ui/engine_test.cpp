// Which engine the window's assistant uses: the stored choice unless the
// organisation's policy refuses it.
#include "ui/ai_ui/engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "signatures/signatures.hpp"
#include "store/store.hpp"
#include "ui/mod/app.hpp"
#include "util/temp_dir.hpp"

namespace ui::ai_ui {
namespace {

using ai_engines::EngineKind;

TEST(EffectiveEngine, StoredChoiceUnlessThePolicyRefusesIt) {
  util::TempDir dir;
  ::setenv("TAMSIVANE_YLVAN_DIR", dir.path().c_str(), 1);
  ::unsetenv("TAMSIVANE_POLICY");
  int64_t now = 1'000'000;
  // Each reading moves the clock on by 100, so every features() call is picked up by the next
  // effective_engine.
  signatures::set_policy_clock([&now] { return now += 100; });  // never cached
  // Replaces the whole policy file; the stream is a temporary, so the file is closed before the
  // next read. "null" gives {"config":{"features":null}}, a policy that refuses nothing.
  const auto features = [&](const char* json) {
    std::filesystem::create_directories(dir.path() / "cache");
    std::ofstream(dir.path() / "cache" / "managed.json")
        << R"({"config":{"features":)" << json << "}}";
  };
  mod::App app;
  app.store.emplace(store::open((dir.path() / "cache.db").string()).value());

  features("null");
  EXPECT_EQ(effective_engine(app), EngineKind::Gateway);  // nothing stored
  ASSERT_TRUE(store::set_setting(*app.store, "ai_engine", "codex-api").ok());
  EXPECT_EQ(effective_engine(app), EngineKind::CodexApi);
  features(R"({"directApiAccounts":false})");
  // "codex-api" is still stored; the policy only overrides it while it applies.
  EXPECT_EQ(effective_engine(app), EngineKind::Gateway);
  ASSERT_TRUE(store::set_setting(*app.store, "ai_engine", "claude-subscription").ok());
  // The same policy is still in force, but it refuses direct API accounts and not this engine.
  EXPECT_EQ(effective_engine(app), EngineKind::ClaudeSubscription);
  ::unsetenv("TAMSIVANE_YLVAN_DIR");
}

}  // namespace
}  // namespace ui::ai_ui
