// The Snippets page's columns in a plain test window: a typed shortcut is
// stored as the composer matches it, and new and deleted snippets keep the
// selection on a snippet that exists.
#include <gtest/gtest.h>

#include "ui/compose_ui/snippets_page.hpp"
#include "ui/theme/palette.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::assist {
namespace {

TEST(SnippetsPage, TypedShortcutIsStoredNormalised) {
  std::vector<settings::Snippet> list(1);
  list[0].name = "Thanks";
  size_t selected = 0;
  bool changed = false;
  const auto& p = theme::light_palette();
  const SnippetPage page{list, selected, changed, p.text_muted, p.red};
  auto body = [&] { snippets_editor(page); };
  testing::TestWindow window;
  // The grid sizes its columns in its first frame.
  window.frame(body);
  window.frame(body);
  const widgets::DrawnItem* semicolon = window.find(";");
  ASSERT_NE(semicolon, nullptr);
  // The field stands just right of its ";".
  widgets::DrawnItem field = *semicolon;
  field.min.x = field.max.x + 10;
  field.max.x = field.min.x + 20;
  window.click_at(field, body);
  ImGui::GetIO().AddInputCharactersUTF8("; Thanks!");
  window.frame(body);
  window.frame(body);
  EXPECT_EQ(list[0].shortcut, "thanks");
  EXPECT_TRUE(changed);
  changed = false;
  window.frame(body);
  EXPECT_FALSE(changed) << "drawing alone changed the list";
}

TEST(SnippetsPage, NewAndDeletedSnippets) {
  std::vector<settings::Snippet> list(2);
  size_t selected = 0;
  add_snippet(list, selected, 1700000000);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].name, "Snippet 3");
  EXPECT_EQ(list[2].id, "s1700000000-3");
  EXPECT_EQ(selected, 2u);

  struct Case {
    size_t count, selected, after;
  };
  const Case cases[] = {{3, 0, 0}, {3, 2, 1}, {1, 0, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    std::vector<settings::Snippet> l(c.count);
    size_t s = c.selected;
    delete_snippet(l, s);
    EXPECT_EQ(l.size(), c.count ? c.count - 1 : 0);
    EXPECT_EQ(s, c.after) << c.count << "/" << c.selected;
  }
}

TEST(SnippetsPage, EmptyListShowsTheInvitation) {
  std::vector<settings::Snippet> list;
  size_t selected = 0;
  bool changed = false;
  const auto& p = theme::light_palette();
  const SnippetPage page{list, selected, changed, p.text_muted, p.red};
  testing::TestWindow window;
  window.frame([&] { snippets_editor(page); });
  EXPECT_NE(window.find("No snippets yet. Create one to get started."), nullptr);
}

}  // namespace
}  // namespace ui::assist
