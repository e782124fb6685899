// The connection check and the entries of Settings ▸ Assistant: reports
// applied to the App, abandoned checks, the status line and the API key and
// manual gateway entries driven in headless frames.
#include "ui/ai_ui/connection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/support.hpp"
#include "scratch.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::ai_ui {
namespace {

using ai_engines::EngineKind;
using assist_test::Scratch;
using mod::ConnectionReport;

// No frame loop runs here, so the reports are taken by hand: take_connection_report is what
// empties `running` once one has arrived. After ten seconds the wait just ends, and a check that
// never reported shows up in the caller's own expectations. Call it after start_model_listing,
// since with `running` empty it returns at once.
void wait_for_report(mod::App& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (app.assist.connection.running && std::chrono::steady_clock::now() < until) {
    mod::take_connection_report(app.assist.connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(ConnectionReports, AppliedAsTheyComeAndAbandonedOnesDropped) {
  mod::ConnectionCheck c;
  c.status = "was";
  auto [tx, rx] = util::make_channel<ConnectionReport>();
  c.running = std::move(rx);
  mod::take_connection_report(c);
  EXPECT_TRUE(c.running);  // nothing yet
  (void)tx.send(ConnectionReport{ConnectionReport::Success{"", ai::GatewayConfig{}, {{"m", "M"}}}});
  // One take applies the whole success: the models and the gateway are stored, the report's empty
  // status replaces "was", and `running` is emptied.
  mod::take_connection_report(c);
  EXPECT_FALSE(c.running);
  EXPECT_EQ(c.models.size(), 1u);
  EXPECT_TRUE(c.gateway);
  EXPECT_EQ(c.status, "");

  // The same check is used again on purpose: it still holds the model and the gateway of the
  // success, so the failure has to clear both.
  auto [tx2, rx2] = util::make_channel<ConnectionReport>();
  c.running = std::move(rx2);
  (void)tx2.send(ConnectionReport{std::string("No connection.")});
  mod::take_connection_report(c);
  EXPECT_EQ(c.error, "No connection.");
  EXPECT_TRUE(c.models.empty());
  EXPECT_FALSE(c.gateway);

  // A newer check replaced the channel: the old thread's report goes nowhere.
  auto [tx3, rx3] = util::make_channel<ConnectionReport>();
  c.running = std::move(rx3);
  // send returns false once the receiving end is gone, so a thread left over from an older check
  // can't reach the state.
  EXPECT_FALSE(tx2.send(ConnectionReport{std::string("stale")}));
  // The third channel is open but empty, so this take changes nothing and the sentence of the
  // second check stays.
  mod::take_connection_report(c);
  EXPECT_EQ(c.error, "No connection.");
}

TEST(ConnectionCheck, ListsTheGatewaysModelsAndFailsWithTheSentence) {
  Scratch s;
  start_model_listing(s.app);
  wait_for_report(s.app);
  // With no gateway set up the check still ends with a report. The sentence is built from the
  // error kind, so the test follows the wording in ai.
  EXPECT_EQ(s.app.assist.connection.error,
            ai::error_text(ai::AiError::of(ai::AiErrorKind::NotConnected)));

  ai_test::GatewayFake fake(false);
  s.set("ai_gateway_url", fake.address());
  // The address is a setting and the key lies in data_dir under "key", the same two places that
  // "Save and connect" fills in the ManualGateway test.
  ASSERT_TRUE(ai::save_api_key(s.app.data_dir, "key", "gw-KEYMARK").ok());
  start_model_listing(s.app);
  wait_for_report(s.app);
  // The failure of the first check must not outlive the success of the second.
  EXPECT_FALSE(s.app.assist.connection.error);
  ASSERT_EQ(s.app.assist.connection.models.size(), 1u);
  ASSERT_TRUE(s.app.assist.connection.gateway);
  EXPECT_EQ(connected_text(*s.app.assist.connection.gateway), "Connected to " + fake.address());
}

TEST(ConnectionStatus, TheLineForEachOutcome) {
  // A GatewayConfig left at its defaults reads as the sign-in; only KeySource::Manual makes the
  // line name the address instead.
  ai::GatewayConfig ylvan;
  EXPECT_EQ(connected_text(ylvan), "Connected with your Ylvan sign-in");
  ylvan.user = "Dana <dana@x>";
  ylvan.org = "Northwind";
  EXPECT_EQ(connected_text(ylvan),
            "Connected with your Ylvan sign-in \xc2\xb7 Dana <dana@x> \xc2\xb7 Northwind");
  ai::GatewayConfig manual;
  manual.source = ai::KeySource::Manual;
  manual.base_url = "https://gw.example/v1/v1";
  // Both "/v1" endings are taken off, not just the last one.
  EXPECT_EQ(connected_text(manual), "Connected to https://gw.example");

  Scratch s;
  testing::TestWindow w;
  const auto draw = [&] { connection_status(s.app, EngineKind::Gateway); };
  s.app.assist.connection.error = "Earlier failure.";
  auto [tx, rx] = util::make_channel<ConnectionReport>();
  // An open channel with nothing sent is enough to look like a check under way. The earlier error
  // stays in the state but must not be drawn meanwhile.
  s.app.assist.connection.running = std::move(rx);
  w.frame(draw);
  EXPECT_TRUE(w.find("Checking\xe2\x80\xa6"));
  EXPECT_FALSE(w.find("Check again"));
  EXPECT_FALSE(w.find("Earlier failure."));
  // Ending the check without a report leaves the error untouched, so the next frame shows it again
  // with its two buttons.
  s.app.assist.connection.running.reset();
  w.frame(draw);
  EXPECT_TRUE(w.find("Earlier failure."));
  EXPECT_TRUE(w.find("Fix this\xe2\x80\xa6"));
  EXPECT_TRUE(w.find("Check again"));
}

TEST(ApiKeyEntry, SaveNeedsTextAndRemoveOnlyAKeySavedHere) {
  Scratch s;
  testing::TestWindow w;
  bool changed = false;
  std::optional<ai_engines::ApiKeySource> source;
  // `source` and `changed` are captured by reference, so setting them between frames changes what
  // the next frame draws or reports.
  const auto draw = [&] { api_key_entry(s.app, source, EngineKind::CodexApi, changed); };
  w.frame(draw);
  EXPECT_TRUE(w.find("Save")->disabled);
  EXPECT_FALSE(w.find("Remove"));
  s.app.assist.connection.api_key = "  sk-KEYMARK  ";
  ASSERT_TRUE(w.click("Save", draw));
  EXPECT_TRUE(changed);
  // The key is stored under "openai" for CodexApi, without the spaces typed around it.
  EXPECT_EQ(ai::load_saved_key(s.app.data_dir, "openai"), "sk-KEYMARK");
  EXPECT_EQ(s.app.assist.connection.api_key, "");

  source = ai_engines::ApiKeySource::Environment;
  w.frame(draw);
  // A key is saved by now, yet the button follows `source` and not the file: a key from the
  // environment can't be removed here.
  EXPECT_FALSE(w.find("Remove"));
  EXPECT_EQ(api_key_hint(EngineKind::CodexApi, source), "Type a key to use here instead");
  source = ai_engines::ApiKeySource::KeyFile;
  // Cleared so that the true below can only come from Remove. The click draws its own frames, so
  // it sees the new source.
  changed = false;
  ASSERT_TRUE(w.click("Remove", draw));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(ai::load_saved_key(s.app.data_dir, "openai"));
}

TEST(ManualGateway, RefusesPlainHttpElsewhereAndStoresTheAddressAsTyped) {
  // A blank key passes only when the third argument is true, and a blank address is refused even
  // then.
  EXPECT_FALSE(gateway_save_enabled("https://gw.example", "  ", false));
  EXPECT_FALSE(gateway_save_enabled("  ", "key", true));
  EXPECT_TRUE(gateway_save_enabled("https://gw.example", "", true));

  Scratch s;
  testing::TestWindow w;
  const auto draw = [&] { manual_gateway(s.app, s.app.palette.text); };
  w.frame(draw);
  EXPECT_TRUE(w.find("Save and connect")->disabled);
  EXPECT_FALSE(w.find("Remove"));

  s.app.assist.connection.address = "http://gw.example.com";
  s.app.assist.connection.access_key = "typed-KEYMARK";
  ASSERT_TRUE(w.click("Save and connect", draw));
  ASSERT_FALSE(s.app.toasts.empty());
  EXPECT_EQ(s.app.toasts.back().text, "The gateway address must start with https://");
  EXPECT_FALSE(store::get_setting(*s.app.store, "ai_gateway_url"));
  EXPECT_EQ(s.app.assist.connection.access_key, "typed-KEYMARK");  // kept to mend

  s.app.assist.connection.address = " https://gw.example.com/ ";
  ASSERT_TRUE(w.click("Save and connect", draw));
  // Spaces around the address are dropped, but the slash at its end is kept.
  EXPECT_EQ(store::get_setting(*s.app.store, "ai_gateway_url"), "https://gw.example.com/");
  EXPECT_EQ(ai::load_saved_key(s.app.data_dir, "key"), "typed-KEYMARK");
  EXPECT_EQ(s.app.assist.connection.access_key, "");
  EXPECT_TRUE(s.app.assist.connection.running);  // checking the new gateway

  ASSERT_TRUE(w.click("Remove", draw));
  // Remove stores an empty address instead of deleting the setting, so this reads "" and not the
  // nullopt seen before the first save.
  EXPECT_EQ(store::get_setting(*s.app.store, "ai_gateway_url"), "");
  EXPECT_FALSE(ai::load_saved_key(s.app.data_dir, "key"));
  w.frame(draw);
  EXPECT_FALSE(w.find("Remove"));
}

}  // namespace
}  // namespace ui::ai_ui
