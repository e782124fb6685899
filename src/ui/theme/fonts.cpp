#include "ui/theme/fonts.hpp"
#include "ui/theme/icons.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <imgui_freetype.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

extern "C" const char tamsivane_lucide_ttf[];
extern "C" const char tamsivane_lucide_ttf_end[];

namespace ui::theme {

namespace {

// A font as added to one of the pieces an atlas is built in.
struct Placed {
  ImFont* font;
  size_t piece;
};

using Clock = std::chrono::steady_clock;

FontAtlas* g_last_built = nullptr;
constexpr auto kRebuildGap = std::chrono::milliseconds(300);

std::optional<FontFile> match(const char* pattern, int* weight_out = nullptr) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (pat == nullptr) return std::nullopt;
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (found == nullptr) return std::nullopt;
  std::optional<FontFile> out;
  FcChar8* file = nullptr;
  int index = 0, weight = 0;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    std::string path = reinterpret_cast<const char*>(file);
    // The toolkit reads TrueType and OpenType outlines, not bitmap faces.
    const auto ext = std::filesystem::path(path).extension().string();
    if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc")
      out = FontFile{path, index};
  }
  if (weight_out) *weight_out = weight;
  FcPatternDestroy(found);
  return out;
}

// The toolkit copies font data it is told it doesn't own and frees data it
// owns when the atlas is cleared. Told it owns the bytes while the font is
// added, then told it doesn't, it reads them in place and never frees them:
// every size and rebuild shares one mapping instead of copying the file.
ImFont* add_font_in_place(ImFontAtlas* atlas, std::string_view bytes, float size, ImFontConfig cfg,
                          const ImWchar* ranges) {
  cfg.FontDataOwnedByAtlas = true;
  ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<char*>(bytes.data()),
                                             static_cast<int>(bytes.size()), size, &cfg, ranges);
  atlas->ConfigData.back().FontDataOwnedByAtlas = false;
  return font;
}

void add_range(std::vector<ImWchar>& r, unsigned a, unsigned b) {
  r.push_back(static_cast<ImWchar>(a));
  r.push_back(static_cast<ImWchar>(b));
}

// The pieces of one atlas are built side by side, each in its own atlas,
// and stacked into one texture after: FreeType rendering every glyph of
// some thirty fonts was most of the start-up atlas's time. The toolkit
// counts its allocations in the current context, unguarded, so the context
// is set aside while the pieces build; the calling thread holds the
// toolkit's only context then, and leaves it alone until this returns.
bool build_pieces(const std::vector<std::unique_ptr<ImFontAtlas>>& pieces) {
  for (const auto& piece : pieces) {
    piece->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // FreeType's light hinting (snapped to the pixel grid vertically only,
    // the "slight" hint style of the Linux desktops) keeps the shapes and
    // costs a fraction of the fonts' own hinting programs.
    piece->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    piece->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  }
  std::vector<char> built(pieces.size(), 0);
  auto build_one = [&](size_t i) {
    try {
      built[i] = pieces[i]->Build() &&
                 (pieces[i]->TexPixelsAlpha8 != nullptr || pieces[i]->TexPixelsRGBA32 != nullptr);
    } catch (...) {
      built[i] = 0;
    }
  };
  ImGuiContext* context = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 1; i < pieces.size(); ++i) {
    try {
      threads.emplace_back(build_one, i);
    } catch (...) {
      build_one(i);  // no thread to be had: built here, after the others
    }
  }
  build_one(0);
  for (auto& t : threads) t.join();
  ImGui::SetCurrentContext(context);
  return std::all_of(built.begin(), built.end(), [](char b) { return b != 0; });
}

// Textures taller than this aren't taken by every GL driver.
constexpr int kMaxTextureSide = 16384;

// Stacks the built pieces' textures into `atlas`, top to bottom, and moves
// their fonts there in the order they were added, their glyphs pointing at
// where their pixels went. The white pixel, the lines and the mouse cursors
// are the first piece's, which stays at the top. False when the stack is
// too tall for one texture. The atlas is in colour only when some glyph is:
// a piece whose face may have colour comes out in colour whether or not it
// drew any, and four bytes a pixel would cost every upload.
bool join_pieces(ImFontAtlas* atlas, const std::vector<std::unique_ptr<ImFontAtlas>>& pieces,
                 const std::vector<Placed>& placed) {
  int width = 0, height = 0;
  std::vector<int> top;
  for (const auto& piece : pieces) {
    top.push_back(height);
    width = std::max(width, piece->TexWidth);
    height += piece->TexHeight;
  }
  if (width <= 0 || height <= 0 || height > kMaxTextureSide) return false;
  const bool colour = std::any_of(pieces.begin(), pieces.end(),
                                  [](const auto& p) { return p->TexPixelsUseColors; });
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (colour) {
    auto* pixels = static_cast<unsigned int*>(IM_ALLOC(area * 4));
    std::memset(pixels, 0, area * 4);
    for (size_t k = 0; k < pieces.size(); ++k) {
      const ImFontAtlas& piece = *pieces[k];
      for (int y = 0; y < piece.TexHeight; ++y) {
        unsigned int* row = pixels + static_cast<size_t>(top[k] + y) * width;
        const size_t from = static_cast<size_t>(y) * piece.TexWidth;
        for (int x = 0; x < piece.TexWidth; ++x)
          row[x] = piece.TexPixelsRGBA32 != nullptr
                       ? piece.TexPixelsRGBA32[from + x]
                       : IM_COL32(255, 255, 255, piece.TexPixelsAlpha8[from + x]);
      }
    }
    atlas->TexPixelsRGBA32 = pixels;
  } else {
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(area));
    std::memset(pixels, 0, area);
    for (size_t k = 0; k < pieces.size(); ++k) {
      const ImFontAtlas& piece = *pieces[k];
      for (int y = 0; y < piece.TexHeight; ++y) {
        unsigned char* row = pixels + static_cast<size_t>(top[k] + y) * width;
        const size_t from = static_cast<size_t>(y) * piece.TexWidth;
        if (piece.TexPixelsAlpha8 != nullptr) {
          std::memcpy(row, piece.TexPixelsAlpha8 + from, static_cast<size_t>(piece.TexWidth));
        } else {
          for (int x = 0; x < piece.TexWidth; ++x)
            row[x] = static_cast<unsigned char>(
                (piece.TexPixelsRGBA32[from + x] >> IM_COL32_A_SHIFT) & 0xFF);
        }
      }
    }
    atlas->TexPixelsAlpha8 = pixels;
  }
  atlas->TexPixelsUseColors = colour;
  atlas->TexWidth = width;
  atlas->TexHeight = height;
  atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
  // Texture coordinates of the first piece, at the top, only change scale.
  const ImFontAtlas& first = *pieces[0];
  const float sx = static_cast<float>(first.TexWidth) / static_cast<float>(width);
  const float sy = static_cast<float>(first.TexHeight) / static_cast<float>(height);
  atlas->TexUvWhitePixel = ImVec2(first.TexUvWhitePixel.x * sx, first.TexUvWhitePixel.y * sy);
  for (int n = 0; n <= IM_DRAWLIST_TEX_LINES_WIDTH_MAX; ++n) {
    const ImVec4& l = first.TexUvLines[n];
    atlas->TexUvLines[n] = ImVec4(l.x * sx, l.y * sy, l.z * sx, l.w * sy);
  }
  atlas->CustomRects = first.CustomRects;
  atlas->PackIdMouseCursors = first.PackIdMouseCursors;
  atlas->PackIdLines = first.PackIdLines;

  // The configurations move along, so each font's points into the atlas.
  std::vector<int> config_start;
  int configs = 0;
  for (const auto& piece : pieces) {
    config_start.push_back(configs);
    configs += piece->ConfigData.Size;
  }
  atlas->ConfigData.reserve(configs);
  for (const auto& piece : pieces)
    for (const ImFontConfig& cfg : piece->ConfigData) atlas->ConfigData.push_back(cfg);
  for (const Placed& p : placed) {
    const ImFontAtlas& piece = *pieces[p.piece];
    ImFont* font = p.font;
    const auto at = static_cast<int>(font->ConfigData - piece.ConfigData.Data);
    font->ConfigData = &atlas->ConfigData[config_start[p.piece] + at];
    font->ContainerAtlas = atlas;
    // Glyph corners sit on whole pixels of the piece's texture.
    const float pw = static_cast<float>(piece.TexWidth), ph = static_cast<float>(piece.TexHeight);
    const int dy = top[p.piece];
    for (ImFontGlyph& g : font->Glyphs) {
      g.U0 = std::round(g.U0 * pw) * atlas->TexUvScale.x;
      g.U1 = std::round(g.U1 * pw) * atlas->TexUvScale.x;
      g.V0 = (std::round(g.V0 * ph) + static_cast<float>(dy)) * atlas->TexUvScale.y;
      g.V1 = (std::round(g.V1 * ph) + static_cast<float>(dy)) * atlas->TexUvScale.y;
    }
    atlas->Fonts.push_back(font);
  }
  // The pieces keep nothing the atlas now owns: their fonts and the font
  // data a configuration may own went with it.
  for (const auto& piece : pieces) {
    piece->Fonts.clear();
    piece->ConfigData.clear();
  }
  atlas->TexReady = true;
  return true;
}

}  // namespace

std::string_view lucide_ttf() {
  return std::string_view(tamsivane_lucide_ttf,
                          static_cast<size_t>(tamsivane_lucide_ttf_end - tamsivane_lucide_ttf));
}

FontSet find_system_fonts() {
  FontSet set;
  FcInit();
  if (auto f = match("sans-serif:weight=regular")) set.regular = *f;
  int weight = 0;
  auto medium = match("sans-serif:weight=medium", &weight);
  set.medium =
      medium && weight >= FC_WEIGHT_MEDIUM && weight <= FC_WEIGHT_DEMIBOLD ? *medium : set.regular;
  if (auto f = match("sans-serif:weight=bold")) set.bold = *f;
  if (set.bold.path.empty()) set.bold = set.regular;
  if (auto f = match("monospace:weight=regular")) set.mono = *f;
  set.symbols = match("DejaVu Sans");
  if (auto f = match("Noto Sans CJK JP"); f && f->path != set.regular.path)
    set.fallbacks.push_back(*f);
  // Emoji, last: Debian's colour emoji face holds bitmaps at one size only,
  // which the toolkit's FreeType builder doesn't scale, so Symbola's outlines
  // draw them in one colour. A face with colour layers would draw in colour.
  if (auto f = match("Symbola"); f && f->path != set.regular.path) {
    set.fallbacks.push_back(*f);
    set.emoji = *f;
  }
  return set;
}

// What the program's own texts and most mail need; CJK, emoji and the rest
// are added character by character when a drawn text holds them. A
// character no face has is drawn as U+FFFD, so that is baked.
const ImWchar* base_ranges() {
  static const ImWchar ranges[] = {
      0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended A and B
      0x0370, 0x03FF,  // Greek
      0x0400, 0x04FF,  // Cyrillic
      0x1E00, 0x1EFF,  // Latin Extended Additional
      0x2000, 0x206F,  // General Punctuation
      0x20A0, 0x20CF,  // Currency Symbols
      0x2122, 0x2122,  // ™
      0x2190, 0x21FF,  // Arrows
      0x2212, 0x2212,  // −
      0x2318, 0x2318,  // ⌘
      0x25A0, 0x25A0,  // ■ the tag menu's colour
      0x25AA, 0x25AA,  // ▪
      0x25B8, 0x25B8,  // ▸
      0x25CF, 0x25CF,  // ● the service's state
      0x25E6, 0x25E6,  // ◦
      0xFFFD, 0xFFFD,  // �
      0,
  };
  return ranges;
}

std::vector<unsigned> code_points(std::string_view s) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
      ++i;
      continue;
    }
    unsigned c = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    i += ok ? static_cast<size_t>(len) : 1;
    if (ok) out.push_back(c);
  }
  return out;
}

// Four parts bring the start-up atlas to about a quarter of its time on an
// idle machine; more would take cores the window's opening uses meanwhile.
FontAtlas::FontAtlas(FontSet set, float scale)
    : set_(std::move(set)),
      scale_(scale),
      pieces_(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4)) {
  // Every face a character can come from, the text faces first.
  std::vector<FontFile> faces = {set_.regular, set_.medium, set_.bold, set_.mono};
  if (set_.symbols) faces.push_back(*set_.symbols);
  faces.insert(faces.end(), set_.fallbacks.begin(), set_.fallbacks.end());
  std::vector<FontFile> unique;
  for (const auto& f : faces)
    if (!f.path.empty() && std::find(unique.begin(), unique.end(), f) == unique.end())
      unique.push_back(f);
  for (const auto& f : unique) {
    FcCharSet* cs = nullptr;
    FcPattern* pat = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(f.path.c_str()), f.index,
                                     nullptr, nullptr);
    if (pat != nullptr) {
      FcCharSet* got = nullptr;
      if (FcPatternGetCharSet(pat, FC_CHARSET, 0, &got) == FcResultMatch) cs = FcCharSetCopy(got);
      FcPatternDestroy(pat);
    }
    charsets_.push_back(cs);
  }
}

FontAtlas::~FontAtlas() {
  if (g_last_built == this) g_last_built = nullptr;
  for (void* cs : charsets_)
    if (cs != nullptr) FcCharSetDestroy(static_cast<FcCharSet*>(cs));
  for (auto& [path, bytes] : files_)
    if (!bytes.empty()) ::munmap(const_cast<char*>(bytes.data()), bytes.size());
}

std::string_view FontAtlas::file(const std::string& path) {
  if (auto it = files_.find(path); it != files_.end()) return it->second;
  std::string_view bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      st.st_size < (1LL << 30)) {
    void* at = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (at != MAP_FAILED)
      bytes = std::string_view(static_cast<char*>(at), static_cast<size_t>(st.st_size));
  }
  if (fd >= 0) ::close(fd);
  files_[path] = bytes;
  return bytes;
}

bool FontAtlas::some_face_has(unsigned c) const {
  for (void* cs : charsets_)
    if (cs != nullptr && FcCharSetHasChar(static_cast<FcCharSet*>(cs), c)) return true;
  return false;
}

void FontAtlas::note(std::string_view utf8) {
  if (fonts_.body == nullptr) return;
  for (unsigned c : code_points(utf8)) {
    if (c < 0x80 || added_.count(c) || missing_.count(c) || pending_.count(c)) continue;
    if (fonts_.body->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
    if (some_face_has(c))
      pending_.insert(c);
    else
      missing_.insert(c);  // no face has it: never asked for again
  }
}

void note_text(std::string_view utf8) {
  if (g_last_built != nullptr) g_last_built->note(utf8);
}

void FontAtlas::note_code() {
  if (!code_ranges_) code_wanted_ = true;
}

bool FontAtlas::rebuild_due(Clock::time_point now) const {
  // Characters can't wait: a text is drawn with the fallback box until they
  // are in. Code's ranges can, and batch with what comes next.
  return !pending_.empty() || (code_wanted_ && now - last_rebuild_ >= kRebuildGap);
}

bool FontAtlas::rebuild(ImFontAtlas* atlas, Clock::time_point now) {
  added_.insert(pending_.begin(), pending_.end());
  pending_.clear();
  if (code_wanted_) code_ranges_ = true;
  code_wanted_ = false;
  last_rebuild_ = now;
  return build(atlas);
}

bool FontAtlas::build(ImFontAtlas* atlas) {
  atlas->Clear();
  ranges_.clear();
  for (const ImWchar* r = base_ranges(); *r != 0; ++r) ranges_.push_back(*r);
  for (unsigned c : added_) add_range(ranges_, c, c);
  ranges_.push_back(0);
  std::vector<ImWchar> extra;
  for (unsigned c : added_) add_range(extra, c, c);
  extra.push_back(0);
  // The symbols face gives the arrows and shapes of the program's own texts
  // the sans-serif lacks, and any added character the faces before it lack.
  std::vector<ImWchar> symbol_ranges = {0x2190, 0x21FF, 0x2212, 0x2212, 0x2318, 0x2318,
                                        0x25A0, 0x25A0, 0x25AA, 0x25AA, 0x25B8, 0x25B8,
                                        0x25CF, 0x25CF, 0x25E6, 0x25E6, 0xFFFD, 0xFFFD};
  symbol_ranges.insert(symbol_ranges.end(), extra.begin(), extra.end());
  // Only the icons the window draws: the whole font baked into every size
  // would cost most of the start-up.
  std::vector<ImWchar> icon_range;
  for (const auto& i : icon::kAll) add_range(icon_range, i.code, i.code);
  icon_range.push_back(0);
  const std::string_view icons = lucide_ttf();

  // Each font goes with the faces merged into it to one of the pieces, the
  // one with the fewest characters so far: rendering costs about the same
  // per glyph whatever the size.
  const size_t piece_count = std::max<size_t>(1, pieces_);
  std::vector<std::unique_ptr<ImFontAtlas>> pieces;
  std::vector<size_t> load(piece_count, 0);
  for (size_t i = 0; i < piece_count; ++i) pieces.push_back(std::make_unique<ImFontAtlas>());
  std::vector<Placed> placed;
  ImFontAtlas* to = nullptr;
  auto start_font = [&](const std::vector<const ImWchar*>& all_ranges) {
    size_t glyphs = 0;
    for (const ImWchar* r : all_ranges)
      for (; r[0] != 0; r += 2) glyphs += static_cast<size_t>(r[1] - r[0] + 1);
    const size_t k = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    load[k] += glyphs;
    to = pieces[k].get();
    return k;
  };

  auto add_icons = [&](float size, bool merge) {
    ImFontConfig cfg;
    cfg.MergeMode = merge;
    cfg.GlyphOffset = ImVec2(0, 0.09f * size * scale_);
    cfg.PixelSnapH = true;
    return add_font_in_place(to, icons, size * scale_, cfg, icon_range.data());
  };
  // Every size reads the same mapped bytes: no file is read or copied again
  // per size or per rebuild (the CJK collection alone is some 20 MB).
  auto add_face = [&](const FontFile& face, float size, bool merge,
                      const ImWchar* ranges) -> ImFont* {
    const std::string_view bytes = face.path.empty() ? std::string_view() : file(face.path);
    if (bytes.empty()) return nullptr;
    ImFontConfig cfg;
    cfg.MergeMode = merge;
    cfg.FontNo = face.index;
    if (set_.emoji && face == *set_.emoji) cfg.FontBuilderFlags |= ImGuiFreeTypeBuilderFlags_LoadColor;
    return add_font_in_place(to, bytes, size * scale_, cfg, ranges);
  };
  // A face with the start ranges, or ASCII only (code before code is drawn).
  static const ImWchar ascii[] = {0x0020, 0x007E, 0};
  auto add_text = [&](const FontFile& face, float size, bool full = true) -> ImFont* {
    const ImWchar* own = full ? ranges_.data() : ascii;
    const bool fallbacks = full && !added_.empty();
    std::vector<const ImWchar*> all = {own, icon_range.data()};
    if (full && set_.symbols) all.push_back(symbol_ranges.data());
    if (fallbacks)
      for (size_t i = 0; i < set_.fallbacks.size(); ++i) all.push_back(extra.data());
    const size_t k = start_font(all);
    ImFont* font = add_face(face, size, false, own);
    if (font == nullptr) {
      ImFontConfig cfg;
      cfg.SizePixels = size * scale_;
      font = to->AddFontDefault(&cfg);
    }
    if (full && set_.symbols) add_face(*set_.symbols, size, true, symbol_ranges.data());
    add_icons(size, true);
    if (fallbacks)
      for (const auto& f : set_.fallbacks) add_face(f, size, true, extra.data());
    placed.push_back({font, k});
    return font;
  };
  auto add_icon_font = [&](float size) {
    const size_t k = start_font({icon_range.data()});
    ImFont* font = add_icons(size, false);
    placed.push_back({font, k});
    return font;
  };
  fonts_ = Fonts{};
  fonts_.body = add_text(set_.regular, 13.5f);
  fonts_.small = add_text(set_.regular, 11.5f);
  fonts_.status = add_text(set_.regular, 12.0f);
  fonts_.medium = add_text(set_.medium, 13.0f);
  fonts_.heading = add_text(set_.bold, 19.0f);
  fonts_.bold = add_text(set_.bold, 14.0f);
  fonts_.badge = add_text(set_.bold, 9.5f);
  // Code falls back to the regular face when the system has no monospace.
  // Its full ranges would add an eighth of the start-up glyphs for a view
  // only some mail shows, so until code is drawn it holds ASCII: a code
  // text's other characters show as the fallback glyph until the rebuild
  // note_code asks for.
  fonts_.mono = add_text(set_.mono.path.empty() ? set_.regular : set_.mono, 12.5f, code_ranges_);
  fonts_.icons = add_icon_font(20.0f);
  fonts_.icons_small = add_icon_font(12.5f);
  while (pieces.size() > 1 && pieces.back()->ConfigData.empty()) pieces.pop_back();
  if (!build_pieces(pieces) || !join_pieces(atlas, pieces, placed)) {
    fonts_ = Fonts{};
    atlas->Clear();
    // Pieces too tall to stack (a great many added characters) fit as one.
    if (pieces_ == 1) return false;
    const size_t wanted = pieces_;
    pieces_ = 1;
    const bool built = build(atlas);
    pieces_ = wanted;
    return built;
  }
  if (scale_ != 1.0f)
    for (ImFont* f : atlas->Fonts) f->Scale = 1.0f;
  ImGui::GetIO().FontDefault = fonts_.body;
  g_last_built = this;
  return true;
}

}  // namespace ui::theme
