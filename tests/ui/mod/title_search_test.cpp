// The title bar's search box at the widths the window allows, drawn without
// a window and read back through the probe: it stays, between the ribbon's
// tabs and the right-hand buttons, however narrow the window.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/mod/app.hpp"
#include "ui/probe/probe.hpp"
#include "ui/shell/shell.hpp"
#include "ui/support/drawn_items.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/icons.hpp"

namespace {

using ui::testing::Control;

constexpr unsigned long kWindow = 11;

class TitleSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::testing::probe_folder();
    ASSERT_TRUE(ui::probe::enabled());
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    fonts_ = std::make_unique<ui::theme::FontAtlas>(ui::theme::find_system_fonts());
    ASSERT_TRUE(fonts_->build(io.Fonts));
    app_.host = &host_;
    kept_ = ui::shell::search_slot;
    ui::shell::search_slot = [this](ui::mod::App&, ImVec2 min, ImVec2 max) {
      ui::probe::note("search-box", "", min, max, false);
    };
  }
  void TearDown() override {
    ui::shell::search_slot = kept_;
    ui::probe::forget(ImGui::GetCurrentContext());
    fonts_.reset();
    ImGui::DestroyContext();
    ui::testing::remove_probe_folder();
  }

  std::vector<Control> frame(float width) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width, 560);
    io.DeltaTime = 0.1f;
    ImGui::NewFrame();
    ui::probe::begin_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("main", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ui::shell::title_bar(app_, *fonts_, ui::shell::WindowState{}, width);
    ImGui::End();
    ImGui::Render();
    ui::probe::end_frame(kWindow);
    return ui::testing::drawn_items(kWindow);
  }

  ui::testing::FakeHost host_;
  ui::mod::App app_;
  std::unique_ptr<ui::theme::FontAtlas> fonts_;
  std::function<void(ui::mod::App&, ImVec2, ImVec2)> kept_;
};

TEST_F(TitleSearch, KeepsTheBoxAtEveryWidthTheWindowAllows) {
  const std::string sign_in = std::string(ui::theme::icon::kSignIn) + "  Sign in";
  for (const float width : {900.0f, 1000.0f, 1200.0f, 1600.0f}) {
    const auto items = frame(width);
    std::optional<Control> box, view, pill;
    for (const auto& i : items) {
      if (i.label == "search-box") box = i;
      if (i.label == "View") view = i;
      if (i.label == sign_in) pill = i;
    }
    ASSERT_TRUE(box) << width;
    ASSERT_TRUE(view && pill) << width;
    // Room for the field beside the box's scope and key hint.
    EXPECT_GE(box->x1 - box->x0, 240) << width;
    EXPECT_GT(box->x0, view->x1) << width;
    // The Ctrl+K chip and the account lie to the right of it.
    EXPECT_LT(box->x1, pill->x0 - 60) << width;
  }
}

}  // namespace
