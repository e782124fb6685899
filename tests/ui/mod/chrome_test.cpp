// The title a pop-out's bar shows: whole when it fits, else cut at a
// character boundary with "…" and never wider than its room.
#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/shell/shell.hpp"

namespace {

TEST(Chrome, TitleLayoutCutsWithAnEllipsis) {
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* font = atlas->AddFontDefault();
  atlas->Build();
  auto width = [font](const std::string& s) {
    return font->CalcTextSizeA(font->FontSize, 1e9f, 0, s.c_str()).x;
  };
  const std::string ellipsis = "\xe2\x80\xa6";
  const std::string japanese =
      "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c\xe4\xbc\x9a\xe8\xad\xb0";
  struct Case {
    std::string title;
    float room;
  };
  const Case cases[] = {
      {"Quarterly report", 400},
      {"A very long subject that never fits in the bar of a small window", 120},
      {japanese + japanese + japanese, 40},
      {"Re: x", 1},
  };
  for (const auto& c : cases) {
    const std::string shown = ui::shell::title_layout(font, c.title, c.room);
    if (width(c.title) <= c.room) {
      EXPECT_EQ(shown, c.title);
      continue;
    }
    ASSERT_GE(shown.size(), ellipsis.size()) << c.title;
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
    const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
    EXPECT_EQ(c.title.rfind(kept, 0), 0u) << shown;
    // Cut between characters: the kept part ends before a lead byte.
    EXPECT_NE(static_cast<unsigned char>(c.title[kept.size()]) & 0xC0, 0x80) << shown;
    if (!kept.empty()) {
      EXPECT_LE(width(shown), c.room) << shown;
    }
  }
  ImGui::DestroyContext();
}

}  // namespace
