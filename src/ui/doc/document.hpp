// The document model: a message body as the reading pane shows it. Bodies of
// every kind (HTML, plain text) are turned into this one small rich-text form
// so that views, quick copy, exports and agents read a single shape.
//
// All values are plain owned data. Quotes and columns hold blocks of their own;
// their destructors take nested blocks apart with a work list instead of
// recursing, so a document built from hostile input can never exhaust the
// stack while it is freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui::doc {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// One inline run of text in one style.
struct Span {
  std::string text;
  std::optional<std::string> link;
  std::optional<float> size;  // relative to normal body text, 1.0 = normal
  std::optional<Rgb> color;
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool operator==(const Span&) const = default;
};

// Same link, size, colour and flags (texts may differ).
bool same_style(const Span& a, const Span& b);

struct ListItem {
  uint8_t depth = 0;  // 0 for the outermost list
  std::vector<Span> spans;
  bool operator==(const ListItem&) const = default;
};

struct Table {
  std::vector<std::vector<std::string>> rows;  // every row has the column count
  std::vector<bool> numeric;                   // one flag per column
  std::optional<std::vector<std::string>> header;
  bool operator==(const Table&) const = default;
};

struct Block;

struct Paragraph {
  std::vector<Span> spans;
  bool operator==(const Paragraph&) const = default;
};

struct Heading {
  std::vector<Span> spans;
  uint8_t level = 1;
  bool operator==(const Heading&) const = default;
};

struct List {
  bool ordered = false;
  std::vector<ListItem> items;
  bool operator==(const List&) const = default;
};

struct Code {
  std::string text;
  bool operator==(const Code&) const = default;
};

struct Quote {
  std::vector<Block> blocks;

  Quote() = default;
  explicit Quote(std::vector<Block> b);
  Quote(const Quote&);
  Quote(Quote&&) noexcept;
  Quote& operator=(const Quote&);
  Quote& operator=(Quote&&) noexcept;
  ~Quote();
  bool operator==(const Quote&) const;
};

struct Rule {
  bool operator==(const Rule&) const = default;
};

struct Image {
  std::string src;
  std::string alt;
  std::optional<std::string> link;
  std::optional<float> width;
  std::optional<float> height;
  bool operator==(const Image&) const = default;
};

struct Columns {
  std::vector<std::vector<Block>> columns;

  Columns() = default;
  explicit Columns(std::vector<std::vector<Block>> c);
  Columns(const Columns&);
  Columns(Columns&&) noexcept;
  Columns& operator=(const Columns&);
  Columns& operator=(Columns&&) noexcept;
  ~Columns();
  bool operator==(const Columns&) const;
};

struct Block {
  using Value = std::variant<Paragraph, Heading, List, Table, Code, Quote, Rule, Image, Columns>;
  Value value;

  Block() = default;
  template <typename T>
    requires std::is_constructible_v<Value, T&&> && (!std::is_same_v<std::decay_t<T>, Block>)
  Block(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

  template <typename T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  template <typename T>
  T* get() {
    return std::get_if<T>(&value);
  }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  bool operator==(const Block&) const = default;
};

struct Document {
  // Index in blocks where the sender's signature starts. Readers compare it
  // with block positions: from plain text it may equal blocks.size().
  std::optional<size_t> signature_at;
  std::vector<Block> blocks;
  std::vector<Block> history;  // quoted earlier messages
  std::string summary;         // one line standing for the folded history
  bool operator==(const Document&) const = default;
};

// Frees a list of blocks without recursion, however deeply quotes and
// columns nest inside it. The list is left empty.
void dismantle_blocks(std::vector<Block>& blocks);

}  // namespace ui::doc
