#include "ui/compose_ui/team_folder.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "desktop/file_chooser.hpp"
#include "snippets/snippets.hpp"
#include "store/store.hpp"
#include "util/process.hpp"
#include "util/unicode.hpp"

namespace ui::mod {

struct FolderPick {
  // The fallback dialog's process and what it printed so far.
  util::Child child;
  std::string output;
  // A pick through the portal: its answer, set by the thread that waits.
  bool through_portal = false;
  std::mutex mutex;
  std::optional<desktop::FolderChoice> choice;
};

struct PortalProbe {
  // -1 while asking, else whether the portal answered.
  std::atomic<int> state{-1};
};

}  // namespace ui::mod

namespace ui::assist {

namespace {

constexpr std::chrono::seconds kTeamReadEvery{1};
constexpr std::chrono::milliseconds kAskAgainAfter{200};

// Asked again soon: the window may be idle while a dialog or the bus works.
void poll_later(mod::App& app) {
  if (app.host) app.host->request_repaint_after(kAskAgainAfter);
}

std::chrono::steady_clock::time_point now_of(const mod::App& app) {
  return app.host ? app.host->now() : std::chrono::steady_clock::now();
}

std::string stored_team_dir(const mod::App& app) {
  if (!app.store) return {};
  const auto value = store::get_setting(*app.store, std::string(snippets::kTeamDirKey));
  return value ? std::string(util::trim_white_space(*value)) : std::string();
}

}  // namespace

std::string team_snippet_label(const settings::Snippet& snippet) {
  return snippet.shortcut.empty() ? snippet.name : snippet.name + " (;" + snippet.shortcut + ")";
}

std::string team_summary_line(const std::vector<settings::Snippet>& team) {
  if (team.empty()) return "No snippet files found there yet.";
  std::string labels;
  for (const auto& s : team) {
    if (!labels.empty()) labels += ",  ";
    labels += team_snippet_label(s);
  }
  return std::to_string(team.size()) + " team snippet" + (team.size() == 1 ? "" : "s") + ": " +
         labels;
}

std::optional<std::string> team_summary(mod::App& app) {
  auto& page = app.snippets_page;
  const std::string folder = stored_team_dir(app);
  if (folder.empty()) {
    page.team_list.reset();
    return std::nullopt;
  }
  const auto now = now_of(app);
  if (!page.team_list || page.team_read_for != folder ||
      now - page.team_read_at >= kTeamReadEvery) {
    page.team_list = snippets::load_team_snippets(folder);
    page.team_read_for = folder;
    page.team_read_at = now;
  }
  return team_summary_line(*page.team_list);
}

void set_team_folder(mod::App& app, const std::string& text) {
  auto& page = app.snippets_page;
  page.team_dir_text = text;
  if (app.store)
    (void)store::set_setting(*app.store, std::string(snippets::kTeamDirKey),
                             std::string(util::trim_white_space(text)));
  page.team_list.reset();
}

const std::optional<std::vector<std::string>>& folder_picker_command(mod::App& app) {
  auto& found = app.snippets_page.picker_command;
  if (!found) {
    if (auto zenity = util::find_on_path("zenity"))
      found = std::vector<std::string>{zenity->string(), "--file-selection", "--directory",
                                       std::string("--title=") + kTeamFolderTitle};
    else if (auto kdialog = util::find_on_path("kdialog"))
      found = std::vector<std::string>{kdialog->string(), "--title", kTeamFolderTitle,
                                       "--getexistingdirectory"};
    else
      found = std::optional<std::vector<std::string>>{};
  }
  return *found;
}

std::optional<bool> portal_answers(mod::App& app) {
  auto& page = app.snippets_page;
  if (page.portal_answers) return page.portal_answers;
  if (!page.portal_probe) {
    auto probe = std::make_shared<mod::PortalProbe>();
    page.portal_probe = probe;
    std::thread([probe] { probe->state = desktop::file_chooser_answers() ? 1 : 0; }).detach();
  }
  const int state = page.portal_probe->state.load();
  if (state < 0) {
    poll_later(app);
    return std::nullopt;
  }
  page.portal_answers = state == 1;
  page.portal_probe.reset();
  return page.portal_answers;
}

std::optional<bool> folder_dialog_available(mod::App& app) {
  const auto portal = portal_answers(app);
  if (!portal) return std::nullopt;
  return *portal || folder_picker_command(app).has_value();
}

bool start_folder_pick(mod::App& app) {
  if (folder_pick_running(app)) return false;
  const auto portal = portal_answers(app);
  if (!portal) return false;
  if (*portal) {
    auto pick = std::make_shared<mod::FolderPick>();
    pick->through_portal = true;
    std::thread([pick] {
      auto choice = desktop::choose_folder(kTeamFolderTitle);
      std::lock_guard lock(pick->mutex);
      pick->choice = std::move(choice);
    }).detach();
    app.snippets_page.picking = std::move(pick);
    return true;
  }
  const auto& command = folder_picker_command(app);
  if (!command) return false;
  util::ChildSpec spec;
  spec.argv = *command;
  spec.env = util::current_environment();
  auto child = util::Child::start(spec);
  if (!child.ok()) return false;
  auto pick = std::make_shared<mod::FolderPick>();
  pick->child = std::move(child).value();
  app.snippets_page.picking = std::move(pick);
  return true;
}

bool folder_pick_running(const mod::App& app) { return app.snippets_page.picking != nullptr; }

std::optional<PickAnswer> take_folder_pick(mod::App& app) {
  auto& pick = app.snippets_page.picking;
  if (!pick) return std::nullopt;
  if (pick->through_portal) {
    std::optional<desktop::FolderChoice> choice;
    {
      std::lock_guard lock(pick->mutex);
      choice = std::move(pick->choice);
    }
    if (!choice) {
      poll_later(app);
      return std::nullopt;
    }
    PickAnswer answer;
    if (choice->outcome == desktop::FolderChoice::Outcome::Chosen)
      answer.folder = std::move(choice->folder);
    // The portal went away: asked again before the next pick.
    if (choice->outcome == desktop::FolderChoice::Outcome::Failed)
      app.snippets_page.portal_answers.reset();
    pick.reset();
    return answer;
  }
  const bool ended = util::read_available(pick->child.stdout_fd(), pick->output);
  const auto status = pick->child.try_wait();
  if (!status) {
    poll_later(app);
    return std::nullopt;
  }
  if (!ended) util::read_available(pick->child.stdout_fd(), pick->output);
  PickAnswer answer;
  std::string out = std::move(pick->output);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (*status == 0 && !out.empty()) answer.folder = std::move(out);
  pick.reset();
  return answer;
}

}  // namespace ui::assist
