/*
 * Keeps the team folder's text, snippet list and dialog in app.snippets_page between frames, so
 * that each function does one short step and returns. folder_dialog_available asks the portal
 * first and looks for a fallback command only when the portal doesn't answer. start_folder_pick
 * then stores a running dialog, and take_folder_pick polls it until it closes. While an answer is
 * outstanding a repaint is requested, or an idle window might not ask again.
 */
#include "ui/compose_ui/team_folder.hpp"

#include <utility>

#include "desktop/file_dialog.hpp"
#include "snippets/snippets.hpp"
#include "store/store.hpp"
#include "util/unicode.hpp"

namespace ui::mod {

// `run` is never null in a stored pick: start_folder_pick stores one only after the dialog has
// started, and take_folder_pick relies on that.
struct FolderPick {
  std::unique_ptr<desktop::DialogRun> run;
};

struct PortalProbe {
  desktop::PortalCheck check;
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

// The host's clock comes first, so the reading interval follows the same time as the window.
std::chrono::steady_clock::time_point now_of(const mod::App& app) {
  return app.host ? app.host->now() : std::chrono::steady_clock::now();
}

desktop::ChooserRequest team_folder_request() {
  desktop::ChooserRequest request;
  request.title = kTeamFolderTitle;
  request.directory = true;
  return request;
}

// Empty stands for no store, no setting and a blank setting alike; team_summary treats them all as
// no folder.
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
  // One snippet gives "1 team snippet: Ann (;thanks)", two give "2 team snippets: Ann (;thanks),
  // Bob".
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
  // An empty result still counts as a list, so a folder without snippets isn't read on every frame
  // either. A list read at 10.0 s is used until 11.0 s.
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
  // The box gets its text back untrimmed; otherwise a space typed at the end of a path would
  // vanish before the next letter.
  page.team_dir_text = text;
  if (app.store)
    (void)store::set_setting(*app.store, std::string(snippets::kTeamDirKey),
                             std::string(util::trim_white_space(text)));
  page.team_list.reset();
}

const std::optional<std::vector<std::string>>& folder_picker_command(mod::App& app) {
  auto& found = app.snippets_page.picker_command;
  // The outer optional says whether the lookup was done, the inner one whether it found a command,
  // so a desktop without one isn't searched again.
  if (!found) found = desktop::fallback_command(team_folder_request());
  return *found;
}

std::optional<bool> portal_answers(mod::App& app) {
  auto& page = app.snippets_page;
  if (page.portal_answers) return page.portal_answers;
  // The probe lives across frames until it answers; then the answer is kept and the probe dropped.
  if (!page.portal_probe) page.portal_probe = std::make_shared<mod::PortalProbe>();
  const auto answer = page.portal_probe->check.answer();
  if (!answer) {
    poll_later(app);
    return std::nullopt;
  }
  page.portal_answers = answer;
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
  // No answer yet counts as unable to start, so the fallback isn't opened while the portal may
  // still turn out to work.
  const auto portal = portal_answers(app);
  if (!portal) return false;
  std::unique_ptr<desktop::DialogRun> run;
  if (*portal) {
    run = desktop::DialogRun::portal(team_folder_request());
  } else if (const auto& command = folder_picker_command(app)) {
    run = desktop::DialogRun::command(*command);
  }
  // A dialog that didn't start leaves `picking` empty, so the button stays usable.
  if (!run) return false;
  auto pick = std::make_shared<mod::FolderPick>();
  pick->run = std::move(run);
  app.snippets_page.picking = std::move(pick);
  return true;
}

bool folder_pick_running(const mod::App& app) { return app.snippets_page.picking != nullptr; }

std::optional<PickAnswer> take_folder_pick(mod::App& app) {
  // A reference to the page's own pointer, so the reset below is what ends the running state.
  auto& pick = app.snippets_page.picking;
  if (!pick) return std::nullopt;
  auto choice = pick->run->take();
  if (!choice) {
    poll_later(app);
    return std::nullopt;
  }
  PickAnswer answer;
  // A cancel and a failure both leave `folder` empty.
  if (choice->outcome == desktop::Choice::Outcome::Chosen) answer.folder = choice->paths.front();
  // The portal went away: asked again before the next pick.
  if (choice->outcome == desktop::Choice::Outcome::Failed) app.snippets_page.portal_answers.reset();
  pick.reset();
  return answer;
}

}  // namespace ui::assist
