#include "ui/theme/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "ui/shell/shell.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/theme.hpp"

namespace {

using namespace std::chrono_literals;

// A toolkit context without a window: enough to build fonts and run frames.
struct Headless {
  Headless() {
    ImGui::CreateContext();
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::GetIO().IniFilename = nullptr;
  }
  ~Headless() { ImGui::DestroyContext(); }
  void frame() {
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&px, &w, &h);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
  }
  void end() { ImGui::Render(); }
};

bool has(ImFont* f, unsigned c) {
  return f->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

TEST(Fonts, CodeHasAMonospaceFaceWithTheIcons) {
  Headless h;
  const auto set = ui::theme::find_system_fonts();
  ASSERT_FALSE(set.mono.path.empty()) << "the test machine has a monospace font";
  ui::theme::FontAtlas atlas(set);
  ASSERT_TRUE(atlas.build(ImGui::GetIO().Fonts));
  ImFont* mono = atlas.fonts().mono;
  ASSERT_NE(mono, nullptr);
  EXPECT_FLOAT_EQ(mono->FindGlyph('i')->AdvanceX, mono->FindGlyph('W')->AdvanceX);
  EXPECT_NE(atlas.fonts().body->FindGlyph('i')->AdvanceX,
            atlas.fonts().body->FindGlyph('W')->AdvanceX);
  EXPECT_TRUE(has(mono, 0xE09E));  // the copy icon beside code
}

// Start-up bakes code's face with ASCII only; the first code drawn asks for
// one rebuild that gives it the ranges of every other font.
TEST(Fonts, CodeGetsTheStartRangesOnceCodeIsDrawn) {
  Headless h;
  ui::theme::FontAtlas atlas(ui::theme::find_system_fonts());
  ASSERT_TRUE(atlas.build(ImGui::GetIO().Fonts));
  const unsigned beyond_ascii[] = {0x00E9, 0x2014, 0x0416, 0x03B1, 0x2192};
  for (unsigned c : beyond_ascii) {
    EXPECT_FALSE(has(atlas.fonts().mono, c)) << std::hex << c;
    EXPECT_TRUE(has(atlas.fonts().body, c)) << std::hex << c;
  }
  // Text the body font has is not waited for on code's behalf.
  atlas.note("caf\xc3\xa9 \xe2\x80\x94");
  EXPECT_FALSE(atlas.waiting());

  const auto t0 = std::chrono::steady_clock::now();
  atlas.note_code();
  ASSERT_TRUE(atlas.waiting());
  ASSERT_TRUE(atlas.rebuild_due(t0));
  ASSERT_TRUE(atlas.rebuild(ImGui::GetIO().Fonts, t0));
  ImFont* mono = atlas.fonts().mono;
  for (unsigned c : beyond_ascii) EXPECT_TRUE(has(mono, c)) << std::hex << c;
  EXPECT_TRUE(has(mono, 0xE09E));
  EXPECT_FLOAT_EQ(mono->FindGlyph('i')->AdvanceX, mono->FindGlyph('W')->AdvanceX);
  // Later code asks for nothing more, and later characters reach code too.
  atlas.note_code();
  EXPECT_FALSE(atlas.waiting());
  atlas.note("\xe4\xbc\x9a");  // 会
  ASSERT_TRUE(atlas.rebuild(ImGui::GetIO().Fonts, t0 + 1s));
  EXPECT_TRUE(has(atlas.fonts().mono, 0x4F1A));
  EXPECT_TRUE(has(atlas.fonts().mono, 0x2014));
}

TEST(Fonts, StartRangesThenCharactersAddedBetweenFrames) {
  Headless h;
  ui::theme::FontAtlas atlas(ui::theme::find_system_fonts());
  ASSERT_TRUE(atlas.build(ImGui::GetIO().Fonts));
  ImFont* body = atlas.fonts().body;
  // The punctuation and symbols of the program's own texts are there from the
  // start, and so are the icons, in every text font.
  // The tag menu's ■ and the service state's ●, drawn through the toolkit's
  // own text calls, which ask for no missing characters.
  for (unsigned c : {0x2014u, 0x2013u, 0x2026u, 0x2022u, 0x20ACu, 0x2192u, 0x25B8u, 0x00B7u,
                     0x00D7u, 0x2212u, 0x0142u, 0x0416u, 0x03B1u, 0x1EA1u, 0x25A0u, 0x25CFu})
    for (ImFont* font : {body, atlas.fonts().small, atlas.fonts().medium})
      EXPECT_TRUE(has(font, c)) << std::hex << c;
  EXPECT_TRUE(has(body, 0xE10F));
  EXPECT_TRUE(has(atlas.fonts().medium, 0xE10F));
  EXPECT_FALSE(has(body, 0x4F1A));  // 会: not baked at start

  const auto t0 = std::chrono::steady_clock::now();
  atlas.note("会議の議題");
  atlas.note("\xcd\xb8");          // U+0378, which no face has
  ASSERT_EQ(atlas.pending(), 4u);  // 会 議 の 題
  ASSERT_TRUE(atlas.rebuild_due(t0 + 1s));
  ASSERT_TRUE(atlas.rebuild(ImGui::GetIO().Fonts, t0 + 1s));
  // Handles change with the rebuild; every text font has what was added.
  body = atlas.fonts().body;
  for (ImFont* font : {body, atlas.fonts().bold, atlas.fonts().badge})
    for (unsigned c : {0x4F1Au, 0x8B70u, 0x306Eu, 0x984Cu})
      EXPECT_TRUE(has(font, c)) << std::hex << c;
  EXPECT_TRUE(has(body, 0x2014));
  // Neither the characters now baked nor the one no face has are asked for
  // again.
  atlas.note("会議の議題\xcd\xb8");
  EXPECT_EQ(atlas.pending(), 0u);
  // Characters can't wait for their glyphs, even right after a rebuild.
  atlas.note("日本");
  EXPECT_EQ(atlas.pending(), 2u);
  EXPECT_TRUE(atlas.rebuild_due(t0 + 1s));
}

// The pieces built side by side and stacked give each font the glyphs one
// atlas gives it: the same metrics and, under each glyph's texture corners,
// the same pixels; the white pixel and the mouse cursors still point at
// theirs. A glyph pointing into the wrong piece shows another's pixels.
TEST(Fonts, PiecesBuiltApartDrawWhatOneAtlasDraws) {
  Headless h;
  struct Texture {
    const unsigned char* px = nullptr;
    int w = 0, h = 0;
    unsigned char at(float u, float v) const {
      const int x = std::clamp(static_cast<int>(u * static_cast<float>(w)), 0, w - 1);
      const int y = std::clamp(static_cast<int>(v * static_cast<float>(h)), 0, h - 1);
      return px[static_cast<size_t>(y) * w + x];
    }
    // The pixels of a glyph's rectangle, row by row.
    std::vector<unsigned char> rect(const ImFontGlyph& g) const {
      std::vector<unsigned char> out;
      const int x0 = static_cast<int>(std::lround(g.U0 * static_cast<float>(w)));
      const int x1 = static_cast<int>(std::lround(g.U1 * static_cast<float>(w)));
      const int y0 = static_cast<int>(std::lround(g.V0 * static_cast<float>(h)));
      const int y1 = static_cast<int>(std::lround(g.V1 * static_cast<float>(h)));
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.push_back(px[static_cast<size_t>(y) * w + x]);
      return out;
    }
  };
  auto texture = [](ImFontAtlas* a) {
    Texture t;
    unsigned char* px = nullptr;
    a->GetTexDataAsAlpha8(&px, &t.w, &t.h);
    t.px = px;
    return t;
  };
  const auto set = ui::theme::find_system_fonts();
  ImFontAtlas whole_atlas;
  ui::theme::FontAtlas whole(set), pieces(set);
  whole.set_pieces(1);
  pieces.set_pieces(4);
  ASSERT_TRUE(whole.build(&whole_atlas));
  ASSERT_TRUE(pieces.build(ImGui::GetIO().Fonts));
  // Characters added after start go through the pieces the same way.
  for (auto* a : {&whole, &pieces}) a->note("\xe4\xbc\x9a");  // 会
  ASSERT_TRUE(whole.rebuild(&whole_atlas, std::chrono::steady_clock::now()));
  ASSERT_TRUE(pieces.rebuild(ImGui::GetIO().Fonts, std::chrono::steady_clock::now()));
  ImFontAtlas* stacked = ImGui::GetIO().Fonts;
  ASSERT_EQ(stacked->Fonts.Size, whole_atlas.Fonts.Size);
  EXPECT_EQ(stacked->ConfigData.Size, whole_atlas.ConfigData.Size);
  const Texture a = texture(&whole_atlas), b = texture(stacked);

  const auto& wf = whole.fonts();
  const auto& pf = pieces.fonts();
  const std::pair<ImFont*, ImFont*> pairs[] = {
      {wf.body, pf.body},       {wf.small, pf.small},
      {wf.status, pf.status},   {wf.medium, pf.medium},
      {wf.heading, pf.heading}, {wf.bold, pf.bold},
      {wf.badge, pf.badge},     {wf.mono, pf.mono},
      {wf.icons, pf.icons},     {wf.icons_small, pf.icons_small}};
  for (const auto& [x, y] : pairs) {
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->ContainerAtlas, stacked);
    EXPECT_EQ(y->ConfigDataCount, x->ConfigDataCount);
    EXPECT_GE(y->ConfigData, stacked->ConfigData.begin());
    EXPECT_LT(y->ConfigData, stacked->ConfigData.end());
    EXPECT_EQ(y->ConfigData->DstFont, y);
    EXPECT_FLOAT_EQ(y->FontSize, x->FontSize);
    EXPECT_FLOAT_EQ(y->Ascent, x->Ascent);
    EXPECT_EQ(y->FallbackChar, x->FallbackChar);
    EXPECT_EQ(y->EllipsisChar, x->EllipsisChar);
    ASSERT_EQ(y->Glyphs.Size, x->Glyphs.Size) << x->FontSize;
    int differing = 0;
    for (int i = 0; i < x->Glyphs.Size; ++i) {
      const ImFontGlyph &gx = x->Glyphs[i], &gy = y->Glyphs[i];
      ASSERT_EQ(gy.Codepoint, gx.Codepoint);
      EXPECT_FLOAT_EQ(gy.AdvanceX, gx.AdvanceX);
      EXPECT_FLOAT_EQ(gy.X0, gx.X0);
      EXPECT_FLOAT_EQ(gy.Y1, gx.Y1);
      if (gx.Visible && a.rect(gx) != b.rect(gy)) ++differing;
    }
    EXPECT_EQ(differing, 0) << "glyphs of the " << x->FontSize << " px font";
  }
  EXPECT_TRUE(has(pf.body, 0x4F1A));
  EXPECT_TRUE(has(pf.badge, 0x4F1A));
  EXPECT_EQ(b.at(stacked->TexUvWhitePixel.x, stacked->TexUvWhitePixel.y), 0xFF);
  for (const ImVec4& l : {stacked->TexUvLines[1], stacked->TexUvLines[8]})
    EXPECT_EQ(b.at((l.x + l.z) / 2, l.y), 0xFF);
  // The arrow cursor's outline and fill, as the toolkit draws it itself.
  ImVec2 offset, size, border[2], fill[2], whole_border[2], whole_fill[2];
  ASSERT_TRUE(stacked->GetMouseCursorTexData(ImGuiMouseCursor_Arrow, &offset, &size, border, fill));
  ASSERT_TRUE(whole_atlas.GetMouseCursorTexData(ImGuiMouseCursor_Arrow, &offset, &size,
                                                whole_border, whole_fill));
  auto corners = [](const ImVec2 uv[2]) {
    ImFontGlyph g{};
    g.U0 = uv[0].x, g.V0 = uv[0].y, g.U1 = uv[1].x, g.V1 = uv[1].y;
    return g;
  };
  EXPECT_EQ(b.rect(corners(border)), a.rect(corners(whole_border)));
  EXPECT_EQ(b.rect(corners(fill)), a.rect(corners(whole_fill)));
  EXPECT_FALSE(b.rect(corners(fill)).empty());
}

// Every size of a face reads the one mapping of its file, through rebuilds
// and the atlas's own clearing: the toolkit copying each file per size made
// most of the start-up atlas's time.
TEST(Fonts, EverySizeReadsTheFileInPlace) {
  Headless h;
  ui::theme::FontAtlas atlas(ui::theme::find_system_fonts());
  ImFontAtlas* fonts = ImGui::GetIO().Fonts;
  auto sources = [&] {
    std::set<const void*> data;
    for (const ImFontConfig& cfg : fonts->ConfigData) {
      EXPECT_FALSE(cfg.FontDataOwnedByAtlas);  // the atlas never frees a mapping
      data.insert(cfg.FontData);
    }
    return data;
  };
  ASSERT_TRUE(atlas.build(fonts));
  const auto first = sources();
  // Regular, medium (or regular again), bold, mono, symbols and the icons:
  // a handful of buffers for some thirty fonts.
  EXPECT_GT(fonts->ConfigData.Size, 20);
  EXPECT_LE(first.size(), 6u);
  EXPECT_TRUE(first.count(ui::theme::lucide_ttf().data()));
  atlas.note("\xc3\xa9\xe4\xbc\x9a");  // a baked é and a CJK character to add
  ASSERT_TRUE(atlas.rebuild(fonts, std::chrono::steady_clock::now()));
  auto again = sources();
  for (const void* d : first) EXPECT_TRUE(again.count(d));
  EXPECT_TRUE(has(atlas.fonts().body, 0x4F1A));
}

// Emoji past U+FFFF are characters like any other: noted, they are due at
// once and every text font draws them after the rebuild, each its own glyph
// (a single box for all of them was the old limit). The emoji face is loaded
// for colour, yet without colour glyphs the atlas stays one byte a pixel.
TEST(Fonts, EmojiPastU0xFFFFAreAddedWhenFirstDrawn) {
  Headless h;
  ui::theme::FontAtlas atlas(ui::theme::find_system_fonts());
  ImFontAtlas* fonts = ImGui::GetIO().Fonts;
  ASSERT_TRUE(atlas.build(fonts));
  const unsigned wave = 0x1F44B, party = 0x1F389, d = 0x1F1E9, e = 0x1F1EA;
  EXPECT_FALSE(has(atlas.fonts().body, wave));  // not baked at start
  atlas.note("Hi \xf0\x9f\x91\x8b \xf0\x9f\x8e\x89 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
  ASSERT_EQ(atlas.pending(), 4u);
  const auto now = std::chrono::steady_clock::now();
  ASSERT_TRUE(atlas.rebuild_due(now));
  ASSERT_TRUE(atlas.rebuild(fonts, now));
  const auto& f = atlas.fonts();
  for (ImFont* font : {f.body, f.small, f.medium, f.heading, f.bold, f.badge})
    for (unsigned c : {wave, party, d, e}) {
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(glyph, nullptr) << std::hex << c;
      EXPECT_EQ(glyph->Codepoint, c);
      EXPECT_TRUE(glyph->Visible);
    }
  EXPECT_NE(f.body->FindGlyph(static_cast<ImWchar>(wave))->U0,
            f.body->FindGlyph(static_cast<ImWchar>(party))->U0);
  EXPECT_FALSE(fonts->TexPixelsUseColors);
  EXPECT_NE(fonts->TexPixelsAlpha8, nullptr);
  atlas.note("\xf0\x9f\x91\x8b");
  EXPECT_FALSE(atlas.waiting());
}

TEST(Fonts, CodePointsOfUtf8) {
  EXPECT_EQ(ui::theme::code_points("a\xe2\x80\x94\xf0\x9f\x98\x80"),
            (std::vector<unsigned>{'a', 0x2014, 0x1F600}));
  EXPECT_EQ(ui::theme::code_points("\xff"
                                   "b\xe2\x80"),
            (std::vector<unsigned>{'b'}));  // broken bytes skipped
  EXPECT_EQ(ui::theme::code_points(ui::theme::icon::kMail), (std::vector<unsigned>{0xE10F}));
}

// Every icon string holds one code point, and it is among the glyphs baked.
TEST(Fonts, IconStringsAreBaked) {
  namespace icon = ui::theme::icon;
  const std::pair<const char*, unsigned> icons[] = {
      {icon::kMail, 0xE10F},      {icon::kCalendar, 0xE063}, {icon::kPeople, 0xE1A4},
      {icon::kTodo, 0xE4C3},      {icon::kSettings, 0xE154}, {icon::kLogo, 0xE369},
      {icon::kSignIn, 0xE10D},    {icon::kClock, 0xE087},    {icon::kQueued, 0xE152},
      {icon::kAttention, 0xE193}, {icon::kInfo, 0xE0F9},     {icon::kError, 0xE077},
      {icon::kClose, 0xE1B2},     {icon::kUndo, 0xE2A1},
  };
  for (const auto& [text, code] : icons) {
    EXPECT_EQ(ui::theme::code_points(text), (std::vector<unsigned>{code}));
    EXPECT_TRUE(std::any_of(std::begin(icon::kAll), std::end(icon::kAll),
                            [code = code](const icon::Named& n) { return n.code == code; }))
        << std::hex << code;
  }
}

// A key press is taken once per frame; Ctrl changes which check it matches.
TEST(Keys, ConsumeTakesAPressOnce) {
  Headless h;
  ui::theme::FontAtlas atlas(ui::theme::find_system_fonts());
  ASSERT_TRUE(atlas.build(ImGui::GetIO().Fonts));
  ImGuiIO& io = ImGui::GetIO();
  const int key = 'K';
  io.KeysDown[key] = true;
  io.KeyCtrl = true;
  h.frame();  // the press is new in this frame
  EXPECT_FALSE(ui::shell::consume_key(key));
  EXPECT_TRUE(ui::shell::consume_key(key, true));
  EXPECT_FALSE(ui::shell::consume_key(key, true));
  h.end();
  h.frame();  // still held: not a new press
  EXPECT_FALSE(ui::shell::consume_key(key, true));
  h.end();
}

TEST(Mesh, RoundedRectClampsRadiusAndSurvivesZeroWidth) {
  Headless h;
  ui::theme::FontAtlas atlas(ui::theme::find_system_fonts());
  ASSERT_TRUE(atlas.build(ImGui::GetIO().Fonts));
  h.frame();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const auto a = ui::theme::rgb(0x000000), b = ui::theme::rgb(0xFFFFFF);
  struct Case {
    ImVec2 min, max;
    float radius;
    int vertices;
  };
  // 4 arcs of 7 points and the centre; 4 of 2 below a radius of 1.
  const Case cases[] = {
      {{0, 0}, {100, 20}, 50, 29}, {{0, 0}, {100, 20}, 0.5f, 9}, {{10, 10}, {10, 30}, 4, 9}};
  for (const auto& c : cases) {
    const int before = dl->VtxBuffer.Size;
    ui::theme::fill_rounded_rect(dl, c.min, c.max, c.radius, a, b, true);
    EXPECT_EQ(dl->VtxBuffer.Size - before, c.vertices) << c.radius;
    for (int i = before; i < dl->VtxBuffer.Size; ++i) {
      EXPECT_TRUE(std::isfinite(dl->VtxBuffer[i].pos.x));
      EXPECT_GE(dl->VtxBuffer[i].pos.x, c.min.x - 0.01f);
      EXPECT_LE(dl->VtxBuffer[i].pos.x, c.max.x + 0.01f);
    }
  }
  h.end();
}

}  // namespace
