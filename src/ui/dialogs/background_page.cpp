/*
 * Draws the settings page for the background service and for AI agents, and does the work behind
 * its buttons. The drawing and the service meet in app.service_status: it is refreshed at the top
 * of the page when it has grown old, shown in the status row, and marked stale after an install or
 * removal so that the next frame asks again. Calls to the service go through the functions in
 * service_layer. The permission to send is read from the store in each frame and written when its
 * box changes.
 */
#include "ui/dialogs/background_page.hpp"

#include <fcntl.h>
#include <imgui.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "control/channel.hpp"
#include "service/unit.hpp"
#include "store/store.hpp"
#include "ui/dialogs/settings_page.hpp"
#include "ui/theme/icons.hpp"
#include "ui/widgets/widgets.hpp"
#include "util/json.hpp"
#include "util/process.hpp"

namespace ui::dialogs {

namespace {

namespace icon = theme::icon;

constexpr auto kProbeFresh = std::chrono::seconds(3);
// The stored choice is found under this key, so renaming it would make an existing "on" read as
// off.
constexpr const char* kAllowSend = "mcp_allow_send";

std::string with_icon(const char* glyph, std::string_view text) {
  return std::string(glyph) + "  " + std::string(text);
}

// Characters a double-quoted word still gives meaning to, and control
// characters, which a terminal may act on when pasted.
bool plain_in_double_quotes(const std::string& s) {
  // The bytes are taken as unsigned: as signed ones, those of a non-ASCII path could be negative,
  // fall below 0x20 and pass for control characters.
  for (unsigned char c : s)
    if (c == '"' || c == '$' || c == '`' || c == '\\' || c == '!' || c < 0x20 || c == 0x7f)
      return false;
  return true;
}

// Quotes a path for pasting into a shell. Double quotes are enough for /opt/my app/x, while a$b
// becomes 'a$b', since single quotes keep the dollar sign from being expanded.
std::string shell_word(const std::string& s) {
  if (plain_in_double_quotes(s)) return "\"" + s + "\"";
  std::string out = "'";
  // A single quote can't stand inside single quotes, so the word is closed, an escaped quote added
  // and the word opened again: it's$ becomes 'it'\''s$'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void heading(std::string_view text) {
  const theme::Fonts* f = settings_fonts();
  widgets::text(text, std::nullopt, f ? f->medium : nullptr, 15);
}

void service_status_row(const mod::ServiceStatus& status, const theme::Palette& p, mod::App& app) {
  // Running outranks installed, so a service that runs without being installed gets the green dot
  // and still offers Install.
  const theme::Color dot = status.running ? p.green : status.installed ? p.amber : p.text_faint;
  widgets::text("\xe2\x97\x8f", dot);
  ImGui::SameLine();
  widgets::text(service_state_text(status));
  ImGui::SameLine(0, 12);
  const bool clicked =
      status.installed
          ? widgets::button(with_icon(icon::kClose, "Remove"), {})
          : widgets::button(with_icon(icon::kDownload, "Install (start at login)"), {});
  if (clicked) install_or_remove_service(app);
}

void config_snippet_row(const std::string& text, const theme::Palette& p, mod::App& app) {
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 5));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(theme::straight(p.tint)));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(theme::straight(p.border)));
  const theme::Fonts* f = settings_fonts();
  // Without the settings fonts the text falls back to the current font, and the box takes its
  // height from that font's size.
  ImFont* mono = f ? f->mono : nullptr;
  const float line = mono ? 12 : ImGui::GetFontSize();
  // Leaves 48 for the copy button and stops at 640: with 600 available the box is 552 wide, with
  // 900 it is 640.
  const ImVec2 size(std::min(ImGui::GetContentRegionAvail().x - 48, 640.0f), line + 12);
  // The text serves as the child's id, so two snippets on the page must not read the same. The
  // PushID below does the same for the copy buttons.
  ImGui::BeginChild(text.c_str(), size, true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  widgets::text(text, std::nullopt, mono, mono ? 12 : 0);
  ImGui::EndChild();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  ImGui::SameLine();
  ImGui::PushID(text.c_str());
  if (widgets::icon_button(icon::kCopy, {}, "Copy", true)) {
    if (app.host) app.host->set_clipboard(text);
    mod::push_toast(app, "Copied");
  }
  ImGui::PopID();
}

}  // namespace

// Hands out a reference to one shared set of functions, so replacing a member changes what the
// page calls from then on.
ServiceLayer& service_layer() {
  static ServiceLayer layer{
      [](const std::string& data_dir) { return mcp::send_to_service(data_dir); },
      [] { return service::is_installed(); },
      [](const std::string& exe, const std::string& data_dir) {
        return service::install(exe, data_dir);
      },
      [] { return service::uninstall(); },
  };
  return layer;
}

bool service_probe_due(const mod::ServiceStatus& status,
                       std::chrono::steady_clock::time_point now) {
  // Due when there was no probe yet or the last is more than three seconds old: after one at 10.0
  // s, 13.0 s is still fresh and 13.1 s is not.
  return !status.probed_at || now - *status.probed_at > kProbeFresh;
}

void refresh_service_status(mod::App& app) {
  const auto now = app.host ? app.host->now() : std::chrono::steady_clock::now();
  auto& status = app.service_status;
  if (!service_probe_due(status, now)) return;
  const ServiceLayer& layer = service_layer();
  // The probes run inside the frame that draws the page, which is why they are spaced out. A
  // function that isn't set counts as "no".
  status.running = layer.running && layer.running(app.data_dir.string());
  status.installed = layer.installed && layer.installed();
  status.probed_at = now;
}

const char* service_state_text(const mod::ServiceStatus& status) {
  if (status.running) return "Running";
  if (status.installed) return "Installed, not running";
  return "Not installed";
}

void install_or_remove_service(mod::App& app) {
  const ServiceLayer& layer = service_layer();
  // Goes by the status last shown and asks nothing new, so the action matches the label of the
  // button that was clicked.
  if (app.service_status.installed) {
    util::Status done = layer.uninstall();
    if (!done.ok()) mod::push_error_toast(app, "Couldn't remove: " + done.error().full());
  } else {
    util::Status done = layer.install(util::self_executable(), app.data_dir.string());
    if (!done.ok()) mod::push_error_toast(app, "Couldn't install: " + done.error().full());
  }
  // Cleared after a failure as well, so the next frame shows what the service's state really is.
  app.service_status.probed_at.reset();
}

// Only a stored "1" allows sending; a missing setting or any other text means off.
bool allow_send_value(const std::optional<std::string>& stored) { return stored == "1"; }

std::string claude_code_entry(const std::string& program) {
  // The "--" ends the options of the add command, so the quoted program and its mcp argument are
  // taken as the command to run.
  return "claude mcp add tamsivane -- " + shell_word(program) + " mcp";
}

// Gives one member to paste into an existing object, not a whole JSON document. The writer adds
// the quotes around the path and escapes what is inside, so a"b comes out as "a\"b".
std::string json_entry(const std::string& program) {
  util::json::Writer w;
  w.str(program);
  return "\"tamsivane\": { \"command\": " + w.take() + ", \"args\": [\"mcp\"] }";
}

std::filesystem::path activity_log_path(const mod::App& app) {
  return app.data_dir / "mcp-audit.log";
}

util::Status create_log_if_absent(const std::filesystem::path& file) {
  // With O_EXCL the call creates the file or fails, so an existing log is not opened or cut short,
  // and a symbolic link under that name isn't followed. Mode 0600 keeps a new log to its owner.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A log that is already there is what the caller wants, so it counts as success.
    if (errno == EEXIST) return {};
    return util::Error("Couldn't create " + file.string() + ": " + std::strerror(errno) + ".");
  }
  ::close(fd);
  return {};
}

void open_activity_log(mod::App& app) {
  // The file is made first, so there is something to open even before an agent has done anything.
  const auto file = activity_log_path(app);
  (void)create_log_if_absent(file);
  if (app.host) (void)app.host->open_file(file);
}

void background_agents_page(mod::App& app) {
  const theme::Palette p = app.palette;
  // Comes before the status row, so the row and its button draw from the same reading.
  refresh_service_status(app);

  heading(with_icon(icon::kBell, "Background service"));
  // Wraps the text at the window's edge until the matching pop below; the snippets after it lie
  // outside.
  ImGui::PushTextWrapPos(0);
  settings_hint(p,
                "Keeps mail syncing and shows new-mail notifications when this window is closed. "
                "While the app is open it pauses and the app takes over, so nothing is fetched "
                "twice.");
  ImGui::Dummy(ImVec2(0, 4));
  service_status_row(app.service_status, p, app);
  if (app.config.mode != "m365")
    widgets::text(with_icon(icon::kInfo,
                            "In demo mode the service stays idle, so it won't notify you about "
                            "invented mail."),
                  p.text_faint);
  ImGui::Dummy(ImVec2(0, 14));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 6));

  heading(with_icon(icon::kSparkles, "AI agents (MCP)"));
  settings_hint(p,
                "AI assistants such as Claude can search and read your mail, calendar, contacts "
                "and tasks, triage messages, and draft replies through Tamsivane's MCP server. "
                "Every change they make is logged.");
  ImGui::Dummy(ImVec2(0, 6));
  std::optional<std::string> stored;
  if (app.store) stored = store::get_setting(*app.store, kAllowSend);
  bool allow = allow_send_value(stored);
  // The box changes allow in place, so the line below it tells the new choice in the same frame.
  // Without a store nothing is saved and the next frame reads off again.
  if (widgets::check_box("Let AI agents send mail and answer meetings without my review", allow) &&
      app.store)
    (void)store::set_setting(*app.store, kAllowSend, allow ? "1" : "0");
  if (allow)
    widgets::text("On: agents can send immediately.", p.amber);
  else
    widgets::text("Off (recommended): agents open drafts here for you to review and send.",
                  p.text_faint);
  ImGui::PopTextWrapPos();

  ImGui::Dummy(ImVec2(0, 8));
  // The entries name the running program by its own path, so they need writing anew in the agent's
  // settings if it is moved.
  const std::string program = util::self_executable();
  const std::pair<const char*, std::string> entries[] = {
      {"Claude Code", claude_code_entry(program)},
      {"Claude Desktop / other clients (JSON)", json_entry(program)},
  };
  const theme::Fonts* f = settings_fonts();
  for (const auto& [title, text] : entries) {
    widgets::text(title, p.text_muted, f ? f->small : nullptr);
    config_snippet_row(text, p, app);
  }
  ImGui::Dummy(ImVec2(0, 6));
  if (widgets::button(with_icon(icon::kFileText, "Open agent activity log"), {}))
    open_activity_log(app);
}

}  // namespace ui::dialogs
