/*
 * Sets up the window's pages and editors through install calls and one hook, then runs the window
 * under run_guarded with the arguments and start time it was given.
 */
#include "main/part.hpp"
#include "main/part_errors.hpp"
#include "main/part_trust.hpp"
#include "ui/autolabel_ui/page.hpp"
#include "ui/brand/sender_card.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/compose_ui/windows.hpp"
#include "ui/host/window.hpp"
#include "ui/rules_ui/windows.hpp"
#include "ui/sigs/page.hpp"

extern "C" __attribute__((visibility("default"))) int tamsivane_part_main(int argc, char** argv,
                                                                          int64_t started_ns) {
  const auto rest = tamsivane::part_arguments(argc, argv);
  // A nonzero result ends the part here, before any page is installed or a window runs; zero lets
  // the start go on.
  if (int refused = tamsivane::start_test_trust()) return refused;
  ui::compose::install_compose_windows();
  ui::rules_ui::install_rules_windows();
  ui::sigs::install_signatures_page();
  ui::brand::install_sender_card();
  // The card's Save opens the contact editor on the sender.
  ui::brand::edit_new_contact = ui::calendar::edit_contact;
  ui::autolabel_ui::install_auto_labels_page();
  return tamsivane::run_guarded([&] { return ui::host::run_window(rest, started_ns); });
}
