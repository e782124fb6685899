// "Attach File" in the compose form: the desktop portal's dialog titled
// "Insert File" for several files, against a stand-in portal on a session
// bus of the test's own; without a portal the fallback dialog's command,
// and without either a box for typed paths.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "compose_frame.hpp"
#include "ui/compose/compose.hpp"
#include "ui/compose_ui/windows.hpp"
#include "ui/hosted/private_bus.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/temp_dir.hpp"

namespace ui::mod::testing {
namespace {

namespace c = ui::compose;

// Drives the real form frame by frame: a test finds the button in the drawn items, clicks it
// through ImGui's mouse state, then keeps drawing until the dialog's answer has reached state_.
class InsertFile : public ComposeFrame {
 protected:
  // One bus for the whole run: libdbus reads the bus's address once a
  // process.
  static desktop::testing::PrivateBus& bus() {
    // Built on the first call and kept until the process exits, so each test after the first meets
    // the same bus.
    static desktop::testing::PrivateBus shared;
    return shared;
  }
  static void SetUpTestSuite() { (void)bus(); }
  void SetUp() override {
    ComposeFrame::SetUp();
    ASSERT_TRUE(bus().up()) << "dbus-daemon didn't start";
    command_was_ = c::insert_file_command;
    state_ = c::new_compose(me_, "grace@example.com");
    state_.id = 21;
    state_.focus_to = false;
  }
  void TearDown() override {
    c::insert_file_command = command_was_;
    ComposeFrame::TearDown();
  }
  std::string file(const std::string& name, const std::string& text) {
    const auto path = dir_.path() / name;
    std::ofstream(path) << text;
    return path.string();
  }
  // The frame's drawn items.
  std::vector<widgets::DrawnItem> drawn() {
    // Reading the items costs a frame: every helper built on this one also advances the form.
    widgets::DrawLog log;
    frame(state_);
    return log.items;
  }
  std::optional<widgets::DrawnItem> attach_button() {
    // Only the last 11 characters, the length of "Attach File", are compared, so a label with
    // something in front still matches. The size check keeps the subtraction from wrapping on
    // shorter texts.
    for (const auto& i : drawn())
      if (i.text.size() >= 11 && i.text.substr(i.text.size() - 11) == "Attach File") return i;
    return std::nullopt;
  }
  // An ImGui button fires on release over the item that took the press, so hovering, pressing and
  // releasing each get a frame. A failed ASSERT returns from this helper alone, which is why
  // callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void click_attach() {
    const auto button = attach_button();
    ASSERT_TRUE(button);
    ASSERT_FALSE(button->disabled);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
    frame(state_);
    io.MouseDown[0] = true;
    frame(state_);
    io.MouseDown[0] = false;
    frame(state_);
  }
  // Frames until `done`, as the window draws them while a dialog is open.
  template <class Done>
  bool settle(Done done) {
    // 500 rounds of 10 ms give the dialog at least 5 seconds before the last check decides.
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      frame(state_);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // The dialog has closed: the button takes clicks again.
  bool dialog_closed() {
    // A frame without the button counts as still open.
    const auto button = attach_button();
    return button && !button->disabled;
  }
  bool typed_box_shown() {
    for (const auto& i : drawn())
      if (i.text == "Insert") return true;
    return false;
  }
  std::vector<std::string> attached() const {
    std::vector<std::string> names;
    for (const auto& a : state_.attachments) names.push_back(a.name);
    return names;
  }
  util::TempDir dir_{"tv-insert-file"};
  c::ComposeState state_;
  decltype(c::insert_file_command) command_was_;
};

TEST_F(InsertFile, ThePortalsDialogAttachesEveryChosenFile) {
  desktop::testing::FakePortal portal;
  ASSERT_TRUE(portal.start());
  // An empty optional means no fallback command, so a failed portal dialog can lead only to the
  // typed box.
  c::insert_file_command = [] { return std::optional<std::vector<std::string>>{}; };
  const std::string notes = file("my notes.txt", "notes\n"), sheet = file("b.csv", "1,2\n");
  // The space is percent-encoded as URIs require; the attachment's name is expected decoded, as
  // "my notes.txt".
  const std::string notes_uri = "file://" + dir_.path().string() + "/my%20notes.txt";
  struct Case {
    const char* what;
    unsigned code;
    std::vector<std::string> uris;
    std::vector<std::string> attached;
    bool typed_box;
  };
  // The cases share one state_ and their order matters: the two files from the first must survive
  // the cancel and the failure, and the typed box appears only in the last.
  const Case cases[] = {
      {"two chosen, in order", 0, {notes_uri, "file://" + sheet}, {"my notes.txt", "b.csv"}, false},
      {"cancelled", 1, {}, {"my notes.txt", "b.csv"}, false},
      {"a file of another machine only",
       0,
       {"file://server/x.txt"},
       {"my notes.txt", "b.csv"},
       true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    portal.answer(k.code, k.uris);
    ASSERT_NO_FATAL_FAILURE(click_attach());
    ASSERT_TRUE(settle([&] { return dialog_closed(); }));
    EXPECT_EQ(attached(), k.attached);
    const auto asked = portal.last_asked();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, "Insert File");
    EXPECT_TRUE(asked->multiple);
    EXPECT_FALSE(asked->directory);
    // A dialog that failed leaves the next best: here the typed paths.
    EXPECT_EQ(typed_box_shown(), k.typed_box);
  }
}

TEST_F(InsertFile, WithoutAPortalTheFallbackDialogElseTypedPaths) {
  const std::string a = file("a.txt", "a"), b = file("b.txt", "b");
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> command;
    std::vector<std::string> attached;
    bool typed_box;
  };
  // With sh -c the arguments after the script become $0 and $1, so the first command prints both
  // paths, one a line. Exit status 1 stands for a cancel, which must not bring up the typed box.
  const Case cases[] = {
      {"chosen in the fallback",
       std::vector<std::string>{"/bin/sh", "-c", "printf '%s\\n' \"$0\" \"$1\"", a, b},
       {"a.txt", "b.txt"},
       false},
      {"cancelled there", std::vector<std::string>{"/bin/sh", "-c", "exit 1"}, {}, false},
      {"no dialog at all", std::nullopt, {}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Unlike the portal's cases, each of these starts with no attachments.
    state_.attachments.clear();
    c::insert_file_command = [&k] { return k.command; };
    ASSERT_NO_FATAL_FAILURE(click_attach());
    ASSERT_TRUE(settle([&] { return dialog_closed(); }));
    EXPECT_EQ(app_.snippets_page.portal_answers, false) << "nobody owns the portal's name";
    EXPECT_EQ(attached(), k.attached);
    EXPECT_EQ(typed_box_shown(), k.typed_box);
  }
}

}  // namespace
}  // namespace ui::mod::testing
