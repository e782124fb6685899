// Headers and bodies arriving page by page (a first sync, a prefetch) stored
// in transactions of many pages. Each commit ends a full-text segment and
// costs a log write; at 100 messages a commit those dominated (about 2,600 a
// second at 20,000 messages here, 3,400 at a thousand, 4,700 at five). The text of HTML bodies is
// made on worker threads, a page at a time, before the one writing connection stores them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.hpp"
#include "store/store.hpp"

namespace store {

// The HTML renderer (model::html_to_text), handed in so the store doesn't
// link the HTML parser for its other users.
using HtmlToText = std::function<std::string(std::string_view html)>;

struct BulkOptions {
  // Headers plus bodies held before a commit (some 25 MB at most).
  size_t batch = 5000;
  // Workers turning HTML bodies into their text; 0 or 1 converts in the
  // calling thread.
  unsigned text_threads = 4;
  // Empty: bodies are stored with the text they come with.
  HtmlToText html_to_text;
};

// Fills the text of every HTML body whose text is empty from its content,
// spread over up to `threads` workers.
void fill_html_texts(std::vector<MessageBody>& bodies, unsigned threads, const HtmlToText& to_text);

// Stores headers and bodies as one batch, in the caller's transaction or in
// one of its own, reading the bodies where they lie. A header whose body
// comes along takes the body's preview and paperclip, in place, so storing
// the same batch again stores the same.
Status write_batch(const Store& store, std::vector<Message>& headers,
                   const std::vector<MessageBody>& bodies);

// Not thread-safe: one writer, on the thread that owns the Store. What was
// added becomes visible to other connections only at a commit: when the
// batch is full, or at flush(). A failed commit drops the whole batch (its
// changes are rolled back) and is returned by the call that made it. Inside
// a caller's transaction the batch is written into that one with no
// savepoint of its own, and a failure is the caller's to roll back. The
// destructor writes nothing: flush() first.
class BulkWriter {
 public:
  explicit BulkWriter(const Store& store, BulkOptions options = {});

  // A page of headers, stored as upsert_messages stores it.
  Status add_headers(std::vector<Message> page);
  // A page of bodies, stored as put_bodies stores it; the bodies' messages
  // must have been added or cached before.
  Status add_bodies(std::vector<MessageBody> page);
  // Commits what is held; nothing to do when empty.
  Status flush();

  size_t pending() const { return headers_.size() + bodies_.size(); }

 private:
  Status flush_if_full();

  const Store& store_;
  BulkOptions options_;
  std::vector<Message> headers_;
  std::vector<MessageBody> bodies_;
};

}  // namespace store
