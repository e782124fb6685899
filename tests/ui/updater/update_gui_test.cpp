// The whole road of an update in the real window under Xvfb: a copy
// installed in a scratch user folder as 0.3.6, a local update server
// announcing 0.3.7 signed with a test key, "Check now", the top bar's button
// and the dialog, "Install and restart"; the window closes and the new copy
// starts from versions/0.3.7, which current names.
#include <gmock/gmock.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "ui/gui/demo_cache.hpp"
#include "update/helpers.hpp"
#include "update/plain_server.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::testing::Find;
using ui::testing::GuiApp;

const Find kFile{"File", "main"};  // the title bar's, which opens the Settings window
const Find kGeneral{"General", "Account Settings"};
const Find kCheckNow{"Check now", "Account Settings"};
const Find kInstallLater{"Install\xe2\x80\xa6", "Account Settings"};
const Find kInstall{"Install and restart", "Update Tamsivane"};
const char* const kWillRestart =
    "Tamsivane will close, update and reopen. Your mail, drafts and settings stay as they are.";

bool drawn(const GuiApp& app, const Find& f) { return app.find(f, 0ms).has_value(); }

// The window of another process than `not_pid`, by name; its process id.
std::optional<int> other_window_pid(int not_pid) {
  std::istringstream ids(ui::testing::run({"xdotool", "search", "--name", "Tamsivane"}));
  for (std::string id; ids >> id;) {
    const std::string pid = ui::testing::run({"xdotool", "getwindowpid", id});
    if (!pid.empty() && std::stoi(pid) != not_pid) return std::stoi(pid);
  }
  return std::nullopt;
}

// A copy installed as 0.3.6 in a scratch user folder and a local update
// server announcing 0.3.7, a bundle of the same program.
class UpdateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::testing::ensure_display());
    fs::create_directories(old_bin());
    // The window program without its debugging sections: the same program,
    // quicker to pack.
    ASSERT_EQ(std::system(("strip --strip-debug -o '" + (old_bin() / "tamsivane").string() + "' '" +
                           ui::testing::program() + "'")
                              .c_str()),
              0);
    fs::create_directory_symlink("versions/0.3.6", app_dir() / "current");

    const fs::path stage = root.path() / "stage" / "tamsivane-0.3.7" / "bin";
    fs::create_directories(stage);
    fs::copy_file(old_bin() / "tamsivane", stage / "tamsivane");
    const fs::path bundle = root.path() / "tamsivane-0.3.7.tar.gz";
    ASSERT_EQ(std::system(("tar -C '" + (root.path() / "stage").string() + "' -czf '" +
                           bundle.string() + "' tamsivane-0.3.7")
                              .c_str()),
              0);
    bytes = update_test::read_file(bundle);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    settings::Release release{"0.3.7",
                              "",
                              "Faster start.",
                              {{"linux-x64",
                                {base + "/tamsivane-0.3.7.tar.gz",
                                 update::sha256_file_hex(bundle).value(), bytes.size()}}}};
    manifest = settings::envelope_text(update_test::signed_envelope(release, key));
    url.emplace("TAMSIVANE_UPDATE_URL", (base + "/update.json").c_str());
    fs::create_directories(data());
  }

  fs::path app_dir() const { return root.path() / "share" / "Tamsivane" / "app"; }
  fs::path old_bin() const { return app_dir() / "versions" / "0.3.6" / "bin"; }
  fs::path data() const { return root.path() / "data"; }

  // Settings ▸ General, "Check now", until the update dialog shows.
  void open_dialog(GuiApp& app) {
    ASSERT_TRUE(app.find_window());
    // The first clicks can come before the title bar takes them.
    ASSERT_TRUE(ui::testing::wait_for(
        [&] { return app.click_on(kFile, 30s) && app.find(kGeneral, 10s); }, 90s))
        << "no Settings window; drawn:\n"
        << app.describe_controls();
    ASSERT_TRUE(app.click_on(kGeneral));

    // "Check now" opens the dialog by itself once the download is in; a
    // check the timer started first leaves "Install…" to open it.
    bool asked = false;
    int tries = 0;
    ASSERT_TRUE(ui::testing::wait_for(
        [&] {
          if (drawn(app, kInstall)) return true;
          if (auto install = app.find(kInstallLater, 0ms); install && tries++ % 20 == 0)
            app.click(install->x(), install->y());
          else if (auto check = app.find(kCheckNow, 0ms); check && !asked) {
            app.click(check->x(), check->y());
            asked = true;
          }
          return false;
        },
        120s))
        << "no update dialog; drawn:\n"
        << app.describe_controls();
  }

  util::TempDir root{"update-gui"};
  update_test::KeyPair key = update_test::make_key('k');
  std::string manifest, bytes;
  update_test::PlainServer server{[this](httplib::Server& s) {
    s.Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest, "application/json");
    });
    s.Get("/tamsivane-0.3.7.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(bytes, "application/gzip");
    });
  }};
  update_test::ScopedEnv home{"HOME", (root.path() / "home").c_str()};
  update_test::ScopedEnv xdg{"XDG_DATA_HOME", (root.path() / "share").c_str()};
  update_test::ScopedEnv trust{"TAMSIVANE_UPDATE_PUBLIC_KEY", key.public_base64.c_str()};
  std::optional<update_test::ScopedEnv> url;
};

TEST_F(UpdateWindow, AnInstalledCopyFindsInstallsAndRestartsOnTheNewVersion) {
  const fs::path app_dir = this->app_dir();
  const fs::path data = this->data();
  std::optional<int> relaunched;
  {
    GuiApp app(data, {}, (app_dir / "current" / "bin" / "tamsivane").string());
    open_dialog(app);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(drawn(app, {"Update to 0.3.7", "main"})) << "no top bar button";
    EXPECT_TRUE(drawn(app, {kWillRestart, "Update Tamsivane"}));
    // The dialog settles its place over its first frames: a click that
    // came too early is given again.
    bool ended = false;
    for (int i = 0; i < 20 && !ended; ++i) {
      if (!app.click_on(kInstall, 5s)) break;
      ended = app.wait_exit(3s).has_value();
    }
    ASSERT_TRUE(ended || app.wait_exit(30s))
        << "the window stayed open; toasts:\n"
        << update_test::read_file(data / "toasts.txt") << "install.log:\n"
        << update_test::read_file(data / "updates" / "install.log");
    EXPECT_EQ(fs::read_symlink(app_dir / "current"), "versions/0.3.7");

    ASSERT_TRUE(ui::testing::wait_for(
        [&] { return (relaunched = other_window_pid(app.pid())).has_value(); }, 90s))
        << "no new window";
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(*relaunched) + "/exe", ec);
  EXPECT_EQ(exe, fs::canonical(app_dir / "versions" / "0.3.7" / "bin" / "tamsivane"));
  ::kill(*relaunched, SIGTERM);
  ui::testing::wait_for([&] { return !fs::exists("/proc/" + std::to_string(*relaunched)); }, 10s);
  if (fs::exists("/proc/" + std::to_string(*relaunched))) ::kill(*relaunched, SIGKILL);
}

// A copy run from the build tree can't install: the dialog says so and
// offers the download page.
TEST_F(UpdateWindow, ABuildTreeCopyShowsThePortableNotice) {
  GuiApp app(data());
  open_dialog(app);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(drawn(app, {"This is the portable version. Download the new zip from the "
                          "Tamsivane website.",
                          "Update Tamsivane"}));
  EXPECT_TRUE(drawn(app, {"Open download page", "Update Tamsivane"}));
  EXPECT_FALSE(drawn(app, {kWillRestart}));
  // Nothing to install from here.
  const auto install = app.find(kInstall, 0ms);
  ASSERT_TRUE(install);
  EXPECT_FALSE(install->enabled);
  EXPECT_EQ(fs::read_symlink(app_dir() / "current"), "versions/0.3.6");
}

}  // namespace
