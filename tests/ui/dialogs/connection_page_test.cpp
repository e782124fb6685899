// The Connection page in a plain test window over a scratch cache: its
// header in each connection state, the Advanced form and Apply, Sign out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "ui/dialogs/connection_page.hpp"
#include "ui/mod/demo_sign_in.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"
#include "util/files.hpp"

namespace ui::dialogs {
namespace {

namespace icon = theme::icon;

// Puts two spaces between glyph and label, as the page's buttons do. Lookups compare the whole
// text, so a different gap would find nothing.
std::string with_icon(const char* glyph, const std::string& label) {
  return std::string(glyph) + "  " + label;
}

// A Microsoft 365 session that holds tokens until signed out.
class Session : public engine::GraphClient {
 public:
  // The flag alone decides whether the session counts as signed in, so a test can switch between
  // the states without any tokens or network.
  bool is_signed_in() const override { return tokens; }
  void sign_out() override {
    tokens = false;
    ++sign_outs;
  }
  bool tokens = true;
  int sign_outs = 0;
};

const std::string kSignIn = with_icon(icon::kSignIn, "Sign in with Microsoft");
const std::string kCodeSignIn = with_icon(icon::kKeyboard, "Sign in with a code instead");
const std::string kSignOut = with_icon(icon::kSignOut, "Sign out");
const std::string kRefresh = with_icon(icon::kRefresh, "Refresh sign-in");

// Draws either the whole page with page() or just the Advanced form with advanced(). The lookups
// read what the window drew last, so a test has to draw or click before it looks. The session
// starts with tokens but isn't attached to the app until a test sets app_.graph.
class ConnectionPage : public mod::testing::Actions {
 protected:
  void page() {
    window_.frame([this] { connection_page(app_); });
  }
  void advanced() {
    window_.frame([this] { advanced_body(); });
  }
  void advanced_body() {
    // The form is copied from the configuration only while there is none. Copying it on each frame
    // would wipe out an edit before Apply could see it.
    if (!app_.conn_form) app_.conn_form = app_.config;
    connection_advanced(app_, *app_.conn_form);
  }
  bool click_advanced(const std::string& text) {
    return window_.click(text, [this] { advanced_body(); });
  }
  // Matches a whole drawn text, not a part of one, so a sentence has to be given in full.
  bool shown(const std::string& text) const {
    const auto t = window_.texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // A missing button is reported as a failure of its own. Without that, a test expecting a
  // disabled Apply would pass on a page that has no Apply at all.
  bool apply_enabled() const {
    const auto* apply = window_.find("Apply");
    EXPECT_NE(apply, nullptr);
    return apply && !apply->disabled;
  }
  // The sign-in requests sent, as (device code, consent asked again).
  std::vector<std::pair<bool, bool>> sign_ins() {
    // Empties the channel, so a second call returns only what was sent since the first. Commands
    // other than sign-ins are dropped on the way.
    std::vector<std::pair<bool, bool>> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv())
      if (const auto* s = std::get_if<engine::SyncCommand::SignIn>(&c.value->value))
        out.emplace_back(s->device_code, s->consent);
    return out;
  }
  // Mode and session are enough for the account card, because the fixture's mailboxes already
  // include Ada's primary one.
  void sign_in_as_ada() {
    app_.config.mode = "m365";
    app_.graph = session_;
  }
  std::shared_ptr<Session> session_ = std::make_shared<Session>();
  ui::testing::TestWindow window_;
};

TEST_F(ConnectionPage, TheHeaderFollowsTheConnectionsState) {
  const std::string signed_out_line =
      "ada@example.com isn't syncing. Its downloaded mail is still here; sign in to pick up where "
      "you left off.";
  // The mode and the three flags are the input, `header` is the expected choice, and the two lists
  // hold texts that must and must not be drawn with it.
  struct Case {
    const char* name;
    std::string mode;
    bool session, tokens, mailboxes;
    ConnectionHeader header;
    std::vector<std::string> shown, absent;
  };
  const Case cases[] = {
      {"demo",
       "demo",
       false,
       false,
       true,
       ConnectionHeader::Connect,
       {"Connect your Microsoft 365 account", kSignIn, "You're looking at demo data."},
       {kSignOut, "You're signed out"}},
      {"another mode counts as demo",
       "exchange",
       false,
       false,
       true,
       ConnectionHeader::Connect,
       {"Connect your Microsoft 365 account", "You're looking at demo data."},
       {}},
      {"Microsoft 365 with nothing cached",
       "m365",
       true,
       false,
       false,
       ConnectionHeader::Connect,
       {"Connect your Microsoft 365 account", kSignIn},
       {"You're looking at demo data.", kSignOut}},
      {"signed out with mail cached",
       "m365",
       true,
       false,
       true,
       ConnectionHeader::SignedOut,
       {"You're signed out", signed_out_line, kSignIn},
       {kSignOut, "Connect your Microsoft 365 account", "You're looking at demo data."}},
      {"no session at all",
       "m365",
       false,
       false,
       true,
       ConnectionHeader::SignedOut,
       {"You're signed out"},
       {kSignOut}},
      {"signed in",
       "m365",
       true,
       true,
       true,
       ConnectionHeader::AccountCard,
       {"Ada Lovelace", "ada@example.com \xc2\xb7 Microsoft 365", kSignOut, kRefresh},
       {kSignIn, "You're signed out", "Connect your Microsoft 365 account"}},
  };
  // A copy, since a case without mailboxes empties the app's own list and later cases need it
  // back.
  const auto all = app_.mailboxes;
  for (const auto& c : cases) {
    // All the inputs are set anew in each round because the cases share one app. Anything left out
    // would carry over from the case before.
    app_.config.mode = c.mode;
    session_->tokens = c.tokens;
    // Without a session the app holds a null client, and the case's token flag has no effect.
    app_.graph = c.session ? session_ : nullptr;
    app_.mailboxes = c.mailboxes ? all : std::vector<store::Mailbox>{};
    // The choice of header is checked apart from the drawing, so a failure tells which of the two
    // went wrong.
    EXPECT_EQ(connection_header(app_), c.header) << c.name;
    page();
    for (const auto& t : c.shown) EXPECT_TRUE(shown(t)) << c.name << ": " << t;
    for (const auto& t : c.absent) EXPECT_FALSE(shown(t)) << c.name << ": " << t;
    EXPECT_TRUE(shown("Data folder: " + app_.data_dir.string())) << c.name;
  }
}

TEST_F(ConnectionPage, SignedOutNamesTheFirstMailboxWhenNoneIsPrimary) {
  app_.config.mode = "m365";
  // With the primary mailbox gone from the list, the shared one is first and lends its address to
  // the line.
  app_.mailboxes.erase(app_.mailboxes.begin());  // Ada's own
  ASSERT_FALSE(app_.mailboxes.empty());
  page();
  EXPECT_TRUE(
      shown("help@example.com isn't syncing. Its downloaded mail is still here; sign in to pick up "
            "where you left off."));
  // Signed in without a primary mailbox there is no card to show.
  app_.graph = session_;
  // The session does hold tokens here, so it is the missing primary mailbox that decides.
  EXPECT_EQ(connection_header(app_), ConnectionHeader::SignedOut);
}

TEST_F(ConnectionPage, ApplyIsOfferedOnlyWhileTheFormDiffers) {
  // The first draw copies the configuration into the form, so the two are equal and Apply is
  // disabled.
  advanced();
  EXPECT_FALSE(apply_enabled());
  EXPECT_FALSE(shown(kCodeSignIn));  // demo mode
  ASSERT_TRUE(click_advanced("Microsoft 365"));
  EXPECT_EQ(app_.conn_form->mode, "m365");
  EXPECT_TRUE(apply_enabled());
  // Going back to the first choice disables Apply again: it depends on comparing the values, not
  // on whether something was clicked. Until Apply, the choice stays in the form, and neither the
  // configuration nor the disk changes.
  ASSERT_TRUE(click_advanced("Demo (offline sample data)"));
  EXPECT_FALSE(apply_enabled());
  EXPECT_EQ(app_.config.mode, "demo");
  EXPECT_FALSE(std::filesystem::exists(app_.data_dir / "config.json"));
  EXPECT_FALSE(take_rebuild_request(app_));

  // One edit per field, so leaving a field out of the comparison would fail its round. A single
  // space and a capital letter count as differences too: the texts are compared exactly, without
  // trimming or folding case.
  const std::pair<std::string settings::SignInConfig::*, const char*> edits[] = {
      {&settings::SignInConfig::client_id, " "},
      {&settings::SignInConfig::tenant, "contoso"},
      {&settings::SignInConfig::mode, "Demo"},
  };
  for (const auto& [field, text] : edits) {
    // Starts each round from an unedited form, so that only the one field differs.
    app_.conn_form = app_.config;
    (*app_.conn_form).*field = text;
    advanced();
    EXPECT_TRUE(apply_enabled()) << text;
  }
}

TEST_F(ConnectionPage, ApplySavesTheTextsAsTypedAndRebuilds) {
  // The space after the client ID and the one before the tenant must survive the save; trimming
  // either would break the comparisons below.
  app_.conn_form = settings::SignInConfig{"m365", "my-app ", " tenant.example"};
  ASSERT_TRUE(click_advanced("Apply"));
  EXPECT_EQ(app_.config, (settings::SignInConfig{"m365", "my-app ", " tenant.example"}));
  // Reads the saved file back twice: once parsed, to show that loading restores the same values,
  // and once as raw text, to hold it to what config_text writes.
  EXPECT_EQ(settings::load_config(app_.data_dir), app_.config);
  EXPECT_EQ(settings::read_file(app_.data_dir / "config.json"), settings::config_text(app_.config));
  EXPECT_TRUE(take_rebuild_request(app_));
  advanced();
  // The configuration has caught up with the form, so there is nothing left to apply.
  EXPECT_FALSE(apply_enabled());
}

// A directory where "config.json" goes makes the write fail: the window
// says so and neither takes the form nor rebuilds over a file that didn't
// change.
TEST_F(ConnectionPage, AFailedSaveIsSaidAndNothingIsRebuilt) {
  std::filesystem::create_directories(app_.data_dir / "config.json");
  const settings::SignInConfig before = app_.config;
  app_.conn_form = settings::SignInConfig{"m365", "my-app", "tenant.example"};
  ASSERT_TRUE(click_advanced("Apply"));
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts.back().kind, mod::ToastKind::Error);
  // rfind with position 0 tests for a prefix. The length check after it makes sure that a reason
  // follows, without tying the test to the system's wording.
  EXPECT_EQ(app_.toasts.back().text.rfind("Couldn't save the connection: ", 0), 0u)
      << app_.toasts.back().text;
  EXPECT_GT(app_.toasts.back().text.size(), std::string("Couldn't save the connection: ").size());
  EXPECT_EQ(app_.config, before);
  EXPECT_FALSE(take_rebuild_request(app_));
  // The form keeps what was typed, so Apply can be tried again.
  advanced();
  EXPECT_EQ(app_.conn_form, (settings::SignInConfig{"m365", "my-app", "tenant.example"}));
  EXPECT_TRUE(apply_enabled());
}

TEST_F(ConnectionPage, TheCodeSignInIsOfferedInMicrosoft365Mode) {
  // Set before the first draw, because the form takes its mode from the configuration when it is
  // created.
  app_.config.mode = "m365";
  advanced();
  ASSERT_TRUE(shown(kCodeSignIn));
  EXPECT_EQ(window_.find(kCodeSignIn)->hover,
            "For machines without a browser, or if your organization blocks browser sign-in");
  ASSERT_TRUE(click_advanced(kCodeSignIn));
  // One request, with the device code and without asking for consent again.
  EXPECT_EQ(sign_ins(), (std::vector<std::pair<bool, bool>>{{true, false}}));
  // The progress is already set to its starting value by the click, though no engine event has
  // been handled yet.
  EXPECT_EQ(app_.actions.sign_in_progress, mod::SignInProgress{});
}

TEST_F(ConnectionPage, SignOutDropsTheSessionAndKeepsTheMail) {
  sign_in_as_ada();
  // Signing out has to remove this file as well as clear the session. A file left behind would
  // still be there for the next start.
  const auto tokens = app_.data_dir / settings::kTokensFile;
  std::ofstream(tokens) << "{}";
  // An error left from an earlier attempt, which signing out must clear.
  app_.actions.sign_in_error = "Sign-in timed out.";
  ASSERT_TRUE(window_.click(kSignOut, [this] { connection_page(app_); }));
  EXPECT_EQ(session_->sign_outs, 1);
  EXPECT_FALSE(std::filesystem::exists(tokens));
  EXPECT_FALSE(app_.actions.sign_in_error);
  EXPECT_EQ(toast_texts(),
            (std::vector<std::string>{"Signed out. Your downloaded mail stays on this computer."}));
  EXPECT_EQ(app_.config.mode, "m365");
  // Both mailboxes are still listed and the mode is unchanged, so the page can offer to sign in
  // again where it left off.
  EXPECT_EQ(app_.mailboxes.size(), 2u);
  page();
  EXPECT_TRUE(shown("You're signed out"));

  // Without a token file, or a session, signing out is no error.
  mod::sign_out(app_);
  app_.graph.reset();
  mod::sign_out(app_);
  EXPECT_EQ(app_.toasts.size(), 3u);
  for (const auto& t : app_.toasts) EXPECT_EQ(t.kind, mod::ToastKind::Info);
}

TEST_F(ConnectionPage, RefreshAsksForConsentAgain) {
  sign_in_as_ada();
  page();
  ASSERT_TRUE(shown(kRefresh));
  EXPECT_EQ(window_.find(kRefresh)->hover,
            "Sign in again and review Tamsivane's permissions, without signing out. Use this when "
            "a feature asks for a new permission or your session stops working.");
  ASSERT_TRUE(window_.click(kRefresh, [this] { connection_page(app_); }));
  // The browser sign-in, with consent asked again. The session isn't signed out for it.
  EXPECT_EQ(sign_ins(), (std::vector<std::pair<bool, bool>>{{false, true}}));
}

TEST_F(ConnectionPage, AFailedSignInStaysOnThePageUntilTheNextRequest) {
  app_.config.mode = "m365";
  // The event is handed straight to the app, so the failure needs no running engine.
  mod::handle_engine_event(app_, engine::EngineEvent::SignInFailed{"AADSTS50020: not allowed."});
  // One space follows the glyph here, where the button labels have two.
  const std::string line = std::string(icon::kAttention) + " AADSTS50020: not allowed.";
  page();
  EXPECT_TRUE(shown(line));
  ASSERT_TRUE(window_.click(kSignIn, [this] { connection_page(app_); }));
  // The new request clears the old error at once, before it has any result of its own.
  EXPECT_FALSE(shown(line));
  EXPECT_EQ(app_.actions.sign_in_progress, mod::SignInProgress{});
}

TEST_F(ConnectionPage, PasswordAccountsAloneAreNoSignedOutMicrosoft365) {
  // The real cache after an IMAP account was added from the demo data.
  ASSERT_TRUE(store::remove_mailbox(db(), me_).ok());
  // With both of the fixture's mailboxes removed, the IMAP account added next is the only one in
  // the store.
  ASSERT_TRUE(store::remove_mailbox(db(), help_).ok());
  ASSERT_TRUE(
      store::add_mailbox(db(), "ann@example.test", "Ann", store::MailboxKind::Imap, 12).ok());
  // The app keeps its own list of mailboxes, which has to be read again after the store was
  // changed behind its back.
  mod::reload_mailboxes(app_);
  app_.config.mode = "m365";
  app_.graph = session_;
  // Signed out in Microsoft 365 mode would normally give the signed-out header. With only a
  // password account there is no Microsoft 365 mail to come back to, so the page must not say so.
  session_->tokens = false;
  EXPECT_EQ(connection_header(app_), ConnectionHeader::OtherAccounts);
  page();
  for (const std::string& t :
       {std::string("Your email accounts"),
        std::string("ann@example.test syncs with its own server. Mailboxes & Cache shows how each "
                    "mailbox is doing."),
        std::string("Connected to: IMAP"),
        std::string("Add Gmail, Proton Mail, Zoho Mail or any IMAP account.")})
    EXPECT_TRUE(shown(t)) << t;
  // The literals are spelled out as std::string because the loop needs one type for the whole
  // list, and kSignIn is a std::string already.
  for (const std::string& t : {std::string("You're signed out"), kSignIn,
                               std::string("Connect your Microsoft 365 account")})
    EXPECT_FALSE(shown(t)) << t;
}

// The sign-in job as a stand-in: each request is kept, and the test reports
// for it on the request's own channel.
class SignInFromDemo : public ConnectionPage {
 protected:
  void SetUp() override {
    ConnectionPage::SetUp();
    // A value to recognize: the last step of the test looks for it in the saved file, to show that
    // the switch to Microsoft 365 keeps the registration.
    app_.config.client_id = "kept";
    app_.actions.sign_in_runner = [this](const engine::SignInRequest& r) {
      // The runner is called on the sign-in's own thread while the test reads the list, so both
      // sides take the lock.
      std::scoped_lock lock(mutex_);
      requests_.push_back(r);
    };
  }
  // The request of the nth sign-in started, once its thread has run it.
  std::optional<engine::SignInRequest> request(size_t n) {
    // Looks up to 1000 times with 5 ms between, so it gives up after about five seconds. The
    // result is then empty, and a test has to check it before use.
    for (int i = 0; i < 1000; ++i) {
      {
        // The inner block releases the lock before the sleep. Holding it while waiting would keep
        // the runner from adding the request.
        std::scoped_lock lock(mutex_);
        if (requests_.size() > n) return requests_[n];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
  // Sends the event on the request's channel and has the app take it up in the same call, so its
  // effect can be checked on return. The result of the send isn't looked at, and so a cancelled
  // attempt can report too.
  void report(const engine::SignInRequest& r, engine::EngineEvent::Variant e) {
    (void)r.events.send(engine::EngineEvent{std::move(e)});
    mod::take_demo_sign_in_reports(app_);
  }
  // Holds while the mode is demo, no rebuild was asked for and no configuration file exists. The
  // mode is looked at first; when it has changed, a rebuild request is not taken and stays for the
  // test to find.
  bool still_demo() {
    return app_.config.mode == "demo" && !take_rebuild_request(app_) &&
           !std::filesystem::exists(app_.data_dir / "config.json");
  }
  std::mutex mutex_;
  std::vector<engine::SignInRequest> requests_;
};

TEST_F(SignInFromDemo, TheDemoStaysUntilTheSignInSucceeded) {
  ASSERT_TRUE(window_.click(kSignIn, [this] { connection_page(app_); }));
  EXPECT_TRUE(still_demo());
  EXPECT_EQ(app_.actions.sign_in_progress, mod::SignInProgress{});
  const auto first = request(0);
  ASSERT_TRUE(first);
  // The sign-in gets a cache file named for Microsoft 365.
  EXPECT_EQ(first->cache_path, (app_.data_dir / "cache-m365.db").string());
  EXPECT_FALSE(first->device_code);
  // The request brings a client of its own, though the app is still in demo mode.
  EXPECT_TRUE(first->graph);

  // The browser step shows; Cancel leaves the demo data as it was, and what
  // the cancelled attempt says later changes nothing.
  report(*first, engine::EngineEvent::SignInBrowserOpened{"https://login.example/authorize"});
  EXPECT_EQ(app_.actions.sign_in_progress,
            mod::SignInProgress{mod::SignInProgress::Browser{"https://login.example/authorize"}});
  EXPECT_TRUE(still_demo());
  mod::cancel_sign_in(app_);
  EXPECT_FALSE(app_.actions.sign_in_progress);
  // Even a success counts for nothing once the attempt was cancelled. If it were taken up, the
  // demo would switch to an account after the user had backed out.
  report(*first, engine::EngineEvent::SignedIn{});
  EXPECT_TRUE(still_demo());
  EXPECT_FALSE(app_.actions.sign_in_progress);

  // A failure is told, and the demo stays.
  ASSERT_TRUE(window_.click(kSignIn, [this] { connection_page(app_); }));
  // The list is never cleared, so the cancelled attempt keeps index 0 and this one is 1.
  const auto second = request(1);
  ASSERT_TRUE(second);
  report(*second, engine::EngineEvent::SignInFailed{"AADSTS50020: not allowed."});
  EXPECT_EQ(app_.actions.sign_in_error, "AADSTS50020: not allowed.");
  EXPECT_FALSE(app_.actions.sign_in_progress);
  EXPECT_TRUE(still_demo());

  // Signed in: now the client switches, keeping the registration.
  ASSERT_TRUE(window_.click(kSignIn, [this] { connection_page(app_); }));
  const auto third = request(2);
  ASSERT_TRUE(third);
  report(*third, engine::EngineEvent::SignedIn{});
  // Checked on disk as well as in the app, since the configuration has to be saved for later
  // starts to find it.
  EXPECT_EQ(settings::load_config(app_.data_dir), (settings::SignInConfig{"m365", "kept", ""}));
  EXPECT_EQ(app_.config.mode, "m365");
  EXPECT_TRUE(take_rebuild_request(app_));
  EXPECT_FALSE(app_.actions.sign_in_progress);
  EXPECT_EQ(toast_texts().back(), "Signed in to Microsoft 365");
}

TEST_F(ConnectionPage, AddAccountAsksForTheAddAccountWindow) {
  ASSERT_TRUE(window_.click(with_icon(icon::kPlus, "Add account\xe2\x80\xa6"),
                            [this] { connection_page(app_); }));
  ASSERT_TRUE(app_.add_account_form);
  // Opening the window from this page starts it on Gmail.
  EXPECT_EQ(app_.add_account_form->kind, "gmail");
}

// A file holding only the mode is no configuration: the App built over it
// is the demo one, and the page says so without touching the file.
TEST(ConnectionFile, OnlyAModeReadsAsDemo) {
  util::TempDir dir("tv-conn");
  const std::string text = R"({"mode":"m365"})";
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the app reads it.
  std::ofstream(dir.path() / "config.json") << text;
  ui::testing::FakeHost host;
  mod::StartOptions options;
  options.data_dir = dir.path();
  options.started = std::chrono::steady_clock::now();
  // No engine runs, so what the page shows follows from the file alone.
  options.start_engine = false;
  auto made = mod::create_app(options, host);
  ASSERT_TRUE(made.ok()) << made.error().full();
  // The first star opens the result, the second the pointer that owns the app. `made` must
  // therefore outlive the reference.
  mod::App& app = **made;
  // The whole configuration is the default one: the mode from the file isn't taken over either.
  EXPECT_EQ(app.config, settings::SignInConfig{});
  EXPECT_FALSE(app.graph);
  EXPECT_EQ(connection_header(app), ConnectionHeader::Connect);
  ui::testing::TestWindow window;
  const auto drawn = window.frame([&] { connection_page(app); });
  EXPECT_NE(window.find("You're looking at demo data."), nullptr);
  EXPECT_EQ(settings::read_file(dir.path() / "config.json"), text);
}

// The page wraps its text at the window's edge; the form's labels keep to
// one line each, left of the fields, frame after frame (a column fitted to
// text wrapping at its own edge narrowed to a letter a line).
TEST(ConnectionForm, EachLabelStaysOnOneLineLeftOfItsField) {
  settings::SignInConfig form;
  ui::testing::TestWindow window;
  // A wrap position of 0 wraps text at the window's edge, as the page does. Each push needs its
  // pop within the frame, or the setting would leak into whatever is drawn next.
  const auto body = [&] {
    ImGui::PushTextWrapPos(0);
    connection_grid(form);
    ImGui::PopTextWrapPos();
  };
  // A column's width can depend on the frame before, so narrowing shows only after several frames.
  // One frame alone could look right.
  for (int i = 0; i < 5; ++i) window.frame(body);
  // This choice sits in the field column, and its left edge is what each label must stay clear of.
  const widgets::DrawnItem* field = window.find("Microsoft 365");
  ASSERT_NE(field, nullptr);
  for (const char* label : {"Data source", "Application (client) ID", "Tenant"}) {
    const widgets::DrawnItem* drawn = window.find(label);
    ASSERT_NE(drawn, nullptr) << label;
    // A label that wrapped would be at least two lines high.
    EXPECT_LE(drawn->max.y - drawn->min.y, ImGui::GetTextLineHeight()) << label;
    EXPECT_LE(drawn->max.x, field->min.x) << label;
  }
}

// The rebuild's toast names what the rebuilt window is connected to, and
// claims nothing while nothing is.
TEST(ConnectionRebuild, TheToastNamesWhatWasConnected) {
  util::TempDir dir("tv-conn-rebuild");
  ui::testing::FakeHost host;
  mod::StartOptions options;
  options.data_dir = dir.path();
  options.started = std::chrono::steady_clock::now();
  options.start_engine = false;
  auto made = mod::create_app(options, host);
  ASSERT_TRUE(made.ok()) << made.error().full();
  std::unique_ptr<mod::App> app = std::move(made).value();
  // Written to disk, not into the app: the mode checked after the restart shows that the rebuild
  // reads the file again.
  ASSERT_TRUE(settings::save_config({"m365", "", ""}, dir.path()).ok());
  mod::restart_app_state(app, options);
  ASSERT_EQ(app->config.mode, "m365");
  // Other toasts are allowed, and so is having none; what must not appear is a claim to be
  // connected.
  for (const auto& t : app->toasts) EXPECT_EQ(t.text.rfind("Connected to", 0), std::string::npos);
  EXPECT_EQ(app->actions.sign_in_progress, mod::SignInProgress{});  // it signs in by itself

  ASSERT_TRUE(
      store::add_mailbox(*app->store, "ann@example.test", "Ann", store::MailboxKind::Imap, 12).ok());
  // The account went into the store after the last rebuild, so it takes another one for the app to
  // name it.
  mod::restart_app_state(app, options);
  ASSERT_FALSE(app->toasts.empty());
  EXPECT_EQ(app->toasts.back().text, "Connected to IMAP");
  // The mode is still Microsoft 365, but with a password account present the rebuilt window
  // doesn't start a sign-in by itself.
  EXPECT_FALSE(app->actions.sign_in_progress);
}

}  // namespace
}  // namespace ui::dialogs
