// The real window with a test's hand on its Calendar view, for the gui
// tests: a file "calendar-go" in the data folder ("2025-03-05 Month") moves
// the view to that date and mode, as the ribbon's buttons would. What the
// window drew goes into files of the data folder: "items.txt", the clickable
// calendar items of the last whole frame ("x0 y0 x1 y1 text", line breaks
// as "|"), and "state.txt" ("mode date selected hidden-count").
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ui/calendar/view.hpp"
#include "ui/host/window.hpp"
#include "ui/shell/shell.hpp"
#include "ui/support/window_report.hpp"
#include "ui/widgets/widgets.hpp"

namespace {

namespace fs = std::filesystem;

using ui::testing::write_if_changed;

void take_order(ui::mod::App& app) {
  const fs::path go = app.data_dir / "calendar-go";
  std::ifstream in(go);
  if (!in) return;
  int y = 0;
  unsigned m = 0, d = 0;
  char dash = 0;
  std::string mode;
  in >> y >> dash >> m >> dash >> d >> mode;
  in.close();
  fs::remove(go);
  auto& view = app.actions.calendar;
  view.date = date::year{y} / date::month{m} / date::day{d};
  using ui::calendar::CalMode;
  view.mode = mode == "Day"     ? CalMode::Day
              : mode == "Week"  ? CalMode::Week
              : mode == "Month" ? CalMode::Month
                                : CalMode::WorkWeek;
  view.dirty = true;
  if (app.host) app.host->request_repaint();
}

void report(ui::mod::App& app, const ui::widgets::DrawLog& log) {
  static std::string last_items, last_state;
  const auto buttons = [](const ui::widgets::DrawnItem& i) {
    return i.kind == ui::widgets::DrawnItem::Kind::Button;
  };
  write_if_changed(app.data_dir / "items.txt", ui::testing::item_lines(log, buttons), last_items);
  const auto& view = app.actions.calendar;
  std::ostringstream state;
  state << static_cast<int>(view.mode) << ' ' << view.date << ' '
        << (view.selected ? *view.selected : "-") << ' ' << view.hidden.size() << ' '
        << view.events.size() << '\n';
  write_if_changed(app.data_dir / "state.txt", state.str(), last_state);
}

}  // namespace

int main() {
  // Runs once per frame of the main window, between its frames: the log
  // made here holds everything the next frame draws.
  ui::shell::popout_sources.push_back([](ui::mod::App& app, std::vector<ui::shell::PopoutWindow>&) {
    static std::unique_ptr<ui::widgets::DrawLog> log;
    if (log) report(app, *log);
    log.reset();
    take_order(app);
    log = std::make_unique<ui::widgets::DrawLog>();
  });
  const auto started = std::chrono::steady_clock::now().time_since_epoch();
  return ui::host::run_window(
      {}, std::chrono::duration_cast<std::chrono::nanoseconds>(started).count());
}
