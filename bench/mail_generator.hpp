// The mail every benchmark that needs a full cache fills it with: two (or
// more) mailboxes of ten folders, messages spread over them with skewed words,
// stored the way a sync stores them. The same seed gives the same cache.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_common.hpp"
#include "model/html_text.hpp"
#include "store/bodies.hpp"
#include "store/bulk.hpp"
#include "store/folders.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"

namespace bench {

// Words with a skewed frequency, so that some are in nearly every message
// and most are rare, as in real mail.
class Text {
 public:
  explicit Text(std::mt19937_64& rng) : rng_(rng) {
    static const char* common[] = {"the",    "and",  "for",    "you",    "with",    "this",
                                   "that",   "have", "please", "thanks", "meeting", "project",
                                   "update", "team", "review", "today",  "week",    "report"};
    for (const char* w : common) words_.emplace_back(w);
    const char* syllables[] = {"ka",  "lo",  "mi",  "ren", "tas", "vor",
                               "bel", "qui", "dra", "son", "pel", "ux"};
    std::uniform_int_distribution<int> pick(0, 11), len(2, 4);
    while (words_.size() < 6000) {
      std::string w;
      for (int i = len(rng_); i > 0; --i) w += syllables[pick(rng_)];
      words_.push_back(std::move(w));
    }
  }
  const std::string& word() {
    // Zipf-like: index = n * u^3 favours the front of the list.
    double u = unit_(rng_);
    auto i = static_cast<size_t>(static_cast<double>(words_.size()) * u * u * u);
    return words_[std::min(i, words_.size() - 1)];
  }
  std::string words(size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
      if (!out.empty()) out += ' ';
      out += word();
    }
    return out;
  }

 private:
  std::mt19937_64& rng_;
  std::vector<std::string> words_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

// How a fill stores what it generates.
struct Way {
  // Messages per transaction: 100 stores each page on its own, as the sync
  // pass hands them over; more goes through store::BulkWriter.
  size_t batch = 5000;
  // Full-text settings to run first, such as automerge.
  std::string fts_settings;
  // The full-text table's options after its tokenizer, such as ", prefix =
  // '2 3'" (a blank for none), for a table made before the cache is opened;
  // the schema's own table when empty.
  std::string fts_prefix;
  // The full-text table with its own copy of the text, as an older cache's.
  bool fts_own_text = false;
  // The bodies too, or only the headers (all the message list reads).
  bool bodies = true;
  // The kinds of the two mailboxes: IMAP for the store's own figures; a
  // primary and a shared one for a window on the demo account, whose
  // offline backend serves those kinds.
  store::MailboxKind kinds[2] = {store::MailboxKind::Imap, store::MailboxKind::Imap};
  // How many mailboxes; those past the first two are IMAP ones.
  int mailboxes = 2;
  // Of all messages, how many get a body (spread evenly), and the length of
  // its text; the stored content is the same text, so a body row holds
  // about twice this.
  size_t bodies_for = SIZE_MAX;
  size_t body_bytes = 2000;
  // Every message in this one folder (an index into Filled::folders), for a
  // list as long as the cache; spread over all folders when negative.
  int one_folder = -1;
  // Folder after folder, each newest first, as a first sync stores them (so
  // the newest mail gets the lowest row ids); else oldest first across all.
  bool sync_order = true;
};

struct Filled {
  std::vector<std::string> folders;
  double header_seconds = 0;
  double body_seconds = 0;
};

inline constexpr size_t kPage = 100;
inline constexpr int kFoldersPerMailbox = 10;
inline constexpr const char* kRareWord = "zanzibarquokka";

// Fills a fresh cache the way a sync does: pages of 100 headers, each folder
// newest first, then the bodies a page at a time in the same order (~2 KB of
// text each; a handful carry the rare word).
inline Filled fill_cache(store::Store& db, size_t total, const Way& way) {
  Filled out;
  std::mt19937_64 rng(20261215);
  Text text(rng);
  if (!way.fts_settings.empty()) must(db.db().exec(way.fts_settings), "full-text settings");
  store::BulkWriter writer(db, store::BulkOptions{way.batch, 4, [](std::string_view html) {
                                                    return model::html_to_text(html);
                                                  }});
  const auto store_headers = [&](std::vector<store::Message>& page) {
    if (way.batch <= kPage) return must(store::upsert_messages(db, page), "upsert headers");
    must(writer.add_headers(std::move(page)), "add headers");
  };
  const auto store_bodies = [&](std::vector<store::MessageBody>& page) {
    if (way.batch <= kPage) return must(store::put_bodies(db, page), "put bodies");
    must(writer.add_bodies(std::move(page)), "add bodies");
  };
  std::vector<std::string>& folders = out.folders;

  std::vector<int64_t> mailboxes;
  for (int m = 0; m < way.mailboxes; ++m) {
    int64_t id = must(store::add_mailbox(db, "user" + std::to_string(m) + "@example.com", "User",
                                         m < 2 ? way.kinds[m] : store::MailboxKind::Imap, 0),
                      "add mailbox");
    mailboxes.push_back(id);
    std::vector<store::Folder> list;
    for (int f = 0; f < kFoldersPerMailbox; ++f) {
      store::Folder folder;
      folder.id = "mb" + std::to_string(m) + "-f" + std::to_string(f);
      folder.name = f == 0 ? "Inbox" : "Folder " + std::to_string(f);
      if (f == 0) folder.well_known = "inbox";
      list.push_back(folder);
      folders.push_back(folder.id);
    }
    must(store::sync_folders(db, id, list), "sync folders");
  }

  std::uniform_int_distribution<int> folder_pick(0, static_cast<int>(folders.size()) - 1);
  std::uniform_int_distribution<int> small(0, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> people;
  for (int i = 0; i < 2000; ++i) people.push_back("person" + std::to_string(i));
  std::uniform_int_distribution<size_t> person(0, people.size() - 1);
  auto recipient = [&]() {
    const std::string& p = people[person(rng)];
    return model::Recipient{"Person " + p.substr(6), p + "@corp.example"};
  };

  // Headers first, page by page, as the sync pass delivers them.
  const int64_t newest = 1765800000;
  std::vector<store::Message> made;
  std::vector<int> folder_of;
  made.reserve(total);
  for (size_t i = 0; i < total; ++i) {
    store::Message m;
    m.id = "AAMk-" + std::to_string(i) + "-" + std::to_string(rng() % 1000000);
    int f = folder_pick(rng);
    if (way.one_folder >= 0) f = way.one_folder;
    folder_of.push_back(f);
    m.mailbox_id = mailboxes[static_cast<size_t>(f) / kFoldersPerMailbox];
    m.folder_id = folders[static_cast<size_t>(f)];
    m.conversation_id = "conv-" + std::to_string(i / 3);
    m.subject = "Re: " + text.words(40);
    auto from = recipient();
    m.from_name = from.name;
    m.from_addr = from.address;
    for (int k = small(rng) + 1; k > 0; --k) m.to.push_back(recipient());
    for (int k = small(rng) / 2; k > 0; --k) m.cc.push_back(recipient());
    m.received = newest - static_cast<int64_t>(total - i) * 300;
    m.preview = text.words(150);
    m.is_read = percent(rng) < 80;
    m.flag = percent(rng) < 3 ? model::FlagStatus::Flagged : model::FlagStatus::None;
    m.has_attachments = percent(rng) < 15;
    if (percent(rng) < 10) m.categories = {"Work"};
    made.push_back(std::move(m));
  }
  std::vector<size_t> stored(made.size());
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = i;
  if (way.sync_order)
    std::stable_sort(stored.begin(), stored.end(), [&](size_t a, size_t b) {
      if (folder_of[a] != folder_of[b]) return folder_of[a] < folder_of[b];
      return made[a].received > made[b].received;
    });
  std::vector<store::Message> page;
  for (size_t i = 0; i < made.size(); ++i) {
    page.push_back(std::move(made[stored[i]]));
    if (page.size() == kPage || i + 1 == made.size()) {
      auto start = Clock::now();
      store_headers(page);
      if (i + 1 == made.size()) must(writer.flush(), "flush headers");
      out.header_seconds += seconds_since(start);
      page.clear();
    }
  }
  made = {};

  if (!way.bodies) return out;
  // Then the bodies, stored a prefetch page at a time; a handful carry the
  // rare word.
  auto ids = must(db.db().prepare("SELECT id FROM messages ORDER BY rid"), "list ids");
  std::vector<std::string> all_ids;
  const size_t with_body = std::min(way.bodies_for, total);
  for (size_t i = 0; must(ids.step(), "step"); ++i) {
    std::string id = must(ids.text(0), "id");
    if (i * with_body / total != (i + 1) * with_body / total) all_ids.push_back(std::move(id));
  }
  std::vector<store::MessageBody> bodies;
  for (size_t i = 0; i < all_ids.size(); ++i) {
    store::MessageBody body;
    body.message_id = all_ids[i];
    body.text = text.words(way.body_bytes);
    if (i % 20000 == 7) body.text += std::string(" ") + kRareWord;
    body.content = body.text;
    bodies.push_back(std::move(body));
    if (bodies.size() == kPage || i + 1 == all_ids.size()) {
      auto start = Clock::now();
      store_bodies(bodies);
      if (i + 1 == all_ids.size()) must(writer.flush(), "flush bodies");
      out.body_seconds += seconds_since(start);
      bodies.clear();
    }
  }
  return out;
}

}  // namespace bench
