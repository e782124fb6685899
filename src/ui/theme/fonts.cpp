#include "ui/theme/fonts.hpp"
#include "ui/theme/icons.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <imgui_freetype.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

extern "C" const char tamsivane_lucide_ttf[];
extern "C" const char tamsivane_lucide_ttf_end[];

namespace ui::theme {

namespace {

using Clock = std::chrono::steady_clock;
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
  for (const char* fallback : {"Noto Sans CJK JP", "Symbola"}) {
    auto f = match(fallback);
    if (f && f->path != set.regular.path) set.fallbacks.push_back(*f);
  }
  return set;
}

// What the program's own texts and most mail need; CJK and the rest are
// added character by character when a drawn text holds them. The toolkit's
// characters are 16 bits: it draws each one past U+FFFF (emoji) as U+FFFD,
// and one the atlas lacks as U+FFFD too when it has that, so it is baked.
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
      0x25AA, 0x25AA,  // ▪
      0x25B8, 0x25B8,  // ▸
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

FontAtlas::FontAtlas(FontSet set, float scale) : set_(std::move(set)), scale_(scale) {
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
    if (c < 0x80 || c > 0xFFFF || added_.count(c) || missing_.count(c) || pending_.count(c))
      continue;
    if (fonts_.body->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
    if (some_face_has(c))
      pending_.insert(c);
    else
      missing_.insert(c);  // no face has it: never asked for again
  }
}

void FontAtlas::note_code() {
  if (!code_ranges_) code_wanted_ = true;
}

bool FontAtlas::rebuild_due(Clock::time_point now) const {
  return waiting() && now - last_rebuild_ >= kRebuildGap;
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
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // FreeType's light hinting (snapped to the pixel grid vertically only, the
  // "slight" hint style of the Linux desktops) keeps the shapes and costs a
  // fraction of the fonts' own hinting programs, which made most of the
  // start-up's atlas time.
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  ranges_.clear();
  for (const ImWchar* r = base_ranges(); *r != 0; ++r) ranges_.push_back(*r);
  for (unsigned c : added_) add_range(ranges_, c, c);
  ranges_.push_back(0);
  std::vector<ImWchar> extra;
  for (unsigned c : added_) add_range(extra, c, c);
  extra.push_back(0);
  // The symbols face gives the arrows and shapes of the program's own texts
  // the sans-serif lacks, and any added character the faces before it lack.
  std::vector<ImWchar> symbol_ranges = {0x2190, 0x21FF, 0x2212, 0x2212, 0x2318, 0x2318, 0x25AA,
                                        0x25AA, 0x25B8, 0x25B8, 0x25E6, 0x25E6, 0xFFFD, 0xFFFD};
  symbol_ranges.insert(symbol_ranges.end(), extra.begin(), extra.end());
  // Only the icons the window draws: the whole font baked into every size
  // would cost most of the start-up.
  std::vector<ImWchar> icon_range;
  for (const auto& i : icon::kAll) add_range(icon_range, i.code, i.code);
  icon_range.push_back(0);
  const std::string_view icons = lucide_ttf();

  auto add_icons = [&](float size, bool merge) {
    ImFontConfig cfg;
    cfg.MergeMode = merge;
    cfg.GlyphOffset = ImVec2(0, 0.09f * size * scale_);
    cfg.PixelSnapH = true;
    return add_font_in_place(atlas, icons, size * scale_, cfg, icon_range.data());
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
    return add_font_in_place(atlas, bytes, size * scale_, cfg, ranges);
  };
  // A face with the start ranges, or ASCII only (code before code is drawn).
  static const ImWchar ascii[] = {0x0020, 0x007E, 0};
  auto add_text = [&](const FontFile& face, float size, bool full = true) -> ImFont* {
    ImFont* font = add_face(face, size, false, full ? ranges_.data() : ascii);
    if (font == nullptr) {
      ImFontConfig cfg;
      cfg.SizePixels = size * scale_;
      font = atlas->AddFontDefault(&cfg);
    }
    if (full && set_.symbols) add_face(*set_.symbols, size, true, symbol_ranges.data());
    add_icons(size, true);
    if (full && !added_.empty())
      for (const auto& f : set_.fallbacks) add_face(f, size, true, extra.data());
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
  fonts_.icons = add_icons(20.0f, false);
  fonts_.icons_small = add_icons(12.5f, false);
  if (!atlas->Build()) {
    fonts_ = Fonts{};
    return false;
  }
  if (scale_ != 1.0f)
    for (ImFont* f : atlas->Fonts) f->Scale = 1.0f;
  ImGui::GetIO().FontDefault = fonts_.body;
  return true;
}

}  // namespace ui::theme
