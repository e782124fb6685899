/*
 * Runs a file dialog without holding up the window, either through the portal on a detached thread
 * or as a child process. PortalCheck says whether the portal can be used; DialogRun::portal or
 * DialogRun::command then starts a dialog, and take is polled until it yields a Choice. Threads
 * share only small reference-counted cells with these objects, so either side may end first.
 */
#include "desktop/file_dialog.hpp"

#include <thread>
#include <utility>

namespace desktop {

std::optional<std::vector<std::string>> fallback_command(const ChooserRequest& request) {
  // Paths are printed one a line: a file name may hold the tools' own
  // separator ("|" for zenity) but hardly ever a line feed.
  if (auto zenity = util::find_on_path("zenity")) {
    std::vector<std::string> argv{zenity->string(), "--file-selection", "--title=" + request.title};
    // A folder request outranks multiple in both tools' commands: with both set, one folder is
    // asked for.
    if (request.directory) argv.push_back("--directory");
    if (request.multiple && !request.directory) {
      argv.push_back("--multiple");
      argv.push_back("--separator=\n");
    }
    return argv;
  }
  if (auto kdialog = util::find_on_path("kdialog")) {
    std::vector<std::string> argv{kdialog->string(), "--title", request.title};
    if (request.directory) {
      argv.push_back("--getexistingdirectory");
    } else {
      argv.push_back("--getopenfilename");
      if (request.multiple) {
        argv.push_back("--multiple");
        argv.push_back("--separate-output");
      }
    }
    return argv;
  }
  return std::nullopt;
}

// Starts as Cancelled, not as Choice's default Failed. "/a\n/b\n" yields "/a" from offset 0 and
// "/b" from offset 3; a last line without a line feed counts too.
Choice read_command_answer(int status, const std::string& printed) {
  Choice choice;
  choice.outcome = Choice::Outcome::Cancelled;
  if (status != 0) return choice;
  size_t start = 0;
  while (start < printed.size()) {
    size_t end = printed.find('\n', start);
    if (end == std::string::npos) end = printed.size();
    std::string line = printed.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) choice.paths.push_back(std::move(line));
    start = end + 1;
  }
  if (!choice.paths.empty()) choice.outcome = Choice::Outcome::Chosen;
  return choice;
}

// The first call starts the thread and later ones poll its cell; once it leaves -1 the result is
// kept in known_ and the cell dropped.
std::optional<bool> PortalCheck::answer() {
  if (known_) return known_;
  if (!asking_) {
    auto asking = std::make_shared<std::atomic<int>>(-1);
    asking_ = asking;
    std::thread([asking] { *asking = file_chooser_answers() ? 1 : 0; }).detach();
  }
  const int state = asking_->load();
  if (state < 0) return std::nullopt;
  known_ = state == 1;
  asking_.reset();
  return known_;
}

// A thread still asking keeps its own hold on the old cell, so its late answer can't pass for that
// of the next question.
void PortalCheck::forget() {
  known_.reset();
  asking_.reset();
}

std::unique_ptr<DialogRun> DialogRun::portal(const ChooserRequest& request) {
  auto run = std::unique_ptr<DialogRun>(new DialogRun);
  auto answer = std::make_shared<PortalAnswer>();
  run->portal_ = answer;
  // The thread holds the answer's cell, not the run: a window closed while
  // its dialog is open leaves the thread to finish on its own.
  std::thread([answer, request] {
    // Waits for the user before taking the lock, so take is not held up while the dialog is open.
    Choice choice = choose(request);
    std::lock_guard lock(answer->mutex);
    answer->choice = std::move(choice);
  }).detach();
  return run;
}

std::unique_ptr<DialogRun> DialogRun::command(const std::vector<std::string>& argv) {
  util::ChildSpec spec;
  spec.argv = argv;
  spec.env = util::current_environment();
  auto child = util::Child::start(spec);
  if (!child.ok()) return nullptr;
  auto run = std::unique_ptr<DialogRun>(new DialogRun);
  run->child_ = std::make_unique<util::Child>(std::move(child).value());
  return run;
}

std::optional<Choice> DialogRun::take() {
  if (portal_) {
    std::lock_guard lock(portal_->mutex);
    if (!portal_->choice) return std::nullopt;
    Choice choice = std::move(*portal_->choice);
    portal_.reset();
    return choice;
  }
  if (!child_) return std::nullopt;
  // Output is gathered at each poll, since a child that fills its pipe would stall before it could
  // exit.
  const bool ended = util::read_available(child_->stdout_fd(), printed_);
  const auto status = child_->try_wait();
  if (!status) return std::nullopt;
  // The child may have printed its last lines between the read above and its exit, so they are
  // fetched before parsing.
  if (!ended) util::read_available(child_->stdout_fd(), printed_);
  Choice choice = read_command_answer(*status, printed_);
  child_.reset();
  printed_.clear();
  return choice;
}

}  // namespace desktop
