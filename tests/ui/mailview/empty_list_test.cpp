// The empty message list drawn in a toolkit context without a window: while
// the first pass of the mailbox it shows is still running, it says it is
// loading rather than that the folder is empty.
#include <gtest/gtest.h>
#include <imgui.h>

#include "store/mailboxes.hpp"
#include "ui/mailview/mail_view.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/widgets.hpp"

namespace ui::mail {
namespace {

constexpr const char* kLoading = "Loading messages\xe2\x80\xa6";
constexpr const char* kEmpty = "We didn't find anything to show here.";

class EmptyList : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(600, 700);
    io.DeltaTime = 1.0f / 60;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    // Ada's own folder, which holds nothing; the window's list knows the
    // mailboxes and their folders.
    ASSERT_FALSE(app_.list.mailboxes.empty());
    ASSERT_TRUE(mod::find_folder(app_.list, "projects-a"));
    app_.list.messages.clear();
    app_.list.rows.clear();
    app_.list.list_source = model::ListSource{model::ListSource::Folder{"projects-a"}};
    app_.actions.list = &app_.list;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    Actions::TearDown();
  }

  std::vector<std::string> frame() {
    widgets::DrawLog log;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
    message_list(app_, 1);
    ImGui::End();
    ImGui::Render();
    return log.texts();
  }
  bool shows(const char* text) {
    const auto texts = frame();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  void busy(int64_t mailbox, bool on) {
    mod::handle_engine_event(app_, engine::EngineEvent::MailboxBusy{mailbox, on});
  }
};

TEST_F(EmptyList, SaysItIsLoadingUntilTheMailboxsFirstPassEnds) {
  busy(me_, true);
  EXPECT_TRUE(shows(kLoading));
  EXPECT_FALSE(shows(kEmpty));
  // The pass ends: the folder is empty indeed.
  ASSERT_TRUE(store::set_mailbox_sync_status(db(), me_, true, std::nullopt).ok());
  busy(me_, false);
  EXPECT_TRUE(shows(kEmpty));
  EXPECT_FALSE(shows(kLoading));
  // A later pass changes nothing shown.
  busy(me_, true);
  EXPECT_TRUE(shows(kEmpty));
}

TEST_F(EmptyList, AnotherMailboxsFirstPassDoesNotCount) {
  ASSERT_TRUE(store::set_mailbox_sync_status(db(), me_, true, std::nullopt).ok());
  mod::reload_mailboxes(app_);
  busy(help_, true);
  EXPECT_TRUE(shows(kEmpty));
  // All Inboxes draws from every mailbox, the Help Desk's too.
  app_.list.list_source = model::ListSource{model::ListSource::Unified{"inbox"}};
  EXPECT_TRUE(shows(kLoading));
  // A search that finds nothing says so even then.
  app_.list.saved_location = mod::SavedLocation{};
  app_.list.search_text = "nothing";
  EXPECT_FALSE(shows(kLoading));
}

}  // namespace
}  // namespace ui::mail
