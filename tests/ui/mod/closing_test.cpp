// The main window's close over compose windows with unsaved work, refused
// and not kept, and the signal's close that keeps that work as drafts.
#include "ui/mod/closing.hpp"

#include <fstream>
#include <iterator>

#include "ui/compose/compose.hpp"
#include "ui/mod/actions_fixture.hpp"

namespace ui::mod::testing {
namespace {

class Closing : public Actions {
 protected:
  // Opens a new message; returns its id.
  uint64_t open(const std::string& to, const std::string& subject, const std::string& body) {
    auto draft = compose::new_compose(me_, to);
    draft.subject = subject;
    draft.body = body;
    open_compose(app_, draft);
    return app_.actions.compose_windows.back().id;
  }
  compose::ComposeState& window(uint64_t id) {
    for (auto& s : app_.actions.compose_windows)
      if (s.id == id) return s;
    ADD_FAILURE() << "no compose window " << id;
    return app_.actions.compose_windows.front();
  }
};

TEST_F(Closing, NothingUnsavedClosesAtOnce) {
  EXPECT_TRUE(ask_to_close(app_));
  open("ann@example.com", "", "");
  EXPECT_TRUE(ask_to_close(app_));
  EXPECT_FALSE(window(app_.actions.compose_windows[0].id).confirm_discard);
  EXPECT_TRUE(app_.toasts.empty());
}

TEST_F(Closing, EachUnsavedWindowAsksAndTheRefusedCloseIsNotKept) {
  const uint64_t typed = open("ann@example.com", "", "Half a thought");
  const uint64_t untouched = open("ann@example.com", "", "");
  const uint64_t titled = open("", "Plans", "");
  EXPECT_FALSE(ask_to_close(app_));
  EXPECT_TRUE(window(typed).confirm_discard);
  EXPECT_FALSE(window(untouched).confirm_discard);
  EXPECT_TRUE(window(titled).confirm_discard);
  ASSERT_EQ(app_.toasts.size(), 1u);
  EXPECT_EQ(app_.toasts.back().text, "Discard or keep editing your unsent messages first");

  // Keep editing in one window leaves the other's question standing: each
  // is that window's own now.
  window(titled).confirm_discard = false;
  EXPECT_TRUE(window(typed).confirm_discard);
  // A close asked again while work is left asks again.
  EXPECT_FALSE(ask_to_close(app_));
  EXPECT_TRUE(window(titled).confirm_discard);

  // Once every changed window is discarded (or sent), the next close goes.
  window(typed).closed = true;
  window(titled).closed = true;
  EXPECT_TRUE(ask_to_close(app_));
}

TEST_F(Closing, ASignalKeepsUnsavedWorkAsDraftsEvenWithoutValidRecipients) {
  open("not an address", "Unfinished", "Dear Grace,");
  open("ann@example.com", "", "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(keep_compose_work(app_), 1u);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unfinished"), std::string::npos) << err;
  const auto folder = app_.data_dir / "unsent";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("Dear Grace,"), std::string::npos) << files[0];
  EXPECT_NE(files[0].find("not an address"), std::string::npos) << files[0];
}

}  // namespace
}  // namespace ui::mod::testing
