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
  std::vector<SignInEvent> events(const std::string& script) {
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
      auto got = job->events.recv_for(std::chrono::seconds(60));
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
