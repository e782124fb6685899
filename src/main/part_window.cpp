#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "main/part_trust.hpp"
#include "ui/autolabel_ui/page.hpp"
#include "ui/compose_ui/windows.hpp"
#include "ui/host/window.hpp"
#include "ui/rules_ui/windows.hpp"
#include "ui/sigs/page.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(
    const std::vector<std::string>& rest, int64_t started_ns) {
  if (int refused = tamsivane::start_test_trust()) return refused;
  ui::compose::install_compose_windows();
  ui::rules_ui::install_rules_windows();
  ui::sigs::install_signatures_page();
  ui::autolabel_ui::install_auto_labels_page();
  return tamsivane::run_guarded([&] { return ui::host::run_window(rest, started_ns); });
}
