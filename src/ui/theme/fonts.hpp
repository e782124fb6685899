// The window's fonts: the system sans-serif in three weights (found through
// fontconfig), the built-in icon font merged into every text font, and
// fallback faces for scripts the sans-serif lacks. Only the ranges the texts
// need are baked at start; characters a drawn text needs beyond them are
// collected during a frame and added by a rebuild between frames.
#pragma once

#include <imgui.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ui::theme {

// The icon font as built into the program.
std::string_view lucide_ttf();

struct FontFile {
  std::string path;
  int index = 0;
  bool operator==(const FontFile&) const = default;
};

// The sans-serif faces found: medium is the regular face when the system has
// no medium or semibold one.
struct FontSet {
  FontFile regular, medium, bold;
  FontFile mono;  // the system monospace; empty when there is none
  // Faces merged in for the arrows and shapes of the program's own texts
  // that the sans-serif may lack.
  std::optional<FontFile> symbols;
  std::vector<FontFile> fallbacks;  // CJK, then the emoji face
  // The last fallback, loaded with colour glyphs where it has them.
  std::optional<FontFile> emoji;
};

FontSet find_system_fonts();

// The fonts of one atlas build; handles change with every rebuild.
struct Fonts {
  ImFont* body = nullptr;         // 13.5 regular, the default
  ImFont* small = nullptr;        // 11.5 regular
  ImFont* status = nullptr;       // 12 regular
  ImFont* medium = nullptr;       // 13 medium
  ImFont* heading = nullptr;      // 19 bold
  ImFont* bold = nullptr;         // 14 bold
  ImFont* badge = nullptr;        // 9.5 bold
  // 12.5 monospace, for code: ASCII and the icons until code is first
  // drawn (see FontAtlas::note_code).
  ImFont* mono = nullptr;
  ImFont* icons = nullptr;        // 20 icons only
  ImFont* icons_small = nullptr;  // 12.5 icons only
};

class FontAtlas {
 public:
  explicit FontAtlas(FontSet set, float scale = 1.0f);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;
  // Builds the atlas of the current context; returns false when it can't.
  // The fonts are rendered in up to `pieces()` parts side by side (see
  // set_pieces); the context is set aside meanwhile, so no other thread may
  // use the toolkit while it builds.
  bool build(ImFontAtlas* atlas);
  // How many parts build at once: one renders every font in one atlas.
  void set_pieces(size_t n) { pieces_ = n == 0 ? 1 : n; }
  size_t pieces() const { return pieces_; }
  const Fonts& fonts() const { return fonts_; }

  // Notes the characters of a text about to be drawn that the atlas lacks.
  void note(std::string_view utf8);
  // Whether a rebuild is due now: characters are waiting, or code's ranges
  // are and the last rebuild was long enough ago.
  bool rebuild_due(std::chrono::steady_clock::time_point now) const;
  size_t pending() const { return pending_.size(); }
  // Code is being drawn: the next rebuild gives the monospace face the start
  // ranges every other font has. Until then it holds ASCII only, so a
  // start-up without code doesn't pay for a face no view shows yet.
  void note_code();
  // Whether a rebuild is waiting for its time: characters, or code's ranges.
  bool waiting() const { return !pending_.empty() || code_wanted_; }
  // Rebuilds with the waiting characters added.
  bool rebuild(ImFontAtlas* atlas, std::chrono::steady_clock::time_point now);

 private:
  bool some_face_has(unsigned c) const;
  // A font file mapped once, for every size and rebuild; empty when it can't
  // be read.
  std::string_view file(const std::string& path);
  FontSet set_;
  float scale_;
  size_t pieces_;
  Fonts fonts_;
  std::set<unsigned> added_, pending_, missing_;
  std::vector<ImWchar> ranges_;
  bool code_ranges_ = false, code_wanted_ = false;
  std::chrono::steady_clock::time_point last_rebuild_{};
  std::vector<void*> charsets_;  // fontconfig charsets of every face
  std::map<std::string, std::string_view> files_;
};

// Notes a text about to be drawn in the window's atlas (the one built
// last), for painters that aren't handed it.
void note_text(std::string_view utf8);

// The code points of a UTF-8 text (invalid bytes skipped).
std::vector<unsigned> code_points(std::string_view utf8);

// The ranges baked at every start, 0-terminated.
const ImWchar* base_ranges();

}  // namespace ui::theme
