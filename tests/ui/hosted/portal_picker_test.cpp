// The team folder's "Choose…" through the desktop portal, against a stand-in
// portal on a session bus of the test's own: the question asked, a chosen
// folder stored, a cancel, and no portal on the bus.
#include <gtest/gtest.h>

#include "desktop/file_chooser.hpp"
#include "private_bus.hpp"
#include "snippets/snippets.hpp"
#include "ui/compose_ui/snippets_page.hpp"
#include "ui/compose_ui/team_folder.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::assist {
namespace {

TEST(FileUri, LocalPaths) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///srv/team", "/srv/team"},       {"file://localhost/srv/team", "/srv/team"},
      {"FILE:///srv/a%20b%2Fc", "/srv/a b/c"}, {"file:///srv/%C3%A9quipe", "/srv/\xc3\xa9quipe"},
      {"file://server/share", std::nullopt},   {"https://example.com/x", std::nullopt},
      {"file:///srv/bad%2", std::nullopt},     {"file:///srv/bad%zz", std::nullopt},
      {"file:///srv/%00x", std::nullopt},      {"file://", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::path_of_file_uri(c.uri), c.path) << c.uri;
}

class PortalPick : public mod::testing::Actions {
 protected:
  // One bus for the whole run, ended at exit: libdbus reads the bus's
  // address once a process, so a bus started again for a repeat of the
  // suite would go unseen.
  static desktop::testing::PrivateBus& bus() {
    static desktop::testing::PrivateBus shared;
    return shared;
  }
  static void SetUpTestSuite() { (void)bus(); }
  void SetUp() override {
    Actions::SetUp();
    ASSERT_TRUE(bus().up()) << "dbus-daemon didn't start";
  }
  std::optional<std::string> team_setting() {
    return store::get_setting(db(), snippets::kTeamDirKey);
  }
  void page() {
    window_.frame([&] { snippets_page(app_); });
  }
  // Draws until `done`, a frame at a time, as the window would.
  template <class Done>
  bool settle(Done done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      page();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  testing::TestWindow window_;
};

TEST_F(PortalPick, TheChosenFolderIsAppliedOnALaterFrame) {
  desktop::testing::FakePortal portal;
  ASSERT_TRUE(portal.start());
  // The fallback must not be what answers.
  app_.snippets_page.picker_command = std::optional<std::vector<std::string>>{};
  page();
  ASSERT_TRUE(settle([&] { return app_.snippets_page.portal_answers.has_value(); }));
  EXPECT_EQ(app_.snippets_page.portal_answers, true);

  struct Case {
    const char* what;
    unsigned code;
    std::string uri;
    std::string typed_before;
    std::optional<std::string> box, stored;
  };
  const Case cases[] = {
      {"chosen, stored trimmed", 0, "file:///srv/team%20snippets%20", "", "/srv/team snippets ",
       "/srv/team snippets"},
      {"cancelled", 1, "", "/srv/old", "/srv/old", "as stored"},
      {"the folder already typed", 0, "file:///srv/same", "/srv/same", "/srv/same", "/srv/same"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    portal.answer(c.code, c.uri);
    ASSERT_TRUE(store::set_setting(db(), snippets::kTeamDirKey, "as stored").ok());
    app_.snippets_page.team_dir_text = c.typed_before;
    app_.snippets_page.team_list = std::vector<settings::Snippet>{settings::Snippet{}};
    window_.click("Choose\xe2\x80\xa6", [&] { snippets_page(app_); });
    ASSERT_TRUE(folder_pick_running(app_));
    ASSERT_TRUE(settle([&] { return !folder_pick_running(app_); }));
    EXPECT_EQ(app_.snippets_page.team_dir_text, c.box);
    EXPECT_EQ(team_setting(), c.stored);
    if (c.code == 0) {
      // The stand-in entry is gone: the folder (absent here) was read again.
      const auto& list = app_.snippets_page.team_list;
      EXPECT_TRUE(!list || list->empty()) << "the cached list is dropped";
    }
    const auto asked = portal.last_asked();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, "Team snippets folder");
    EXPECT_TRUE(asked->directory);
  }
}

TEST_F(PortalPick, WithoutAPortalTheFallbackOrNothing) {
  page();
  ASSERT_TRUE(settle([&] { return app_.snippets_page.portal_answers.has_value(); }));
  EXPECT_EQ(app_.snippets_page.portal_answers, false) << "nobody owns the portal's name";

  app_.snippets_page.picker_command = std::optional<std::vector<std::string>>{};
  page();
  const auto* choose = window_.find("Choose\xe2\x80\xa6");
  ASSERT_NE(choose, nullptr);
  EXPECT_TRUE(choose->disabled);
  EXPECT_EQ(choose->hover, "No folder dialog on this desktop: type the folder's path in the box.");

  app_.snippets_page.picker_command =
      std::vector<std::string>{"/bin/sh", "-c", "printf '/srv/picked\\n'"};
  page();
  ASSERT_TRUE(start_folder_pick(app_));
  ASSERT_TRUE(settle([&] { return !folder_pick_running(app_); }));
  EXPECT_EQ(team_setting(), "/srv/picked");
}

}  // namespace
}  // namespace ui::assist
