// The event editor's window drawn frame by frame over the actions' scratch
// cache, with the events its saves queued.
#pragma once

#include <gtest/gtest.h>

#include "ui/calendar/view.hpp"
#include "ui/calendar_view/editors.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::calendar::testing {

class EditorFrames : public mod::testing::Actions {
 protected:
  CalendarView& view() { return app_.actions.calendar; }
  void frame() { window_.frame(body_); }
  std::vector<model::CalEvent> queued_events() {
    std::vector<model::CalEvent> out;
    for (const auto& p : queued())
      if (auto* e = std::get_if<model::Op::CreateEvent>(&p.op.value)) out.push_back(*e);
    return out;
  }

  ui::testing::TestWindow window_;
  std::function<void()> body_ = [this] { show_event_editor(app_); };
};

}  // namespace ui::calendar::testing
