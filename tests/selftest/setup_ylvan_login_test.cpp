// The Ylvan sign-in job against a fake "ylvan" that prints what the real one
// would: the code and link, then success, errors or nothing.
#include "selftest/ylvan_login.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ai/support.hpp"
#include "util/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using selftest::DeviceCode;
using selftest::SignInEvent;
using selftest::SignInFinished;

class ylvan_login : public ::testing::Test {
 protected:
  // Every event of one sign-in whose fake program runs `script`.
  std::vector<SignInEvent> events(const std::string& script,
                                  std::chrono::seconds wait = std::chrono::seconds(60)) {
    const fs::path program = dir_.path() / "ylvan";
    ai_test::write_file(program,
                        "#!/bin/sh\n[ \"$*\" = 'login --no-browser' ] || exit 7\n" + script);
    fs::permissions(program, fs::perms::owner_all);
    // Shared: the reader asks for its last repaint after the last event.
    auto repaints = std::make_shared<std::atomic<int>>(0);
    auto job = selftest::ylvan_login(program, [repaints] { ++*repaints; });
    EXPECT_TRUE(job.ok());
    std::vector<SignInEvent> out;
    if (!job.ok()) return out;
    while (true) {
      auto got = job->events.recv_for(wait);
      if (!got.value) break;
      out.push_back(std::move(*got.value));
      if (std::holds_alternative<SignInFinished>(out.back())) break;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (repaints->load() < int(out.size()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(repaints->load(), int(out.size()));
    return out;
  }
  util::TempDir dir_;
};

TEST_F(ylvan_login, signs_in) {
  EXPECT_EQ(events("echo 'To sign in, open https://id.example/device and enter the code QX-12'\n"
                   "echo 'Sign-in link: https://id.example/device?c=QX-12'\n"
                   "echo 'Error: ignored' >&2\n"
                   "printf 'Signed in as ann@example.com'\n"),
            (std::vector<SignInEvent>{DeviceCode{"https://id.example/device?c=QX-12", "QX-12"},
                                      SignInFinished{}}));
}

TEST_F(ylvan_login, fails_with_its_last_error_line) {
  EXPECT_EQ(events("echo 'Error: first' >&2\necho 'Error: Error: The code expired.' >&2\n"
                   "echo '   ' >&2\nexit 1\n"),
            (std::vector<SignInEvent>{SignInFinished{"The code expired."}}));
  // The kept line is trimmed first, so a bare "Error: " keeps its word.
  EXPECT_EQ(events("echo 'Error: Error: ' >&2\n"),
            (std::vector<SignInEvent>{SignInFinished{"Error:"}}));
}

// More standard error than a pipe holds before the program's last line:
// the reader must drain both pipes as they fill, or both sides wait forever.
TEST_F(ylvan_login, a_program_that_fills_standard_error_still_finishes) {
  EXPECT_EQ(events("echo 'To sign in, open https://id.example/device and enter the code QX-12'\n"
                   "echo 'Sign-in link: https://id.example/device?c=QX-12'\n"
                   "l=$(printf '%0100d' 0); i=0\n"
                   "while [ $i -lt 1000 ]; do echo \"warning $i: $l\" >&2; i=$((i+1)); done\n"
                   "echo 'Signed in as ann@example.com'\n"
                   "echo 'Error: after the end' >&2; exit 1\n",
                   std::chrono::seconds(20)),
            (std::vector<SignInEvent>{DeviceCode{"https://id.example/device?c=QX-12", "QX-12"},
                                      SignInFinished{}}));
  EXPECT_EQ(events("l=$(printf '%0100d' 0); i=0\n"
                   "while [ $i -lt 1000 ]; do echo \"noise $l\" >&2; i=$((i+1)); done\n"
                   "echo 'Error: The code expired.' >&2\nexit 1\n",
                   std::chrono::seconds(20)),
            (std::vector<SignInEvent>{SignInFinished{"The code expired."}}));
}

TEST_F(ylvan_login, ends_silently) {
  EXPECT_EQ(events("echo 'signed in'\n"),
            (std::vector<SignInEvent>{SignInFinished{"The sign-in didn't finish."}}))
      << "only \"Signed in\" in capitals counts";
}

TEST_F(ylvan_login, a_program_that_cannot_start) {
  auto job = selftest::ylvan_login(dir_.path() / "missing", {});
  EXPECT_FALSE(job.ok());
}

TEST(last_error_line, keeps_what_was_found_without_a_pipe) {
  EXPECT_EQ(ui::ai_setup_ui::last_error_line(-1, std::string("earlier")), "earlier");
}

}  // namespace
