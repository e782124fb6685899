#include "store/bulk.hpp"

#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "store/messages.hpp"
#include "store/writes.hpp"
#include "util/thread.hpp"

namespace store {
namespace {

bool needs_text(const MessageBody& body) { return body.is_html && body.text.empty(); }

void fill_text(MessageBody& body, const HtmlToText& to_text) {
  try {
    body.text = to_text(body.content);
  } catch (...) {
    body.text = body.content;  // what the renderer gives back when it can't render
  }
}

}  // namespace

void fill_html_texts(std::vector<MessageBody>& bodies, unsigned threads,
                     const HtmlToText& to_text) {
  std::vector<MessageBody*> todo;
  for (auto& body : bodies)
    if (needs_text(body)) todo.push_back(&body);
  util::parallel_for(todo.size(), threads, [&](size_t i) { fill_text(*todo[i], to_text); });
}

BulkWriter::BulkWriter(const Store& store, BulkOptions options)
    : store_(store), options_(options) {}

namespace {

// A page joining an empty batch becomes it; moving a page's records one by
// one into a growing vector cost a twentieth of storing them.
template <class Record>
void append(std::vector<Record>& batch, std::vector<Record>&& page) {
  if (batch.empty()) {
    batch = std::move(page);
    return;
  }
  std::move(page.begin(), page.end(), std::back_inserter(batch));
}

}  // namespace

Status BulkWriter::add_headers(std::vector<Message> page) {
  append(headers_, std::move(page));
  return flush_if_full();
}

Status BulkWriter::add_bodies(std::vector<MessageBody> page) {
  if (options_.html_to_text) fill_html_texts(page, options_.text_threads, options_.html_to_text);
  append(bodies_, std::move(page));
  return flush_if_full();
}

Status BulkWriter::flush_if_full() {
  if (pending() < options_.batch) return {};
  return flush();
}

Status BulkWriter::flush() {
  if (pending() == 0) return {};
  std::vector<Message> headers = std::move(headers_);
  std::vector<MessageBody> bodies = std::move(bodies_);
  headers_.clear();
  bodies_.clear();
  return write_batch(store_, headers, bodies);
}

Status write_batch(const Store& store, std::vector<Message>& headers,
                   const std::vector<MessageBody>& bodies) {
  // A header stored with its body shows what the body says, in its row and
  // in its full-text row alike.
  std::unordered_map<std::string_view, const MessageBody*> body_of;
  for (const auto& b : bodies) body_of[b.message_id] = &b;
  for (auto& m : headers) {
    // Every backend's headers come through here or upsert_messages.
    if (!header_fits(m)) fit_header(m);
    auto it = body_of.find(m.id);
    if (it == body_of.end()) continue;
    if (it->second->preview) m.preview = *it->second->preview;
    if (it->second->has_attachments) m.has_attachments = *it->second->has_attachments;
  }

  auto& db = store.db();
  TV_ASSIGN(auto tx, sql::Transaction::begin_or_join(db));
  // Header rows, then body rows (their messages now exist), then the index:
  // a header's full-text row takes its body's text when the body came in the
  // same batch, so that message is indexed once instead of twice.
  std::unordered_set<std::string_view> indexed;
  for (const auto& m : headers) indexed.insert(m.id);
  BodyTexts texts;
  for (const auto& b : bodies)
    if (indexed.count(b.message_id)) texts[b.message_id] = &b.text;
  TV_ASSIGN(auto before, read_indexed_rows(db, headers, bodies));
  TV_ASSIGN(auto rids, write_header_rows(db, headers));
  TV_TRY(write_body_rows(db, bodies, indexed));
  TV_TRY(write_header_index(db, headers, rids, texts, before));
  std::vector<const MessageBody*> rest;
  for (const auto& b : bodies)
    if (!indexed.count(b.message_id)) rest.push_back(&b);
  TV_TRY(write_body_index(db, rest, before));
  return tx.commit();
}

}  // namespace store
