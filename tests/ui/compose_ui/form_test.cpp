// The compose form's rules without a window: closing, titles, completion
// text, the follow-up default, picked files, and Send and Send later over a
// scratch cache with the fake host.
#include <sys/stat.h>

#include <fstream>

#include "compose_frame.hpp"
#include "store/scheduled.hpp"
#include "ui/compose/compose.hpp"
#include "ui/compose/form.hpp"
#include "ui/compose_ui/windows.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/mod/remind.hpp"
#include "ui/shell/shell.hpp"
#include "ui/theme/fonts.hpp"

#include <imgui.h>

namespace ui::mod::testing {
namespace {

namespace c = ui::compose;
using Kind = c::WhenOutcome::Kind;

TEST(ComposeForm, ClosingLosesSomethingOnlyWithChanges) {
  struct Case {
    const char* what;
    std::string body, initial, subject;
    bool reply, attachment, changed;
  };
  const std::vector<Case> cases = {
      {"nothing typed", "", "", "", false, false, false},
      {"white space only", "  \n", "", "", false, false, false},
      {"a body", "Hi", "", "", false, false, true},
      {"a subject on a new message", "", "", "Plans", false, false, true},
      {"an untouched reply", "\n\n> quoted", "\n\n> quoted ", "RE: Plans", true, false, false},
      {"a reply written in", "Yes\n\n> quoted", "\n\n> quoted", "RE: Plans", true, false, true},
      {"an attachment", "", "", "", false, true, true},
  };
  for (const auto& k : cases) {
    c::ComposeState s;
    s.body = k.body;
    s.initial_body = k.initial;
    s.subject = k.subject;
    if (k.reply) s.reply = {model::ReplyKind::Reply, "m1"};
    if (k.attachment) s.attachments.push_back({"a.txt", "text/plain", "eA==", 1});
    EXPECT_EQ(c::has_changes(s), k.changed) << k.what;
    c::request_close(s);
    EXPECT_EQ(s.closed, !k.changed) << k.what;
    EXPECT_EQ(s.confirm_discard, k.changed) << k.what;
  }
}

TEST(ComposeForm, WindowTitleFollowsTheSubject) {
  c::ComposeState s;
  EXPECT_EQ(c::window_title(s), "Untitled - Message");
  s.subject = "Lunch";
  EXPECT_EQ(c::window_title(s), "Lunch - Message");
}

TEST(ComposeForm, SuggestionReplacesWhatIsBeingTyped) {
  const model::Recipient bob{"Bob Stone", "bob@example.com"}, bare{"", "bo@example.com"};
  struct Case {
    std::string text;
    model::Recipient r;
    std::string query, after;
  };
  const std::vector<Case> cases = {
      {"bo", bob, "bo", "Bob Stone <bob@example.com>; "},
      {"ann@example.com; bo", bob, "bo", "ann@example.com; Bob Stone <bob@example.com>; "},
      {"ann@example.com,  bo ", bare, "bo", "ann@example.com, bo@example.com; "},
      {"a@x; b@y;", bare, "", "a@x; b@y; bo@example.com; "},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c::recipient_query(k.text), k.query) << k.text;
    EXPECT_EQ(c::apply_suggestion(k.text, k.r), k.after) << k.text;
  }
}

TEST(ComposeForm, FollowUpDefaultAndItsLabel) {
  const std::vector<std::pair<std::optional<std::string>, int64_t>> parsed = {
      {std::nullopt, 0},
      {"", 0},
      {"172800", 172800},
      {"+86400", 86400},
      {"-5", -5},
      {"1 day", 0},
      {"12a", 0},
      {"+", 0},
      {"99999999999999999999", 0},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& [text, want] : parsed)
    EXPECT_EQ(c::parse_followup_default(text), want) << text.value_or("(absent)");
  const std::vector<std::pair<int64_t, std::string>> labels = {
      {-1, ""},           {0, ""},
      {86400, "1 day"},   {172800, "2 days"},
      {259200, "3 days"}, {604800, "1 week"},
      {3600, "Custom"},
  };
  for (const auto& [secs, want] : labels) EXPECT_EQ(c::followup_label(secs), want) << secs;
}

TEST(ComposeForm, TrackIdsAreThirtyTwoLowerHexDigitsAndDiffer) {
  const std::string a = c::new_track_id(), b = c::new_track_id();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

class PickedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("compose-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(PickedFiles, OnlyRegularFilesWithinTheLimitAreRead) {
  const auto good = write("notes.txt", "hello");
  const auto exact = write("exact.bin", std::string(c::kMaxAttachmentBytes, 'x'));
  // A sparse file: large on disk by its size, never written.
  const auto huge = dir_ / "huge.iso";
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 5ull << 30);
  const auto fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = dir_ / "folder";
  std::filesystem::create_directories(folder);

  const auto big = c::read_picked_file(huge);
  EXPECT_EQ(big.oversize, int64_t(5) << 30);
  // Reading a FIFO with no writer would block the window; it isn't opened.
  const auto pipe = c::read_picked_file(fifo);
  ASSERT_FALSE(pipe.bytes.ok());
  EXPECT_FALSE(pipe.oversize);

  c::ComposeState s;
  c::attach_files(s, {c::read_picked_file(good), c::read_picked_file(exact), big, pipe,
                      c::read_picked_file(folder), c::read_picked_file(dir_ / "missing.txt")});
  ASSERT_EQ(s.attachments.size(), 2u);
  EXPECT_EQ(s.attachments[0].name, "notes.txt");
  EXPECT_EQ(s.attachments[1].size, c::kMaxAttachmentBytes);
  ASSERT_TRUE(s.error);
  EXPECT_NE(s.error->find("huge.iso is 5"), std::string::npos) << *s.error;
  EXPECT_NE(s.error->find("over the 3 MB limit"), std::string::npos) << *s.error;
  EXPECT_NE(s.error->find("Couldn't read pipe"), std::string::npos) << *s.error;
  EXPECT_NE(s.error->find("folder is a folder"), std::string::npos) << *s.error;
  EXPECT_NE(s.error->find("Couldn't read missing.txt"), std::string::npos) << *s.error;
}

class ComposeSend : public Actions {
 protected:
  c::ComposeState valid() {
    c::ComposeState s = c::new_compose(me_, "grace@example.com");
    s.id = 7;
    s.subject = "Plans";
    s.body = "Hello";
    return s;
  }
  void read_statuses(const char* mode, const char* value) {
    app_.config.mode = mode;
    ASSERT_TRUE(store::set_setting(db(), "read_statuses", value).ok());
  }
  size_t scheduled() { return store::list_scheduled_sends(db())->size(); }
};

TEST_F(ComposeSend, InvalidFormSaysWhyAndOpensNoPopup) {
  auto s = valid();
  s.to.clear();
  c::run_requests(app_, s, {.send_later = true}, std::nullopt);
  EXPECT_EQ(s.error, "Add at least one recipient.");
  EXPECT_FALSE(s.when_popup);
  c::run_requests(app_, s, {.send = true}, std::nullopt);
  EXPECT_FALSE(s.closed);
  EXPECT_TRUE(app_.remind.held_sends.empty());
  s.to = "grace@example.com";
  c::run_requests(app_, s, {.send = true}, std::nullopt);
  EXPECT_TRUE(s.closed);
  ASSERT_EQ(app_.remind.held_sends.size(), 1u);
  EXPECT_EQ(app_.remind.held_sends[0].outgoing.subject, "Plans");
  EXPECT_TRUE(app_.remind.held_sends[0].compose.closed);
}

// Addresses the lenient field reading lets through but sending refuses: the
// window must stay open with the reason, not leave a failure in the Outbox.
TEST_F(ComposeSend, AnAddressSendingWouldRefuseKeepsTheWindowOpen) {
  struct Case {
    std::string c::ComposeState::*field;
    const char* address;
  };
  const std::vector<Case> cases = {
      {&c::ComposeState::to, "grace@"},
      {&c::ComposeState::cc, "@example.com"},
      {&c::ComposeState::bcc, "ann(x)@example.com"},
      {&c::ComposeState::to, "Ann <ann@example.com>>"},
  };
  for (const auto& k : cases) {
    auto s = valid();
    s.*k.field = std::string("ok@example.com; ") + k.address;
    c::run_requests(app_, s, {.send = true}, std::nullopt);
    EXPECT_FALSE(s.closed) << k.address;
    ASSERT_TRUE(s.error) << k.address;
    EXPECT_NE(s.error->find("isn't a valid email address"), std::string::npos) << *s.error;
    s.error.reset();
    c::run_requests(app_, s, {.send_later = true}, std::nullopt);
    EXPECT_FALSE(s.when_popup) << k.address;
    EXPECT_TRUE(s.error) << k.address;
  }
  EXPECT_TRUE(app_.remind.held_sends.empty());
  EXPECT_TRUE(queued().empty());

  auto s = valid();
  s.cc = "grace@";
  c::run_requests(app_, s, {.send = true}, std::nullopt);
  EXPECT_EQ(s.error, "\"grace@\" isn't a valid email address");
  s.cc = "grace@example.org";
  c::run_requests(app_, s, {.send = true}, std::nullopt);
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(app_.remind.held_sends.size(), 1u);
}

// A held message the cache won't write would go only if the window stays up
// for the whole delay: nothing is held, and the window stays with its text.
TEST_F(ComposeSend, AHeldSendTheCacheRefusesKeepsTheWindowAndSaysWhy) {
  exec(
      "CREATE TRIGGER refuse_held BEFORE INSERT ON scheduled_sends"
      " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
  auto s = valid();
  c::run_requests(app_, s, {.send = true}, std::nullopt);
  EXPECT_FALSE(s.closed);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->rfind("Couldn't send the message: ", 0), 0u) << *s.error;
  EXPECT_NE(s.error->find("the disk is full"), std::string::npos) << *s.error;
  EXPECT_EQ(s.subject, "Plans");
  EXPECT_EQ(s.body, "Hello");
  EXPECT_TRUE(app_.remind.held_sends.empty());
  EXPECT_TRUE(toast_texts().empty());
  EXPECT_TRUE(queued().empty());

  // Sent once the cache takes it.
  exec("DROP TRIGGER refuse_held");
  c::run_requests(app_, s, {.send = true}, std::nullopt);
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(app_.remind.held_sends.size(), 1u);
  EXPECT_EQ(scheduled(), 1u);
}

TEST_F(ComposeSend, SendDoesNothingWhileATimeIsBeingChosen) {
  auto s = valid();
  // Send later and Send in the same frame: the pop-up opens, nothing goes.
  c::run_requests(app_, s, {.send = true, .send_later = true}, std::nullopt);
  ASSERT_TRUE(s.when_popup);
  c::run_requests(app_, s, {.send = true}, std::nullopt);
  EXPECT_FALSE(s.closed);
  EXPECT_TRUE(app_.remind.held_sends.empty());
  c::run_requests(app_, s, {.send = true}, c::WhenOutcome{Kind::Cancelled, 0});
  EXPECT_FALSE(s.when_popup);
  EXPECT_FALSE(s.closed);
  EXPECT_TRUE(app_.remind.held_sends.empty());
}

TEST_F(ComposeSend, FormEmptiedWhileThePopupIsOpenIsNotScheduled) {
  auto s = valid();
  c::run_requests(app_, s, {.send_later = true}, std::nullopt);
  ASSERT_TRUE(s.when_popup);
  s.to.clear();
  c::run_requests(app_, s, {}, c::WhenOutcome{Kind::Chosen, now_ + 3600});
  EXPECT_FALSE(s.when_popup);
  EXPECT_FALSE(s.closed);
  EXPECT_EQ(s.error, "Add at least one recipient.");
  EXPECT_EQ(scheduled(), 0u);
  s.to = "grace@example.com";
  c::run_requests(app_, s, {.send_later = true}, std::nullopt);
  c::run_requests(app_, s, {}, c::WhenOutcome{Kind::Chosen, now_ + 3600});
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(scheduled(), 1u);
}

TEST_F(ComposeSend, TrackIdOnlyWithMicrosoft365AndReadStatusesOn) {
  struct Case {
    const char* mode;
    const char* value;
    bool made;
  };
  for (const auto& k : {Case{"m365", "1", true}, Case{"demo", "1", false},
                        Case{"m365", "true", false}, Case{"m365", "0", false}}) {
    read_statuses(k.mode, k.value);
    auto s = valid();
    s.to.clear();
    c::run_requests(app_, s, {.send = true}, std::nullopt);
    EXPECT_EQ(s.track_id.empty(), !k.made) << k.mode << " " << k.value;
    // Kept through the failed check, and reused by the next attempt.
    const std::string first = s.track_id;
    s.to = "grace@example.com";
    c::run_requests(app_, s, {.send = true}, std::nullopt);
    EXPECT_EQ(s.track_id, first);
    if (k.made) {
      EXPECT_EQ(app_.remind.held_sends.back().outgoing.track_id, first);
    }
  }
  // No request, no id.
  read_statuses("m365", "1");
  auto s = valid();
  c::run_requests(app_, s, {}, std::nullopt);
  EXPECT_TRUE(s.track_id.empty());
}

TEST_F(ComposeSend, ClosedStatesLeaveTheList) {
  auto a = valid(), b = valid();
  b.id = 8;
  b.closed = true;
  app_.actions.compose_windows = {a, b};
  c::drop_closed_compose(app_);
  ASSERT_EQ(app_.actions.compose_windows.size(), 1u);
  EXPECT_EQ(app_.actions.compose_windows[0].id, 7u);
}

}  // namespace
}  // namespace ui::mod::testing

namespace ui::mod::testing {
namespace {

constexpr int kEnter = 257, kDown = 264;

TEST_F(ComposeFrame, ToTakesTheKeyboardAndCompletesFromTheAddressBook) {
  exec(
      "INSERT INTO addr_book(address, name, hits, last) VALUES "
      "('bob@example.com', 'Bob Stone', 5, 1), ('bonnie@example.com', 'Bonnie Lake', 3, 2), "
      "('carol@example.com', 'Carol Bo', 1, 3)");
  auto s = c::new_compose(me_, "");
  s.id = 3;
  for (int i = 0; i < 3; ++i) frame(s);
  frame(s, "bo");
  EXPECT_EQ(s.to, "bo");
  ASSERT_EQ(s.suggestions.size(), 3u);
  EXPECT_EQ(s.suggestions[0].address, "bob@example.com");
  EXPECT_EQ(s.suggest_query, "bo");
  // Down stops at the last; Enter accepts the highlighted one.
  for (int i = 0; i < 4; ++i) frame(s, "", kDown);
  EXPECT_EQ(s.suggest_index, 2u);
  frame(s, "", kEnter);
  EXPECT_EQ(s.to, "Carol Bo <carol@example.com>; ");
  EXPECT_TRUE(s.suggestions.empty());
  // The field keeps the keyboard: typing goes on in To.
  for (int i = 0; i < 3; ++i) frame(s);
  frame(s, "x<");
  EXPECT_EQ(s.to, "Carol Bo <carol@example.com>; x<");
  EXPECT_TRUE(s.suggestions.empty());
}

// Ctrl+Enter sends, but not while the "Draft with AI" pop-up is open: there
// it asks for the draft.
TEST_F(ComposeFrame, CtrlEnterInTheDraftPopUpDoesNotSend) {
  auto s = c::new_compose(me_, "grace@example.com");
  s.id = 4;
  s.subject = "Friday";
  s.body = "notes";
  frame(s);
  s.assist_draft.open = true;
  frame(s, "", kEnter, true);
  EXPECT_FALSE(s.closed);
  EXPECT_TRUE(app_.remind.held_sends.empty());
  s.assist_draft.open = false;
  frame(s, "", kEnter, true);
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(app_.remind.held_sends.size(), 1u);
}

class ComposeEditor : public ComposeFrame {
 protected:
  void SetUp() override {
    ComposeFrame::SetUp();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Z] = 'Z';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    s_ = c::new_compose(me_, "");
    s_.id = 4;
    for (int i = 0; i < 3; ++i) frame(s_);
    // The body takes the keyboard as it does when Write is chosen.
    s_.restore_selection = compose::Selection{0, 0};
    for (int i = 0; i < 3; ++i) frame(s_);
  }
  // Ctrl and a letter as both the toolkit and the pop-out host see it.
  void ctrl(int key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[key] = true;
    frame(s_, "", key, true);
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    for (int i = 0; i < 3; ++i) frame(s_);
  }
  std::string shown() const {
    const auto& [a, b] = s_.selection;
    return s_.body.substr(0, a) + "[" + s_.body.substr(a, b - a) + "]" + s_.body.substr(b);
  }
  compose::ComposeState s_;
};

// The toolkit's own undo list knows nothing of a command's rewrite: Undo
// takes back exactly the command, with the caret where it was, and Redo
// brings the command's text and selection back.
TEST_F(ComposeEditor, UndoTakesBackOneCommandAndRedoBringsItBack) {
  frame(s_, "Hello ");
  ASSERT_EQ(shown(), "Hello []");
  ctrl('B');
  EXPECT_EQ(shown(), "Hello **[bold text]**");
  ctrl('Z');
  EXPECT_EQ(shown(), "Hello []");
  frame(s_, "there");
  frame(s_);
  ctrl('I');
  ctrl('Z');
  EXPECT_EQ(shown(), "Hello there[]");
  ctrl('Y');
  EXPECT_EQ(shown(), "Hello there*[italic text]*");
  // The selection is the editor's again: typing replaces it.
  frame(s_, "you");
  frame(s_);
  EXPECT_EQ(shown(), "Hello there*you[]*");
}

// An emoji is one character past U+FFFF: the caret steps over it in one
// press, Backspace takes it whole, and Undo brings it back whole.
TEST_F(ComposeEditor, CaretBackspaceAndUndoTakeAnEmojiWhole) {
  ImGuiIO& io = ImGui::GetIO();
  constexpr int kLeft = 263, kRight = 262, kBackspace = 259;  // as GLFW numbers them
  io.KeyMap[ImGuiKey_LeftArrow] = kLeft;
  io.KeyMap[ImGuiKey_RightArrow] = kRight;
  io.KeyMap[ImGuiKey_Backspace] = kBackspace;
  auto press = [&](int key) {
    io.KeysDown[key] = true;
    frame(s_);
    io.KeysDown[key] = false;
    for (int i = 0; i < 3; ++i) frame(s_);
  };
  // The selection counts characters, so the emoji is one of them.
  const std::string wave = "\xf0\x9f\x91\x8b";  // U+1F44B
  using Caret = std::pair<size_t, size_t>;
  frame(s_, "a" + wave + "b");
  frame(s_);
  ASSERT_EQ(s_.body, "a" + wave + "b");
  EXPECT_EQ(s_.selection, Caret(3, 3));
  press(kLeft);
  EXPECT_EQ(s_.selection, Caret(2, 2));
  press(kLeft);
  EXPECT_EQ(s_.selection, Caret(1, 1));
  press(kRight);
  EXPECT_EQ(s_.selection, Caret(2, 2));
  press(kBackspace);
  EXPECT_EQ(s_.body, "ab");
  EXPECT_EQ(s_.selection, Caret(1, 1));
  ctrl('Z');
  EXPECT_EQ(s_.body, "a" + wave + "b");
}

// A window opened before any mailbox was known (the first start still
// reading them) sends from the default one once they are there; one whose
// cache changed under it asks instead.
TEST_F(ComposeFrame, AWindowOpenedBeforeTheMailboxesWereKnownTakesTheDefaultOne) {
  auto early = c::new_compose(0, "grace@example.com");
  early.id = 6;
  frame(early);
  EXPECT_EQ(early.from_mailbox, me_);
  auto moved = c::new_compose(0, "grace@example.com");
  moved.id = 7;
  moved.ask_for_mailbox = true;
  frame(moved);
  EXPECT_EQ(moved.from_mailbox, 0);
}

// Characters the atlas lacks, typed or pasted into the fields, are asked
// for as every drawn text's are, and asked for once.
TEST_F(ComposeFrame, FieldsAskTheAtlasForTheCharactersItLacks) {
  theme::FontAtlas fonts(theme::find_system_fonts());
  ASSERT_TRUE(fonts.build(ImGui::GetIO().Fonts));
  auto s = c::new_compose(me_, "");
  s.id = 5;
  s.subject = "\xe4\xbc\x9a\xe8\xad\xb0";                // 会議
  s.body = "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x91\x8b";  // 日本 and an emoji
  auto draw = [&] {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::Begin("form");
    compose::show_compose_frame(app_, fonts, s);
    ImGui::End();
    ImGui::Render();
  };
  draw();
  EXPECT_EQ(fonts.pending(), 5u);
  ASSERT_TRUE(fonts.rebuild(ImGui::GetIO().Fonts, std::chrono::steady_clock::now()));
  draw();
  EXPECT_EQ(fonts.pending(), 0u);
  EXPECT_NE(fonts.fonts().body->FindGlyphNoFallback(0x65E5), nullptr);   // 日
  EXPECT_NE(fonts.fonts().body->FindGlyphNoFallback(0x1F44B), nullptr);  // 👋
}

}  // namespace
}  // namespace ui::mod::testing
