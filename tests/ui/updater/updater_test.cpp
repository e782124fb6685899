// The Updates section, the top bar's button and the update dialog drawn from
// the state, and the install step the dialog leads to, without a window.
#include "ui/updater/updater.hpp"

#include <gmock/gmock.h>

#include "store/store.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::updater {
namespace {

using S = mod::UpdateState;
using ::testing::Contains;
using ::testing::Not;

// A state with a finished download. The bundle path is only a name: the fixture's installer
// records it without opening it, and the install test expects this exact text.
S ready(const std::string& version, const std::string& notes = "") {
  settings::Release r;
  r.version = version;
  r.notes = notes;
  return {S::Ready{r, "/tmp/b.tar.gz"}};
}

TEST(UpdateTexts, Percentages) {
  // Percentages round down, so 999 of 1000 is 99 and 100 appears only when the download is
  // complete. A total of 0, the size not being known, gives 0 instead of a division by zero. The
  // last case would overflow 64 bits if done were simply multiplied by 100; half of an odd maximum
  // is just under 50 percent, hence 49.
  const std::tuple<uint64_t, uint64_t, uint64_t> cases[] = {
      {42, 100, 42}, {999, 1000, 99},   {0, 0, 0},
      {5000, 0, 0},  {1000, 1000, 100}, {UINT64_MAX / 2, UINT64_MAX, 49}};
  for (const auto& [done, total, percent] : cases)
    EXPECT_EQ(download_percent(done, total), percent) << done << "/" << total;
}

TEST(UpdateTexts, SectionRowPerState) {
  // One state and the row expected for it. In each case below exactly one of spinner, check_now
  // and install is true: the row is busy, offers a check, or offers the install.
  struct Case {
    S state;
    bool spinner, check_now, install;
    std::string text;
    SectionRow::Tone tone;
  };
  using T = SectionRow::Tone;
  // A failure keeps "Check now" so the user can try again, and shows the reason in the danger
  // tone. A download of unknown size still names its version, with 0%.
  const Case cases[] = {
      {{S::Idle{}}, false, true, false, "", T::Secondary},
      {{S::Checking{}}, true, false, false, "Checking\xe2\x80\xa6", T::Secondary},
      {{S::Downloading{"0.3.7", 42, 100}},
       true,
       false,
       false,
       "Downloading 0.3.7\xe2\x80\xa6 42%",
       T::Secondary},
      {{S::Downloading{"0.3.7", 42, 0}},
       true,
       false,
       false,
       "Downloading 0.3.7\xe2\x80\xa6 0%",
       T::Secondary},
      {{S::UpToDate{}}, false, true, false, "Up to date.", T::Secondary},
      {{S::Failed{"The update server answered 500"}},
       false,
       true,
       false,
       "The update server answered 500",
       T::Danger},
      {ready("0.3.7"), false, false, true, "0.3.7 is ready to install.", T::Strong},
  };
  for (const auto& c : cases) {
    const SectionRow row = section_row(c.state);
    // The trace names the failing case by its expected text; for the idle state that text is
    // empty.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(row.spinner, c.spinner);
    EXPECT_EQ(row.check_now, c.check_now);
    EXPECT_EQ(row.install, c.install);
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.tone, c.tone);
  }
}

TEST(UpdateTexts, NotesButtonAndDialogRules) {
  // Notes of nothing but white space become empty, which is what lets the dialog leave out their
  // frame.
  EXPECT_EQ(shown_notes("\n  \n\t\n"), "");
  EXPECT_EQ(shown_notes("\n  Faster search.\n\n"), "Faster search.");
  // The notes' height follows the window's between a floor of 80 and a cap of 220: a window 400
  // high gives 146, while 300 and 0 both give the floor.
  const std::pair<float, float> heights[] = {{1000, 220}, {400, 146}, {300, 80}, {0, 80}};
  for (const auto& [window, most] : heights) EXPECT_EQ(notes_height(window), most) << window;

  // The label exists only in the ready state; in the others the empty optional means there is no
  // button at all.
  EXPECT_EQ(ready_button_label(ready("0.3.7")),
            std::string(theme::icon::kDownload) + "  Update to 0.3.7");
  for (const S& s : {S{S::Idle{}}, S{S::Checking{}}, S{S::UpToDate{}},
                     S{S::Downloading{"0.3.7", 1, 2}}, S{S::Failed{"x"}}})
    EXPECT_EQ(ready_button_label(s), std::nullopt);

  mod::Updates u;
  u.state = ready("0.3.7");
  // Being ready isn't enough: the dialog also waits for a request.
  EXPECT_FALSE(dialog_shown(u));
  u.dialog_requested = true;
  EXPECT_TRUE(dialog_shown(u));
  u.state = {S::Failed{"gone"}};
  // Asking also changes the value: when the state is no longer ready, dialog_shown withdraws the
  // request, so a later ready state doesn't open the dialog unasked. The check below depends on
  // this call having run first.
  EXPECT_FALSE(dialog_shown(u));
  EXPECT_FALSE(u.dialog_requested);
}

// Draws the section, the bar's button and the dialog over the base fixture's app, with the policy,
// the check job and the installer replaced, so nothing is downloaded or installed.
class UpdatesView : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    // The policy is read at each call, so a test can set managed_ after SetUp.
    app_.updates.policy_disables = [this] { return managed_; };
    // The job sends no message back, so a check once started stays in the checking state for the
    // test to look at.
    app_.updates.job = [this](util::Sender<mod::UpdateMsg>, std::function<void()>) { ++jobs_; };
    app_.updates.install = [this](const std::filesystem::path& file, const settings::Release& r) {
      installed_.push_back(r.version + " " + file.string());
      // The default answer is success; a test sets an error here to take the failing path.
      return install_answer_;
    };
  }
  void section() { updates_section(app_, nullptr); }
  void dialog() {
    // The dialog takes the function that begins its window, so here it opens as an ordinary ImGui
    // window.
    update_dialog(app_, nullptr,
                  [](const char* title, bool* open) { return ImGui::Begin(title, open); });
  }
  std::optional<std::string> stored(const char* key) {
    return store::get_setting(*app_.store, key);
  }
  // Looks at what the last frame drew, so a change of state needs another frame before it shows.
  bool shown(const std::string& text) { return window_.find(text) != nullptr; }

  testing::TestWindow window_;
  bool managed_ = false;
  std::atomic<int> jobs_{0};
  std::vector<std::string> installed_;
  util::Status install_answer_;
};

TEST_F(UpdatesView, AutomaticChecksOffStillLetCheckNowRun) {
  ASSERT_TRUE(store::set_setting(*app_.store, "auto_update", "0").ok());
  window_.frame([this] { section(); });
  EXPECT_TRUE(shown("You have Tamsivane 0.3.6."));
  // The timer passes its 20 s without a check.
  mod::update_step(app_);
  // The test moves the host's clock itself, with one step before and one after, so the wait costs
  // no real time.
  host_.advance(std::chrono::seconds(30));
  mod::update_step(app_);
  EXPECT_TRUE(std::holds_alternative<S::Idle>(app_.updates.state.value));

  ASSERT_TRUE(
      window_.click(std::string(theme::icon::kRefresh) + "  Check now", [this] { section(); }));
  EXPECT_TRUE(std::holds_alternative<S::Checking>(app_.updates.state.value));
  // Marks the check as one the user asked for, not the timer's.
  EXPECT_TRUE(app_.updates.manual);
  window_.frame([this] { section(); });
  EXPECT_TRUE(shown("Checking\xe2\x80\xa6"));
  // The button is gone while a check runs, so a second one can't be started from here.
  EXPECT_FALSE(shown(std::string(theme::icon::kRefresh) + "  Check now"));
}

// Only "0" turns automatic checks off. "off" therefore counts as on, and the first click on the
// box writes "0", the second "1".
TEST_F(UpdatesView, TheBoxReadsAnythingButZeroAsOnAndWritesWhenClicked) {
  for (const char* value : {"false", "off", "1"}) {
    ASSERT_TRUE(store::set_setting(*app_.store, "auto_update", value).ok());
    EXPECT_TRUE(mod::auto_update_enabled(app_)) << value;
  }
  ASSERT_TRUE(store::set_setting(*app_.store, "auto_update", "off").ok());
  ASSERT_TRUE(window_.click("Check for updates automatically", [this] { section(); }));
  EXPECT_EQ(stored("auto_update"), "0");
  ASSERT_TRUE(window_.click("Check for updates automatically", [this] { section(); }));
  EXPECT_EQ(stored("auto_update"), "1");
}

TEST_F(UpdatesView, AManagedPolicyShowsOnlyTheVersionAndTheSentence) {
  managed_ = true;
  // The stored "1" would turn checks on, so the last expectation shows that the policy outranks
  // the setting.
  ASSERT_TRUE(store::set_setting(*app_.store, "auto_update", "1").ok());
  window_.frame([this] { section(); });
  // The whole list of texts is compared, so a box or button left in the section would fail the
  // test too.
  EXPECT_EQ(window_.texts(),
            (std::vector<std::string>{"Updates", "You have Tamsivane 0.3.6.",
                                      std::string(theme::icon::kShieldCheck) +
                                          " Updates are managed by your IT department."}));
  EXPECT_FALSE(mod::auto_update_enabled(app_));
}

TEST_F(UpdatesView, ReadyOffersInstallAndTheTopBarButton) {
  const theme::Fonts fonts;
  auto bar = [&] { (void)update_ready_button(app_, fonts, 900, 23); };
  window_.frame(bar);
  EXPECT_TRUE(window_.texts().empty());
  // Starts at -1 so that the 0 below must come from the call: with nothing ready the button takes
  // no room in the bar.
  float width = -1;
  window_.frame([&] { width = update_ready_button(app_, fonts, 900, 23); });
  EXPECT_EQ(width, 0);

  app_.updates.state = ready("0.3.7");
  window_.frame([this] { section(); });
  EXPECT_TRUE(shown("0.3.7 is ready to install."));
  ASSERT_TRUE(window_.click(std::string(theme::icon::kDownload) + "  Install\xe2\x80\xa6",
                            [this] { section(); }));
  EXPECT_TRUE(app_.updates.dialog_requested);

  // Cleared so that the next expectation is met by the bar's button and not by the click in the
  // section.
  app_.updates.dialog_requested = false;
  const std::string label = std::string(theme::icon::kDownload) + "  Update to 0.3.7";
  ASSERT_TRUE(window_.click(label, bar));
  EXPECT_TRUE(app_.updates.dialog_requested);
  window_.frame([&] { width = update_ready_button(app_, fonts, 900, 23); });
  EXPECT_GT(width, 6);
  EXPECT_EQ(window_.find(label)->hover, "A new version is downloaded and ready to install");
}

// The test program runs from a build tree: the dialog's portable notice.
TEST_F(UpdatesView, APortableCopyIsSentToTheDownloadPage) {
  // The notes are blank on purpose, to check that the dialog draws no frame for them.
  app_.updates.state = ready("0.3.7", "\n\n  \n");
  app_.updates.dialog_requested = true;
  window_.frame([this] { dialog(); });
  EXPECT_TRUE(shown("Version 0.3.7 is ready"));
  EXPECT_TRUE(shown("You have 0.3.6."));
  EXPECT_TRUE(
      shown("This is the portable version. Download the new zip from the Tamsivane website."));
  EXPECT_FALSE(
      shown("Tamsivane will close, update and reopen. Your mail, drafts and settings stay "
            "as they are."));
  EXPECT_THAT(window_.texts(), Not(Contains("\n\n  \n")));  // blank notes: no frame
  const std::string install = std::string(theme::icon::kDownload) + "  Install and restart";
  ASSERT_TRUE(shown(install));
  EXPECT_TRUE(window_.find(install)->disabled);
  // The click succeeds in finding the button even though it is disabled; the empty list below is
  // what proves that nothing was installed.
  ASSERT_TRUE(window_.click(install, [this] { dialog(); }));
  EXPECT_TRUE(installed_.empty());

  ASSERT_TRUE(window_.click(std::string(theme::icon::kExternalLink) + "  Open download page",
                            [this] { dialog(); }));
  EXPECT_EQ(host_.opened, std::vector<std::string>{kDownloadPage});
  ASSERT_TRUE(window_.click("Later", [this] { dialog(); }));
  // "Later" only withdraws the request and leaves the update ready, so the dialog is gone from the
  // next frame on.
  EXPECT_FALSE(app_.updates.dialog_requested);
  window_.frame([this] { dialog(); });
  EXPECT_FALSE(shown("Version 0.3.7 is ready"));
}

TEST_F(UpdatesView, NotesShowTrimmedAndAStateNoLongerReadyClosesTheDialog) {
  app_.updates.state = ready("0.3.7", "\n  Faster search.\n");
  app_.updates.dialog_requested = true;
  window_.frame([this] { dialog(); });
  EXPECT_TRUE(shown("Faster search."));
  // The state changes while the dialog is open. The next frame must close it and drop the request
  // too, or it would reopen by itself with the next ready update.
  app_.updates.state = {S::Failed{"x"}};
  window_.frame([this] { dialog(); });
  EXPECT_FALSE(shown("Version 0.3.7 is ready"));
  EXPECT_FALSE(app_.updates.dialog_requested);
}

TEST_F(UpdatesView, InstallAndRestartClosesTheWindowOrSaysWhyNot) {
  // Not ready: nothing.
  mod::install_update_and_restart(app_);
  EXPECT_TRUE(installed_.empty());

  // First attempt: the installer refuses. The reason is shown after a fixed opening in an error
  // toast, the dialog closes, and the window stays open because no "close" command is sent.
  app_.updates.state = ready("0.3.7");
  app_.updates.dialog_requested = true;
  install_answer_ = util::Error(
      "The download didn't match the published checksum, so it wasn't "
      "installed.");
  mod::install_update_and_restart(app_);
  EXPECT_EQ(installed_, std::vector<std::string>{"0.3.7 /tmp/b.tar.gz"});
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].kind, mod::ToastKind::Error);
  EXPECT_EQ(app_.toasts[0].text,
            "Couldn't install the update: The download didn't match the published checksum, so it "
            "wasn't installed.");
  EXPECT_FALSE(app_.updates.dialog_requested);
  EXPECT_THAT(host_.commands, Not(Contains("close")));

  // Second attempt, with success. The state isn't set again: a failed install leaves the update
  // ready, so the user can retry without another download.
  install_answer_ = {};
  // Cleared so that the count below covers the second attempt only.
  app_.toasts.clear();
  mod::install_update_and_restart(app_);
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts[0].text, "Installing Tamsivane 0.3.7\xe2\x80\xa6");
  EXPECT_THAT(host_.commands, Contains("close"));
  // The workspace is stored on this path, so the copy that starts next can find it.
  EXPECT_TRUE(stored("workspace").has_value());
}

// The result of the last install is taken once per program run. Each case builds its own App,
// since an App that has already made its first step wouldn't ask again.
TEST_F(UpdatesView, TheFirstFrameReportsTheLastInstallOnce) {
  const std::pair<std::optional<std::string>, std::optional<mod::ToastKind>> cases[] = {
      {std::nullopt, std::nullopt},
      {"The update is installed. Restart Windows to finish it.", mod::ToastKind::Info},
      {"The update didn't install (installer error -1). Details: /x/install.log",
       mod::ToastKind::Error},
  };
  for (const auto& [said, kind] : cases) {
    mod::App app;
    app.host = &host_;
    int takes = 0, tidies = 0;
    app.updates.take_install_result = [&, s = said] {
      ++takes;
      return s;
    };
    app.updates.remove_old_versions = [&] { ++tidies; };
    mod::update_step(app);
    // The second step must neither ask, tidy nor notify again.
    mod::update_step(app);
    EXPECT_EQ(takes, 1);
    // Old versions are removed once in every case, also when there was no install to report.
    EXPECT_EQ(tidies, 1);
    // No result means no toast; otherwise there is exactly one, carrying the text unchanged.
    ASSERT_EQ(app.toasts.size(), kind ? 1u : 0u);
    if (kind) {
      EXPECT_EQ(app.toasts[0].kind, *kind);
      EXPECT_EQ(app.toasts[0].text, *said);
    }
  }
}

}  // namespace
}  // namespace ui::updater
