#include "service/unit.hpp"

#include <cstdlib>
#include <filesystem>

#include "util/files.hpp"
#include "util/process.hpp"

namespace fs = std::filesystem;

namespace service {

namespace {

bool has_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// systemd's quoting: a double-quoted word with C escapes; "%" starts a
// specifier and "$" a variable, so both are doubled.
std::string systemd_quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// Desktop entry Exec quoting: a double-quoted argument escapes " ` $ \ with a
// backslash, and the value as a whole escapes each backslash once more.
std::string desktop_quote(const std::string& s) {
  std::string arg = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
    arg += c;
  }
  arg += '"';
  std::string out;
  for (char c : arg) {
    if (c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

util::Result<std::string> config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config";
  return util::Error("no home directory");
}

bool user_manager_answers() {
  auto r = util::run_process({"systemctl", "--user", "show-environment"}, 5000);
  return r.ok() && r->exit_code == 0;
}

}  // namespace

util::Result<std::string> unit_text(const std::string& exe, const std::string& data_dir) {
  if (has_line_break(exe) || has_line_break(data_dir))
    return util::Error("The program or data folder path holds a line break");
  return "[Unit]\n"
         "Description=Tamsivane background mail sync\n"
         "\n"
         "[Service]\n"
         "Type=simple\n"
         "Environment=" + systemd_quote("TAMSIVANE_DATA_DIR=" + data_dir) + "\n"
         "ExecStart=" + systemd_quote(exe) + " service run\n"
         "Restart=on-failure\n"
         "RestartSec=10\n"
         "\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

util::Result<std::string> autostart_text(const std::string& exe, const std::string& data_dir) {
  if (has_line_break(exe) || has_line_break(data_dir))
    return util::Error("The program or data folder path holds a line break");
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tamsivane background sync\n"
         "Exec=env " + desktop_quote("TAMSIVANE_DATA_DIR=" + data_dir) + " " + desktop_quote(exe) +
         " service run\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

util::Result<std::string> unit_path() {
  TV_ASSIGN(std::string base, config_home());
  return base + "/systemd/user/" + kUnitName;
}

util::Result<std::string> autostart_path() {
  TV_ASSIGN(std::string base, config_home());
  return base + "/autostart/" + kAutostartName;
}

util::Status install(const std::string& exe, const std::string& data_dir) {
  if (user_manager_answers()) {
    TV_ASSIGN(std::string path, unit_path());
    TV_ASSIGN(std::string text, unit_text(exe, data_dir));
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    TV_TRY(util::write_file_atomic(path, text).context("Couldn't write the service unit"));
    for (const auto& argv : {std::vector<std::string>{"systemctl", "--user", "daemon-reload"},
                             std::vector<std::string>{"systemctl", "--user", "enable", "--now", kUnitName}}) {
      TV_ASSIGN(auto r, util::run_process(argv, 30000));
      if (r.exit_code != 0) return util::Error("systemctl failed: " + r.output);
    }
    return {};
  }
  TV_ASSIGN(std::string path, autostart_path());
  TV_ASSIGN(std::string text, autostart_text(exe, data_dir));
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  TV_TRY(util::write_file_atomic(path, text).context("Couldn't write the autostart entry"));
  return util::spawn_detached({exe, "service", "run"});
}

util::Status uninstall() {
  TV_ASSIGN(std::string unit, unit_path());
  TV_ASSIGN(std::string entry, autostart_path());
  std::error_code ec;
  if (fs::exists(unit, ec)) {
    if (user_manager_answers()) {
      auto r = util::run_process({"systemctl", "--user", "disable", "--now", kUnitName}, 30000);
      if (!r.ok()) return std::move(r).error();
    }
    fs::remove(unit, ec);
    if (ec) return util::Error("Couldn't remove " + unit + ": " + ec.message());
    if (user_manager_answers()) (void)util::run_process({"systemctl", "--user", "daemon-reload"}, 30000);
  }
  if (fs::exists(entry, ec)) {
    fs::remove(entry, ec);
    if (ec) return util::Error("Couldn't remove " + entry + ": " + ec.message());
  }
  return {};
}

bool is_installed() {
  std::error_code ec;
  auto unit = unit_path();
  auto entry = autostart_path();
  return (unit.ok() && fs::exists(*unit, ec)) || (entry.ok() && fs::exists(*entry, ec));
}

}  // namespace service
