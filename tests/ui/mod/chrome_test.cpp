// The title a pop-out's bar shows: whole when it fits, else cut at a
// character boundary with "…" and never wider than its room.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <utility>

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

// The title bar's search box: hidden in a room of 220 or less, at most 640
// wide, centred on the bar unless that leaves its room.
TEST(Chrome, SearchSlotSpan) {
  struct Case {
    float left, right, bar;
    std::optional<std::pair<float, float>> span;
  };
  const Case cases[] = {
      {100, 300, 1440, std::nullopt},
      {100, 320, 1440, std::nullopt},
      {100, 321, 1440, std::make_pair(100.0f, 321.0f)},
      {400, 1300, 1600, std::make_pair(480.0f, 1120.0f)},
      {700, 1400, 1440, std::make_pair(700.0f, 1340.0f)},
      {100, 600, 1440, std::make_pair(100.0f, 600.0f)},
      {300, 1200, 1440, std::make_pair(400.0f, 1040.0f)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::shell::search_slot_span(c.left, c.right, c.bar), c.span)
        << c.left << " " << c.right << " " << c.bar;
}

}  // namespace
