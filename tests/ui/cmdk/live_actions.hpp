// The actions fixture with its list as the App's own live list, as in the
// window, where the executor and the palette read the selection.
#pragma once

#include "ui/mod/actions_fixture.hpp"

namespace ui::cmdk::testing {

class LiveActions : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    app_.list.messages = list_.messages;
    app_.list.rows = list_.rows;
    app_.actions.list = &app_.list;
  }
};

}  // namespace ui::cmdk::testing
