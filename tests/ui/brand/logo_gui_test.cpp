// A brand logo in the real window: an IMAP account on the private Dovecot
// holding a message that passed DMARC, the resolvers and the logo host as
// in-process fakes reached through the test trust, under Xvfb.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "bimi/bimi_test_fakes.hpp"
#include "imap/registry.hpp"
#include "imap/servers.hpp"
#include "settings/sign_in.hpp"
#include "store/mailboxes.hpp"
#include "store/store.hpp"
#include "ui/gui/demo_cache.hpp"
#include "util/files.hpp"

namespace {

using namespace std::chrono_literals;
using ui::testing::GuiApp;
using ui::testing::Picture;
using ui::testing::Rgb;

const std::string kAddress = "alice@example.test";
const ui::testing::Rgb kLogoInk{0xD0, 0x10, 0x20};
const ui::testing::Rgb kGreyRing{0x9A, 0xA0, 0xA6};

// The message as the receiving server left it: its own verdict on top.
std::string branded_message() {
  return "Authentication-Results: mx.example.test; spf=pass smtp.mailfrom=brand.test;\r\n"
         " dkim=pass header.d=brand.test; dmarc=pass header.from=brand.test\r\n"
         "From: Brand News <news@brand.test>\r\n"
         "To: alice@example.test\r\n"
         "Subject: Our winter collection\r\n"
         "Message-ID: <winter-1@brand.test>\r\n"
         "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
         "\r\n"
         "New coats are in.\r\n";
}

// The largest run of logo-coloured pixels right of the message list (whose
// right edge is `list_right`): the logo's box, or none.
struct Box {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  int pixels = 0;
};
Box logo_box(const GuiApp& app, const Picture& p, int list_right) {
  Box b;
  const ui::testing::Geometry g = app.geometry();
  for (int y = 0; y < g.height; ++y)
    for (int x = list_right; x < g.width; ++x)
      if (ui::testing::near(app.pixel(p, x, y), kLogoInk, 6)) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        ++b.pixels;
      }
  return b;
}

TEST(BrandLogoWindow, ImapMessageThatPassedDmarcShowsTheLogoInAGreyRing) {
  if (!imap::testing::Dovecot::can_run()) SKIP_WITHOUT_SERVER("needs root and dovecot-imapd");
  const std::string password = "Tv-pass-5127";
  ::setenv("DOVECOT_EXTRA_USERS", (kAddress + ":{PLAIN}" + password + "::::::").c_str(), 1);
  imap::testing::Dovecot dovecot;
  ::unsetenv("DOVECOT_EXTRA_USERS");
  ASSERT_TRUE(dovecot.running()) << dovecot.log();
  {
    imap::ServerParams as_alice = dovecot.tls_params();
    as_alice.username = kAddress;
    auto session = imap::connect(as_alice, password, dovecot.options());
    ASSERT_TRUE(session.ok()) << session.error().full();
    auto appended =
        session->client.command_with_literals({"APPEND INBOX ", ""}, {branded_message()});
    ASSERT_TRUE(appended.ok()) << appended.error().full();
  }

  // The brand publishes a logo with no mark certificate: the grey ring.
  bimi_test::Resolver cloudflare{"/dns-query"};
  bimi_test::Resolver google{"/resolve"};
  cloudflare.answers["_dmarc.brand.test"] = bimi_test::txt_answer({"v=DMARC1; p=reject"});
  cloudflare.answers["default._bimi.brand.test"] =
      bimi_test::txt_answer({"v=BIMI1; l=" + bimi_test::file_url("logo.svg") + "; a="});
  cloudflare.files["logo.svg"] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
      "<rect width=\"10\" height=\"10\" fill=\"#D01020\"/></svg>"};

  imap::testing::TempDir data;
  // One trust file for both authorities: Dovecot's and the resolvers'.
  const std::string both = data.path() + "/test-ca.pem";
  {
    auto dovecot_ca = util::read_regular_file(dovecot.ca().ca());
    ASSERT_TRUE(dovecot_ca.ok());
    std::ofstream out(both);
    out << *dovecot_ca << bimi_test::cert_file("ca.pem");
  }
  ::setenv("TAMSIVANE_TEST_CA", both.c_str(), 1);
  const std::string to = "imap.example.test:993=127.0.0.2:" + std::to_string(dovecot.imaps_port()) +
                         ",cloudflare-dns.com:443=127.0.0.1:" + std::to_string(cloudflare.port()) +
                         ",dns.google:443=127.0.0.1:" + std::to_string(google.port()) + "," +
                         bimi_test::kLogoHost +
                         ":443=127.0.0.1:" + std::to_string(cloudflare.port());
  ::setenv("TAMSIVANE_TEST_CONNECT_TO", to.c_str(), 1);
  ::setenv("TAMSIVANE_BIMI_ROOTS", (bimi_test::certs() + "/roots.pem").c_str(), 1);

  {
    auto s = store::open(data.path() + "/cache-m365.db");
    ASSERT_TRUE(s.ok()) << s.error().full();
    ASSERT_TRUE(imap::set_account_password(data.path(), kAddress, password).ok());
    ASSERT_TRUE(
        imap::save_account(*s, kAddress, imap::preset_account("imap", kAddress, "", false)).ok());
    ASSERT_TRUE(store::add_mailbox(*s, kAddress, "Alice", store::MailboxKind::Imap, 12).ok());
    ASSERT_TRUE(util::write_file_atomic(std::filesystem::path(data.path()) / settings::kConfigFile,
                                        settings::config_text({"m365", "", ""}))
                    .ok());
  }

  GuiApp app(std::filesystem::path(data.path()));
  ASSERT_TRUE(app.find_window());
  ASSERT_TRUE(ui::testing::wait_for(
      [&] {
        auto s = store::open((app.data_dir() / "cache-m365.db").string());
        if (!s.ok()) return false;
        auto stmt = s->db().prepare("SELECT count(*) FROM messages");
        if (!stmt.ok()) return false;
        auto row = stmt->step();
        if (!row.ok() || !*row) return false;
        auto n = stmt->int64(0);
        return n.ok() && *n > 0;
      },
      90s))
      << "the message never came";
  // The message is the list's only one; its row is clicked again while the
  // reading pane shows no logo (the first pass may still be laying the list
  // out), far enough apart never to be a double click.
  Box box;
  const bool shown = ui::testing::wait_for(
      [&] {
        const auto rows = ui::testing::message_rows(app);
        if (rows.empty()) return false;
        const auto& row = rows.front();
        app.click(row.x(), row.y());
        return ui::testing::wait_for(
            [&] {
              box = logo_box(app, app.stable_picture(), row.x1);
              return box.pixels > 300;
            },
            15s);
      },
      90s);
  ASSERT_TRUE(shown) << "no logo; asked " << cloudflare.names().size() << " names, "
                     << cloudflare.fetched << " files";
  EXPECT_EQ(cloudflare.fetched, 1);

  // The logo fills the avatar's disc (a 17-pixel radius) and the ring lies
  // on its edge: the ring's colour in every quadrant of the band around the
  // logo, and no gold anywhere in it.
  const Picture p = app.stable_picture();
  EXPECT_NEAR(box.x1 - box.x0, 30, 3);
  EXPECT_NEAR(box.y1 - box.y0, 30, 3);
  const float cx = (box.x0 + box.x1 + 1) / 2.0f, cy = (box.y0 + box.y1 + 1) / 2.0f;
  int grey[4] = {}, gold = 0;
  for (int y = int(cy) - 20; y <= int(cy) + 20; ++y)
    for (int x = int(cx) - 20; x <= int(cx) + 20; ++x) {
      const float r = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      if (r < 14.5f || r > 19.0f) continue;
      const Rgb c = app.pixel(p, x, y);
      if (ui::testing::near(c, kGreyRing, 4)) ++grey[(x < cx) + 2 * (y < cy)];
      gold += ui::testing::near(c, Rgb{0xC9, 0xA2, 0x27}, 24);
    }
  for (int q = 0; q < 4; ++q)
    EXPECT_GE(grey[q], 5) << "quadrant " << q << " of the ring at " << cx << "," << cy;
  EXPECT_EQ(gold, 0);
}

}  // namespace
