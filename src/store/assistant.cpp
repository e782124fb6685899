/*
 * Keeps the results of the assistant, the automatic labels and the brand logos in three tables of
 * the cache. A draft is queued in state 0, listed by waiting_ai_drafts, then overwritten by
 * put_ai_draft with its new state and text, and read with get_ai_draft. Logos are stored with an
 * expiry time, and a domain without a logo is stored as well, so that this answer can be reused.
 * Functions returning a Status or Result pass database errors on, while those returning an
 * optional turn them into nothing.
 */
#include "store/assistant.hpp"

namespace store {

Status put_ai_draft(const Store& store, std::string_view message_id, std::string_view kind,
                    int64_t state, std::string_view text) {
  TV_ASSIGN(
      auto stmt,
      store.db().cached(
          "INSERT OR REPLACE INTO ai_drafts(message_id,kind,state,text,at) VALUES(?,?,?,?,?)"));
  return stmt->execute(message_id, kind, state, text, unix_now());
}

// None stands for a missing row as well as for any database error, so a caller can't tell the two
// apart.
std::optional<AiDraft> get_ai_draft(const Store& store, std::string_view message_id,
                                    std::string_view kind) {
  auto stmt = store.db().cached("SELECT state, text FROM ai_drafts WHERE message_id=? AND kind=?");
  if (!stmt.ok()) return std::nullopt;
  auto& s = **stmt;
  if (!s.bind_all(message_id, kind).ok()) return std::nullopt;
  auto row = s.step();
  if (!row.ok() || !*row) return std::nullopt;
  auto state = s.int64(0);
  auto text = s.text(1);
  if (!state.ok() || !text.ok()) return std::nullopt;
  return AiDraft{*state, std::move(text).value()};
}

// OR IGNORE leaves an existing row alone, so queueing the same draft twice neither clears a text
// already written nor moves the draft back in the queue.
Status queue_ai_draft(const Store& store, std::string_view message_id, std::string_view kind) {
  TV_ASSIGN(
      auto stmt,
      store.db().cached(
          "INSERT OR IGNORE INTO ai_drafts(message_id,kind,state,text,at) VALUES(?,?,0,'',?)"));
  return stmt->execute(message_id, kind, unix_now());
}

Result<std::vector<std::string>> waiting_ai_drafts(const Store& store, std::string_view kind,
                                                   int64_t limit) {
  // Oldest first, by the time of queueing. SQLite takes a negative limit as no limit.
  TV_ASSIGN(auto stmt,
            store.db().cached(
                "SELECT message_id FROM ai_drafts WHERE kind=? AND state=0 ORDER BY at LIMIT ?"));
  TV_TRY(stmt->bind_all(kind, limit));
  std::vector<std::string> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt->step());
    if (!row) return out;
    TV_ASSIGN(std::string id, stmt->text(0));
    out.push_back(std::move(id));
  }
}

// A row with an empty label gives an empty string, not none: the message has been handled but
// bears no label. autolabel_stats leaves such rows out of its counts.
std::optional<std::string> autolabel_of(const Store& store, std::string_view message_id) {
  auto stmt = store.db().cached("SELECT label FROM autolabeled WHERE message_id=?");
  if (!stmt.ok()) return std::nullopt;
  auto& s = **stmt;
  if (!s.bind(1, message_id).ok()) return std::nullopt;
  auto row = s.step();
  if (!row.ok() || !*row) return std::nullopt;
  auto label = s.text(0);
  if (!label.ok()) return std::nullopt;
  return std::move(label).value();
}

Status set_autolabel(const Store& store, std::string_view message_id, std::string_view label) {
  TV_ASSIGN(
      auto stmt,
      store.db().cached("INSERT OR REPLACE INTO autolabeled(message_id,label,at) VALUES(?,?,?)"));
  return stmt->execute(message_id, label, unix_now());
}

Result<std::vector<std::pair<std::string, int64_t>>> autolabel_stats(const Store& store,
                                                                     int64_t since) {
  // Column 2 is the count, so the label used most comes first; the order among equal counts is not
  // fixed.
  TV_ASSIGN(auto stmt, store.db().prepare(
                           "SELECT label, count(*) FROM autolabeled WHERE at >= ? AND label != '' "
                           "GROUP BY label ORDER BY 2 DESC"));
  TV_TRY(stmt.bind(1, since));
  std::vector<std::pair<std::string, int64_t>> out;
  for (;;) {
    TV_ASSIGN(bool row, stmt.step());
    if (!row) return out;
    TV_ASSIGN(std::string label, stmt.text(0));
    TV_ASSIGN(int64_t count, stmt.int64(1));
    out.emplace_back(std::move(label), count);
  }
}

// Has three outcomes: a default-made value when no current row is there, NoLogo when the row
// records that none was found, and Logo with its data. An expired row stays in the table but is
// treated as missing.
Result<CachedBrandLogo> get_bimi(const Store& store, std::string_view domain, int64_t now) {
  TV_ASSIGN(auto stmt,
            store.db().cached(
                "SELECT kind, at_domain, svg, issuer FROM bimi WHERE domain=? AND expires>?"));
  TV_TRY(stmt->bind_all(domain, now));
  TV_ASSIGN(bool row, stmt->step());
  CachedBrandLogo out;
  if (!row) return out;
  TV_ASSIGN(int64_t kind, stmt->int64(0));
  // The numbers match those put_bimi writes: 1 is self-asserted, 2 is certified, and anything else
  // is read as no logo. Both functions must change together.
  if (kind != 1 && kind != 2) {
    out.state = CachedBrandLogo::State::NoLogo;
    return out;
  }
  BrandLogo logo;
  logo.trust = kind == 1 ? LogoTrust::SelfAsserted : LogoTrust::Certified;
  TV_ASSIGN(logo.domain, stmt->text(1));
  TV_ASSIGN(logo.svg, stmt->text(2));
  TV_ASSIGN(logo.issuer, stmt->text(3));
  out.state = CachedBrandLogo::State::Logo;
  out.logo = std::move(logo);
  return out;
}

Status put_bimi(const Store& store, std::string_view domain, int64_t now,
                const std::optional<BrandLogo>& logo, int64_t ttl_seconds) {
  TV_ASSIGN(auto stmt, store.db().cached(
                           "INSERT OR REPLACE INTO bimi(domain,expires,kind,at_domain,svg,issuer) "
                           "VALUES(?,?,?,?,?,?)"));
  int64_t kind = !logo ? 0 : logo->trust == LogoTrust::SelfAsserted ? 1 : 2;
  static const std::string empty;
  // With now at 1000 and a lifetime of 600 the row expires at 1600: get_bimi still finds it at
  // 1599 but not at 1600.
  return stmt->execute(domain, now + ttl_seconds, kind, logo ? logo->domain : empty,
                       logo ? logo->svg : empty, logo ? logo->issuer : empty);
}

Status forget_bimi(const Store& store, const std::vector<std::string>& domains) {
  if (domains.empty()) return {};
  // The one bound value is compared with both columns, so rows of other domains whose logo was
  // found at this domain go as well.
  TV_ASSIGN(auto stmt, store.db().cached("DELETE FROM bimi WHERE domain=?1 OR at_domain=?1"));
  // Stops at the first failure. The deletions before it stay done unless the caller has wrapped
  // the call in a transaction.
  for (const std::string& domain : domains) TV_TRY(stmt->execute(domain));
  return {};
}

}  // namespace store
