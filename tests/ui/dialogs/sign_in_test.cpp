// The Microsoft 365 sign-in window in a plain test window: what each form
// shows, what its buttons do, and what the host sends the sync worker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/dialogs/modal.hpp"
#include "ui/dialogs/sign_in_window.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::dialogs {
namespace {

using mod::SignInProgress;
namespace icon = theme::icon;

// shown() and click() are given the whole text of a control, so a button drawn with an icon has to
// be named with its glyph and the two spaces before the label.
std::string with_icon(const char* glyph, const std::string& label) {
  return std::string(glyph) + "  " + label;
}

const SignInProgress kBrowser{SignInProgress::Browser{"https://login.example/authorize?x=1"}};
const SignInProgress kCode{SignInProgress::Code{"ABCD-1234", "https://microsoft.com/devicelogin"}};
const SignInProgress kApproval{
    SignInProgress::AdminApproval{"https://login.example/adminconsent?client_id=c",
                                  "AADSTS65001: The user or administrator "
                                  "has not consented."}};

// Each test puts a form into app_.actions.sign_in_progress, draws or clicks, and then reads the
// outcome from app_, the host's records and the worker's queue. Nothing answers the commands, so
// the progress changes only where the test or the window code sets it.
class SignInWindow : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    app_.config.mode = "m365";
  }
  void draw() { show_dialogs(app_); }
  void frame() {
    window_.frame([this] { draw(); });
  }
  // The window fits itself to a new form over a frame or two first.
  bool click(const std::string& text) {
    frame();
    frame();
    return window_.click(text, [this] { draw(); });
  }
  // Matches a whole text, not a part of one, and draws nothing itself: call frame() after changing
  // the state, or the texts are those of the form before.
  bool shown(const std::string& text) {
    const auto t = window_.texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // What the window sent the sync worker, in order: "cancel", or "sign in"
  // with "code" or "browser".
  std::vector<std::string> sent() {
    // Reading empties the queue, so a second call reports only the commands sent since the first.
    std::vector<std::string> out;
    for (auto c = sync_rx_.try_recv(); c.has_value(); c = sync_rx_.try_recv()) {
      if (std::holds_alternative<engine::SyncCommand::CancelSignIn>(c.value->value))
        out.push_back("cancel");
      else if (auto* s = std::get_if<engine::SyncCommand::SignIn>(&c.value->value))
        out.push_back(std::string("sign in ") + (s->device_code ? "code" : "browser") +
                      (s->consent ? " consent" : ""));
      else
        out.push_back("other");
    }
    return out;
  }
  ui::testing::TestWindow window_;
};

TEST_F(SignInWindow, EachFormShowsItsStepsAndButtons) {
  struct Case {
    SignInProgress progress;
    std::vector<std::string> texts;
    std::vector<std::string> absent;
  };
  // The forms follow one another in the same window, so the absent texts also catch parts of an
  // earlier form that stay behind. A default SignInProgress is the opening form, before there is a
  // link or a code.
  const Case cases[] = {
      {SignInProgress{},
       {"Opening Microsoft sign-in\xe2\x80\xa6"},
       {"Cancel", "Finish signing in in your browser"}},
      {kBrowser,
       {"Finish signing in in your browser",
        "Pick your work or school account and approve Tamsivane's access. This window updates on "
        "its own when you're done.",
        "Waiting for the browser\xe2\x80\xa6", with_icon(icon::kExternalLink, "Open browser again"),
        with_icon(icon::kKeyboard, "Use a code instead"), "Cancel"},
       {"ABCD-1234"}},
      {kCode,
       {"Your browser has opened. Enter this code (already copied to your clipboard):", "ABCD-1234",
        "Open sign-in page", "Copy code", "Cancel",
        "Waiting for you to finish signing in\xe2\x80\xa6"},
       {with_icon(icon::kKeyboard, "Use a code instead")}},
      {kApproval,
       {with_icon(icon::kShieldAlert, "Your organization needs to approve Tamsivane"),
        "Your IT administrator has restricted which apps people can sign in to. Send them this "
        "link; after they approve Tamsivane once, everyone in your organization can sign in.",
        "https://login.example/adminconsent?client_id=c",
        with_icon(icon::kCopy, "Copy approval link"),
        with_icon(icon::kExternalLink, "I'm an admin: approve now"),
        with_icon(icon::kRefresh, "Try again")},
       // The details stay folded until asked for.
       {"Cancel", "AADSTS65001: The user or administrator has not consented."}},
  };
  for (const auto& c : cases) {
    app_.actions.sign_in_progress = c.progress;
    frame();
    for (const auto& t : c.texts) EXPECT_TRUE(shown(t)) << t;
    for (const auto& t : c.absent) EXPECT_FALSE(shown(t)) << t;
  }
  // An empty optional means no sign-in at all, unlike SignInProgress{}, which still shows the
  // opening form.
  app_.actions.sign_in_progress.reset();
  frame();
  EXPECT_FALSE(shown("Opening Microsoft sign-in\xe2\x80\xa6"));
}

TEST_F(SignInWindow, LinksAndCodesOpenAndCopyWithoutEndingTheSignIn) {
  struct Case {
    SignInProgress progress;
    std::string button;
    std::vector<std::string> opened, copied, toasts;
  };
  // Copying the code raises no toast, while copying the approval link does; the empty lists are
  // checked as strictly as the filled ones.
  const Case cases[] = {
      {kBrowser,
       with_icon(icon::kExternalLink, "Open browser again"),
       {"https://login.example/authorize?x=1"},
       {},
       {}},
      {kCode, "Open sign-in page", {"https://microsoft.com/devicelogin"}, {}, {}},
      {kCode, "Copy code", {}, {"ABCD-1234"}, {}},
      {kApproval,
       with_icon(icon::kCopy, "Copy approval link"),
       {},
       {"https://login.example/adminconsent?client_id=c"},
       {"Approval link copied"}},
      {kApproval,
       with_icon(icon::kExternalLink, "I'm an admin: approve now"),
       {"https://login.example/adminconsent?client_id=c"},
       {},
       {}},
  };
  for (const auto& c : cases) {
    // The host's records and the toasts pile up over the cases; without clearing, the second case
    // would still see the first one's link.
    host_.opened.clear();
    host_.clipboard_writes.clear();
    app_.toasts.clear();
    app_.actions.sign_in_progress = c.progress;
    ASSERT_TRUE(click(c.button)) << c.button;
    EXPECT_EQ(host_.opened, c.opened) << c.button;
    EXPECT_EQ(host_.clipboard_writes, c.copied) << c.button;
    EXPECT_EQ(toast_texts(), c.toasts) << c.button;
    // The form has to stay as it was, and no command may reach the worker, or a click on a link
    // would disturb the sign-in that is waiting.
    EXPECT_EQ(app_.actions.sign_in_progress, c.progress) << c.button;
    EXPECT_TRUE(sent().empty()) << c.button;
  }
}

TEST_F(SignInWindow, RequestsReachTheWorkerInOrder) {
  struct Case {
    SignInProgress progress;
    std::string button;  // empty: the window's close button
    std::vector<std::string> sent;
    // What is left on screen: nullopt for a closed window, SignInProgress{} for a new attempt back
    // on the opening form.
    std::optional<SignInProgress> after;
  };
  // Leaving the browser form for a code takes two commands, the cancel first. "Try again" on the
  // approval form sends a sign-in alone, with no cancel before it.
  const Case cases[] = {
      {kBrowser, "Cancel", {"cancel"}, std::nullopt},
      {kCode, "Cancel", {"cancel"}, std::nullopt},
      {kBrowser, "", {"cancel"}, std::nullopt},
      {SignInProgress{}, "", {"cancel"}, std::nullopt},
      {kApproval, "", {"cancel"}, std::nullopt},
      // The browser sign-in stops listening before the code one starts.
      {kBrowser,
       with_icon(icon::kKeyboard, "Use a code instead"),
       {"cancel", "sign in code"},
       SignInProgress{}},
      {kApproval, with_icon(icon::kRefresh, "Try again"), {"sign in browser"}, SignInProgress{}},
  };
  for (const auto& c : cases) {
    app_.actions.sign_in_progress = c.progress;
    app_.actions.sign_in_error = "earlier";
    if (c.button.empty()) {
      // Closing isn't clicked here: the host's function gets no button requests and is told that
      // the window was closed.
      apply_sign_in_requests(app_, {}, true);
    } else {
      ASSERT_TRUE(click(c.button)) << c.button;
    }
    EXPECT_EQ(sent(), c.sent) << c.button;
    EXPECT_EQ(app_.actions.sign_in_progress, c.after) << c.button;
  }
}

TEST_F(SignInWindow, TryAgainAfterACodeSignInUsesTheBrowser) {
  mod::start_sign_in(app_, true);
  // This check also drains the queue, so the last one sees only what "Try again" sent. The code
  // sign-in started with true must not carry over into it.
  EXPECT_EQ(sent(), (std::vector<std::string>{"sign in code"}));
  app_.actions.sign_in_progress = kApproval;
  ASSERT_TRUE(click(with_icon(icon::kRefresh, "Try again")));
  EXPECT_EQ(sent(), (std::vector<std::string>{"sign in browser"}));
}

// The button and the close flag can both be set in the same frame, and the worker must still get a
// single cancel.
TEST_F(SignInWindow, CancelAndCloseInOneFrameCancelOnce) {
  app_.actions.sign_in_progress = kBrowser;
  SignInRequests r;
  r.cancel = true;
  apply_sign_in_requests(app_, r, true);
  EXPECT_EQ(sent(), (std::vector<std::string>{"cancel"}));
  // A cancel with no sign-in running only clears what is shown.
  apply_sign_in_requests(app_, r, false);
  // The queue was emptied by the check above, so this cancel is a new one: the second call passes
  // it on although the progress was already cleared.
  EXPECT_EQ(sent(), (std::vector<std::string>{"cancel"}));
  EXPECT_FALSE(app_.actions.sign_in_progress);
}

// modal_open() follows the progress value alone; no frame is drawn between setting it and asking.
TEST_F(SignInWindow, BlocksTheMailKeysWhileShown) {
  EXPECT_FALSE(modal_open(app_));
  app_.actions.sign_in_progress = kCode;
  EXPECT_TRUE(modal_open(app_));
}

// A browser report may arrive after the job moved on; it never replaces a
// code or an approval view.
TEST_F(SignInWindow, ALateBrowserReportKeepsACodeOrApprovalView) {
  // Each pair is the state before and after the same late report. With no sign-in shown, or on the
  // opening form, the report's link is taken; a browser form that already has a link keeps its
  // own.
  const std::pair<std::optional<SignInProgress>, SignInProgress> cases[] = {
      {std::nullopt, SignInProgress{SignInProgress::Browser{"https://late.example/"}}},
      {SignInProgress{}, SignInProgress{SignInProgress::Browser{"https://late.example/"}}},
      {kBrowser, kBrowser},
      {kCode, kCode},
      {kApproval, kApproval},
  };
  for (const auto& [before, after] : cases) {
    app_.actions.sign_in_progress = before;
    mod::handle_engine_event(app_,
                             engine::EngineEvent::SignInBrowserOpened{"https://late.example/"});
    EXPECT_EQ(app_.actions.sign_in_progress, after);
  }
}

}  // namespace
}  // namespace ui::dialogs
