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

// Copies of the demo's newest Inbox message under ids of their own, alike
// but for their subject and sender (same address, preview and state), so
// their rows differ only in those texts. The first is the newest. The demo
// writes its own messages again at every start; copies it leaves alone.
bool seed_copies(const std::filesystem::path& data_dir, const std::string& inbox,
                 const std::vector<std::pair<std::string, Texts>>& copies) {
  auto s = store::open((data_dir / "cache-demo.db").string());
  if (!s.ok()) return false;
  auto newest = s->db().prepare(
      "SELECT id FROM messages WHERE folder_id = ?1 AND id LIKE '%-inbox-%' "
      "ORDER BY received DESC LIMIT 1");
  if (!newest.ok() || !newest->bind(1, inbox).ok()) return false;
  auto row = newest->step();
  if (!row.ok() || !*row) return false;
  auto text = newest->text(0);
  if (!text.ok()) return false;
  const std::string base = *text;
  for (size_t i = 0; i < copies.size(); ++i) {
    const auto& [id, t] = copies[i];
    auto copy = s->db().prepare(
        "INSERT INTO messages (id, mailbox_id, folder_id, conversation_id, subject, from_name, "
        "from_addr, to_json, cc_json, received, preview, is_read, flag, importance, "
        "has_attachments, categories, is_draft) SELECT ?2, mailbox_id, folder_id, ?2, ?3, ?4, "
        "from_addr, to_json, cc_json, received + ?5, preview, 1, 0, 1, 0, '', 0 "
        "FROM messages WHERE id = ?1");
    if (!copy.ok() ||
        !copy->bind_all(base, id, t.subject, t.sender, static_cast<int64_t>(copies.size() - i))
             .ok() ||
        !copy->run().ok())
      return false;
    auto body = s->db().prepare(
        "INSERT INTO bodies (message_id, is_html, content, text, attachments, fetched) "
        "SELECT ?2, is_html, content, text, attachments, fetched FROM bodies WHERE message_id = ?1");
    if (!body.ok() || !body->bind_all(base, id).ok() || !body->run().ok()) return false;
  }
  return true;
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

// A demo cache its first start has seeded, for copies to be added to while
// no window has it open. The seeding window is kept (closed) for its data
// folder, which goes with it.
class WideCharacters : public ::testing::Test {
 protected:
  void SetUp() override {
    seed_ = std::make_unique<GuiApp>();
    GuiApp& seed = *seed_;
    ASSERT_TRUE(seed.find_window());
    ASSERT_TRUE(ui::testing::open_primary_inbox(seed)) << seed.title();
    inbox_ = ui::testing::primary_folder(seed, "Inbox");
    ASSERT_FALSE(inbox_.empty());
    ASSERT_TRUE(seed.click_on({"Close##window"}));
    ASSERT_TRUE(seed.wait_exit(30s));
    data_ = seed.data_dir();
  }
  std::unique_ptr<GuiApp> seed_;
  std::filesystem::path data_;
  std::string inbox_;
};

// The list's row and the reading pane's header draw the emoji of subject
// and sender: unlike the boxes, unlike nothing. The opened message's tab is
// titled with the subject as it is.
TEST_F(WideCharacters, ListRowHeaderAndTabDrawTheEmoji) {
  const std::vector<std::string> ids = {"wide-emoji", "wide-boxes", "wide-none"};
  ASSERT_TRUE(seed_copies(data_, inbox_, {{ids[0], kEmoji}, {ids[1], kBoxes}, {ids[2], kNone}}))
      << "couldn't seed the messages";
  GuiApp app(data_);
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  std::vector<Control> rows;
  ASSERT_TRUE(wait_for(
      [&] {
        rows.clear();
        for (const auto& id : ids)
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
    if (std::find(ids.begin(), ids.end(), row_message(r)) == ids.end()) {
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
        for (const auto& id : ids)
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
  for (const auto& id : ids) {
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
  const auto r = row_of(app, ids[0]);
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

// Two hundred subjects in Japanese, Chinese and Korean, none of them opened
// by the test: the list's rows draw their characters, never the box U+FFFD
// draws. The box is looked for as a row whose subject is that box draws it,
// beside a row whose subject is empty.
TEST_F(WideCharacters, CjkSubjectsInTheListAreDrawnWithoutOpeningOne) {
  const std::vector<std::string> words = {
      "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe9\xa1\x8c",  // 会議の議題
      "\xe8\xaf\xb7\xe7\xa1\xae\xe8\xae\xa4\xe9\xa2\x84\xe7\xae\x97",  // 请确认预算
      "\xed\x9a\x8c\xec\x9d\x98 \xec\x9d\xbc\xec\xa0\x95",                 // 회의 일정
      "\xe5\x87\xba\xe5\xbc\xb5\xe7\x94\xb3\xe8\xab\x8b",                  // 出張申請
      "\xe9\xa1\xb9\xe7\x9b\xae\xe8\xbf\x9b\xe5\xba\xa6",                  // 项目进度
      "\xeb\xb3\xb4\xea\xb3\xa0\xec\x84\x9c \xea\xb2\x80\xed\x86\xa0",  // 보고서 검토
      "\xe9\x80\xb1\xe5\xa0\xb1",                                                // 週報
      "\xe5\xad\xa3\xe5\xba\xa6\xe6\x80\xbb\xe7\xbb\x93",                  // 季度总结
      "\xea\xb0\x90\xec\x82\xac\xed\x95\xa9\xeb\x8b\x88\xeb\x8b\xa4"}; // 감사합니다
  auto subject = [&](size_t i) {
    return words[i % words.size()] + " " + words[(i * 4 + 3) % words.size()];
  };
  // One CJK row on top (the window may select it), then the two rows the
  // box is taken from, then the rest.
  std::vector<std::pair<std::string, Texts>> copies = {{"cjk-0", {subject(0), "Ana"}},
                                                       {"cjk-box", {kBox + kBox + kBox, "Ana"}},
                                                       {"cjk-none", {"", "Ana"}}};
  for (size_t i = 1; i < 200; ++i) copies.push_back({"cjk-" + std::to_string(i), {subject(i), "Ana"}});
  ASSERT_TRUE(seed_copies(data_, inbox_, copies)) << "couldn't seed the messages";
  GuiApp app(data_);
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::open_primary_inbox(app)) << app.title();
  ui::testing::pointer_off_list(app);
  std::optional<Control> box, none;
  std::vector<Control> cjk;
  Picture p;
  ASSERT_TRUE(wait_for(
      [&] {
        box = row_of(app, "cjk-box"), none = row_of(app, "cjk-none");
        if (!box || !none) return false;
        cjk.clear();
        for (const auto& r : message_rows(app))
          if (const auto id = row_message(r); id.rfind("cjk-", 0) == 0 && id != "cjk-box" && id != "cjk-none")
            cjk.push_back(r);
        if (cjk.size() < 4) return false;
        p = app.stable_picture();
        return true;
      },
      ui::testing::kDemoReady))
      << app.describe_controls();

  // The box: where the two rows differ, its first glyph's columns.
  const int w = std::min(box->x1 - box->x0, none->x1 - none->x0),
            h = std::min(box->y1 - box->y0, none->y1 - none->y0);
  auto differs = [&](int x, int y) {
    return !ui::testing::near(app.pixel(p, box->x0 + x, box->y0 + y),
                              app.pixel(p, none->x0 + x, none->y0 + y), 24);
  };
  int left = -1, right = -1, top = h, bottom = -1;
  for (int x = 0; x < w && (right < 0 || right == x); ++x) {
    bool any = false;
    for (int y = 0; y < h; ++y)
      if (differs(x, y)) {
        any = true;
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    if (any && left < 0) left = x;
    if (any) right = x + 1;
  }
  ASSERT_GT(left, -1) << "the box row draws nothing its empty neighbour doesn't";
  right = std::min(right, left + (bottom - top + 1));
  ASSERT_GE(right - left, 4);
  auto box_at = [&](const Control& row, int at_x, int at_y) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x < right; ++x)
        if (!ui::testing::near(app.pixel(p, row.x0 + at_x + x - left, row.y0 + at_y + y - top),
                               app.pixel(p, box->x0 + x, box->y0 + y), 24))
          return false;
    return true;
  };
  auto boxes_in = [&](const Control& row) {
    int n = 0;
    for (int y = 0; y + (bottom - top) < row.y1 - row.y0; ++y)
      for (int x = 0; x + (right - left) < row.x1 - row.x0; ++x) n += box_at(row, x, y);
    return n;
  };
  ASSERT_GT(boxes_in(*box), 0) << "the box isn't found where it is drawn";
  for (const auto& r : cjk)
    EXPECT_EQ(boxes_in(r), 0) << r.label << " draws " << ui::testing::shown_text(r.shown)
                              << " with boxes";
}

}  // namespace
