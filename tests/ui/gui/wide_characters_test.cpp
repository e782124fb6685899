// Characters past U+FFFF (emoji) and CJK subjects as the real window draws
// them: each its own glyph from the first frame it shows, never the box of
// U+FFFD, and never dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::Control;
using ui::testing::Find;
using ui::testing::GuiApp;
using ui::testing::message_rows;
using ui::testing::Picture;
using ui::testing::row_message;
using ui::testing::wait_for;

const std::string kWave = "\xf0\x9f\x91\x8b";                         // U+1F44B
const std::string kParty = "\xf0\x9f\x8e\x89";                        // U+1F389
const std::string kFlag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";         // U+1F1E9 U+1F1EA
const std::string kBox = "\xef\xbf\xbd";                              // U+FFFD

// The same texts three ways: with the emoji, with a U+FFFD box for each of
// their code points (what the window drew before), and without them.
struct Texts {
  std::string subject, sender;
};
Texts texts(const std::string& wave, const std::string& party, const std::string& flag) {
  return {wave + " Sale ends tonight " + party + " " + flag, "Ana " + party + wave + flag};
}
const Texts kEmoji = texts(kWave, kParty, kFlag);
const Texts kBoxes = texts(kBox, kBox, kBox + kBox);
const Texts kNone = texts("", "", "");

// Three of the demo's own Inbox messages made alike but for their texts:
// one with the emoji, one with a U+FFFD box for each of their code points,
// one without them; same sender address, time, preview and state, so their
// rows differ only where the emoji are. Answers their ids.
std::vector<std::string> seed_three(const std::filesystem::path& data_dir,
                                    const std::string& inbox) {
  auto s = store::open((data_dir / "cache-demo.db").string());
  if (!s.ok()) return {};
  auto newest = s->db().prepare(
      "SELECT id FROM messages WHERE folder_id = ?1 AND id LIKE '%-inbox-%' "
      "ORDER BY received DESC LIMIT 3");
  if (!newest.ok() || !newest->bind(1, inbox).ok()) return {};
  std::vector<std::string> ids;
  for (;;) {
    auto row = newest->step();
    if (!row.ok()) return {};
    if (!*row) break;
    auto text = newest->text(0);
    if (!text.ok()) return {};
    ids.push_back(*text);
  }
  if (ids.empty()) return {};
  // The demo writes its own messages again at every start: the three are
  // copies of its newest, under ids of their own.
  const std::string base = ids[0];
  ids = {"wide-emoji", "wide-boxes", "wide-none"};
  const std::vector<Texts> all = {kEmoji, kBoxes, kNone};
  for (size_t i = 0; i < ids.size(); ++i) {
    auto copy = s->db().prepare(
        "INSERT INTO messages (id, mailbox_id, folder_id, conversation_id, subject, from_name, "
        "from_addr, to_json, cc_json, received, preview, is_read, flag, importance, "
        "has_attachments, categories, is_draft) SELECT ?2, mailbox_id, folder_id, ?2, ?3, ?4, "
        "from_addr, to_json, cc_json, received + 1, preview, 1, 0, 1, 0, '', 0 "
        "FROM messages WHERE id = ?1");
    if (!copy.ok() || !copy->bind_all(base, ids[i], all[i].subject, all[i].sender).ok() ||
        !copy->run().ok())
      return {};
    auto body = s->db().prepare(
        "INSERT INTO bodies (message_id, is_html, content, text, attachments, fetched) "
        "SELECT ?2, is_html, content, text, attachments, fetched FROM bodies WHERE message_id = ?1");
    if (!body.ok() || !body->bind_all(base, ids[i]).ok() || !body->run().ok()) return {};
  }
  return ids;
}

std::optional<Control> row_of(const GuiApp& app, const std::string& id) {
  for (const auto& r : message_rows(app))
    if (row_message(r) == id) return r;
  return std::nullopt;
}

// Pixels that differ between two same-sized areas of a picture (or two).
int differing(const GuiApp& app, const Picture& pa, int ax, int ay, const Picture& pb, int bx,
              int by, int width, int height) {
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      n += !ui::testing::near(app.pixel(pa, ax + x, ay + y), app.pixel(pb, bx + x, by + y), 24);
  return n;
}

class WideCharacters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first start seeds the demo's mail; the seeding window is kept (closed)
    // for its data folder, which goes with it.
    seed_ = std::make_unique<GuiApp>();
    GuiApp& seed = *seed_;
    ASSERT_TRUE(seed.find_window());
    ASSERT_TRUE(ui::testing::open_primary_inbox(seed)) << seed.title();
    const std::string inbox = ui::testing::primary_folder(seed, "Inbox");
    ASSERT_FALSE(inbox.empty());
    ASSERT_TRUE(seed.click_on({"Close##window"}));
    ASSERT_TRUE(seed.wait_exit(30s));
    ids_ = seed_three(seed.data_dir(), inbox);
    ASSERT_EQ(ids_.size(), 3u) << "couldn't seed the messages";
    data_ = seed.data_dir();
  }
  std::unique_ptr<GuiApp> seed_;
  std::filesystem::path data_;
  std::vector<std::string> ids_;
};

// The list's row and the reading pane's header draw the emoji of subject
// and sender: unlike the boxes, unlike nothing. The opened message's tab is
// titled with the subject as it is.
TEST_F(WideCharacters, ListRowHeaderAndTabDrawTheEmoji) {
  GuiApp app(data_);
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  std::vector<Control> rows;
  ASSERT_TRUE(wait_for(
      [&] {
        rows.clear();
        for (const auto& id : ids_)
          if (auto r = row_of(app, id)) rows.push_back(*r);
        return rows.size() == 3;
      },
      ui::testing::kDemoReady))
      << app.describe_controls();
  EXPECT_EQ(ui::testing::shown_text(rows[0].shown), kEmoji.subject);
  EXPECT_EQ(rows[0].hover, kEmoji.sender);

  // Another row selected, the pointer away: the three rows differ only in
  // their texts.
  for (const auto& r : message_rows(app))
    if (std::find(ids_.begin(), ids_.end(), row_message(r)) == ids_.end()) {
      app.click(r.x(), r.y());
      break;
    }
  ui::testing::pointer_off_list(app);
  const int w = rows[0].x1 - rows[0].x0, h = rows[0].y1 - rows[0].y0;
  int vs_boxes = 0, vs_none = 0;
  wait_for(
      [&] {
        const Picture p = app.stable_picture();
        std::vector<Control> now;
        for (const auto& id : ids_)
          if (auto r = row_of(app, id)) now.push_back(*r);
        if (now.size() != 3) return false;
        vs_boxes = differing(app, p, now[0].x0, now[0].y0, p, now[1].x0, now[1].y0, w, h);
        vs_none = differing(app, p, now[0].x0, now[0].y0, p, now[2].x0, now[2].y0, w, h);
        return vs_boxes > 40 && vs_none > 40;
      },
      20s);
  EXPECT_GT(vs_boxes, 40) << "the row draws the emoji as boxes";
  EXPECT_GT(vs_none, 40) << "the row draws nothing for the emoji";

  // The header: subject row and sender row, left of their copy buttons,
  // for each message opened in turn.
  struct Header {
    Picture picture;
    Control avatar, subject_copy, address_copy;
  };
  auto header_of = [&](const std::string& id) -> std::optional<Header> {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto r = row_of(app, id);
      if (!r) return std::nullopt;
      app.click(r->x(), r->y());
      ui::testing::pointer_off_list(app);
      Header out;
      const bool shown = wait_for(
          [&] {
            auto a = app.find({"avatar"}, 0s), s = app.find({"Copy subject"}, 0s),
                 c = app.find({"Copy address"}, 0s);
            if (!a || !s || !c) return false;
            out.avatar = *a, out.subject_copy = *s, out.address_copy = *c;
            return true;
          },
          10s);
      if (!shown) continue;
      out.picture = app.stable_picture();
      return out;
    }
    return std::nullopt;
  };
  std::vector<Header> headers;
  for (const auto& id : ids_) {
    auto hd = header_of(id);
    if (!hd) ui::testing::keep_picture(app, "wide-header");
    ASSERT_TRUE(hd) << "no header for " << id << " (exit " << app.wait_exit(0s).value_or(-1)
                    << "):\n" << app.describe_controls();
    headers.push_back(*hd);
    GuiApp::pause(300);
    // Drawn again once the frames settle, so the picture is this message's.
    headers.back().picture = app.stable_picture();
    if (auto s = app.find({"Copy subject"}, 0s)) headers.back().subject_copy = *s;
    if (auto c = app.find({"Copy address"}, 0s)) headers.back().address_copy = *c;
  }
  auto area_differs = [&](const Header& a, const Header& b, bool subject) {
    const Control& ca = subject ? a.subject_copy : a.address_copy;
    const Control& cb = subject ? b.subject_copy : b.address_copy;
    const int x0 = subject ? a.avatar.x0 : a.avatar.x1 + 4;
    const int x1 = std::max(ca.x0, cb.x0);
    const int height = std::min(ca.y1 - ca.y0, cb.y1 - cb.y0);
    return differing(app, a.picture, x0, ca.y0, b.picture, x0, cb.y0, x1 - x0, height);
  };
  EXPECT_GT(area_differs(headers[0], headers[1], true), 40) << "the subject's emoji are boxes";
  EXPECT_GT(area_differs(headers[0], headers[2], true), 40) << "the subject's emoji are missing";
  EXPECT_GT(area_differs(headers[0], headers[1], false), 40) << "the sender's emoji are boxes";
  EXPECT_GT(area_differs(headers[0], headers[2], false), 40) << "the sender's emoji are missing";

  // Opened on its own, the message's tab carries the subject unchanged.
  const auto r = row_of(app, ids_[0]);
  ASSERT_TRUE(r);
  app.click(r->x(), r->y(), 2);
  std::optional<Control> tab;
  EXPECT_TRUE(wait_for(
      [&] {
        for (const auto& c : app.controls())
          if (c.label.find("##tab:") != std::string::npos && c.hover == kEmoji.subject) {
            tab = c;
            return true;
          }
        return false;
      },
      20s))
      << app.describe_controls();
}

}  // namespace
