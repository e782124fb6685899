// The real install and removal, as the Settings window's Install button and
// "tamsivane service install" run them, inside a scratch home. A stand-in
// systemctl that fails makes the install take the autostart entry: no user
// manager here is touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "util/process.hpp"

namespace {

namespace fs = std::filesystem;

// A file that doesn't exist yet reads as empty text, which lets wait_for_service poll before the
// log has been created.
std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own root_ with a bin folder for the fake systemctl and a data folder for the
// service. Commands run as child processes, and a started service is remembered by pid so that it
// can be stopped afterwards.
class InstallProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "tv-install-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "data");
    const fs::path fake = root_ / "bin" / "systemctl";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(fake) << "#!/bin/sh\nexit 1\n";
    fs::permissions(fake, fs::perms::owner_all);
  }
  void TearDown() override {
    // The check matters: kill with -1 would signal every process this user may signal.
    if (service_pid_ > 0) ::kill(service_pid_, SIGTERM);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }
  // Passes the settings through env, so this process keeps its own environment. The scratch bin
  // folder comes first in PATH, which makes the fake systemctl win over a real one.
  util::ProcessResult run(const std::string& word) {
    const char* path = std::getenv("PATH");
    auto r = util::run_process(
        {"env", "HOME=" + root_.string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
         "TAMSIVANE_DATA_DIR=" + (root_ / "data").string(),
         "PATH=" + (root_ / "bin").string() + ":" + (path ? path : ""), program(), "service", word},
        60000);
    EXPECT_TRUE(r.ok()) << word;
    return r.ok() ? *r : util::ProcessResult{};
  }
  static std::string program() {
    const char* bin = std::getenv("TAMSIVANE_BIN");
    return bin ? bin : "tamsivane";
  }
  // The pid the started service logged, once it has.
  int wait_for_service() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::string mark = "service started (pid ";
    while (std::chrono::steady_clock::now() < end) {
      const std::string log = read_all(root_ / "data" / "service.log");
      // Skips the mark and reads the digits after it; atoi stops at the first character that isn't
      // one.
      if (auto at = log.find(mark); at != std::string::npos)
        return std::atoi(log.c_str() + at + mark.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The same value service_pid_ starts with, so TearDown sends no signal.
    return -1;
  }
  fs::path root_;
  int service_pid_ = -1;
};

TEST_F(InstallProcess, InstallWritesTheEntryStartsTheServiceAndUninstallRemovesIt) {
  const fs::path entry = root_ / "config" / "autostart" / "tamsivane.desktop";
  auto installed = run("install");
  EXPECT_EQ(installed.exit_code, 0) << installed.output;
  EXPECT_NE(installed.output.find("installed"), std::string::npos) << installed.output;
  ASSERT_TRUE(fs::exists(entry));
  const std::string text = read_all(entry);
  EXPECT_NE(text.find("TAMSIVANE_DATA_DIR=" + (root_ / "data").string()), std::string::npos)
      << text;
  EXPECT_NE(text.find(" service run"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(root_ / "config" / "systemd")) << "no unit without a user manager";

  // Stored in the member before it is checked, so TearDown can stop the service even when a later
  // check fails.
  service_pid_ = wait_for_service();
  EXPECT_GT(service_pid_, 0) << "the service didn't start for this data folder";
  EXPECT_NE(run("status").output.find("(installed)"), std::string::npos);

  auto removed = run("uninstall");
  EXPECT_EQ(removed.exit_code, 0) << removed.output;
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_NE(run("status").output.find("(not installed)"), std::string::npos);
}

}  // namespace
