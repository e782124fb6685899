// Pictures drawn for real: a GL context in this test's own Xvfb, the
// pictures of a message through the one call a view makes, their textures
// drawn by the toolkit and the pixels read back. A "data:" picture and an
// inline attachment show at once; a web picture only once it is allowed
// ("Show pictures"), from a local HTTP server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "ui/images/pictures.hpp"
#include "ui/support/gl_window.hpp"
#include "ui/support/solid_png.hpp"
#include "util/base64.hpp"
#include "util/temp_dir.hpp"

namespace ui::images {
namespace {

using namespace std::chrono_literals;

TEST(PicturesDrawn, DataInlineAndAllowedWebPictures) {
  testing::GlWindow gl(400, 200);
  ASSERT_TRUE(gl.ok()) << "no GL context under Xvfb";

  httplib::Server server;
  server.set_keep_alive_max_count(1);
  const std::string green = testing::solid_png(0x00C000);
  server.Get("/logo.png", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(green, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(1ms);

  util::TempDir dir("pictures-gl");
  Pictures pictures = start_pictures(dir.path(), {});
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  const std::vector<model::Attachment> attachments = {
      {"att-1", "sig.png", 0, "image/png", true, "sig@example"}};
  const std::string data_src =
      "data:image/png;base64," + util::base64_encode(testing::solid_png(0xD00000));
  const std::string web_src = "http://127.0.0.1:" + std::to_string(port) + "/logo.png";
  bool allowed = false;

  // The reading pane's three pictures, each at its place (x from 10, 60 and
  // 110, 40 points wide); a picture not yet there leaves its place blank.
  auto body = [&] {
    const std::string srcs[] = {data_src, "cid:sig@example", web_src};
    for (int i = 0; i < 3; ++i) {
      ImGui::SetCursorPos(ImVec2(10.0f + 50 * i, 10));
      const PictureRef ref{"m1", attachments, srcs[i], 0, allowed};
      auto state = picture_for(pictures, ref, fast_tx);
      if (state && state->ready()) {
        auto t = texture_for(pictures, *picture_key(ref), *state);
        if (t.kind == Texture::Kind::Ready) {
          ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), ImVec2(40, 40));
          continue;
        }
      }
      ImGui::Dummy(ImVec2(40, 40));
    }
  };
  auto settle = [&](int x, uint32_t want) {
    uint32_t got = 0;
    for (int i = 0; i < 500 && got != want; ++i) {
      frame_step(pictures);
      got = gl.frame(body, x, 30);
      std::this_thread::sleep_for(5ms);
    }
    return got;
  };

  // The engine answers the attachment fetch the view asked for.
  gl.frame(body, 0, 0);
  auto cmd = fast_rx.try_recv();
  ASSERT_TRUE(cmd.has_value());
  const auto& load = std::get<engine::FastCommand::LoadAttachment>(cmd.value->value);
  const std::string blue = testing::solid_png(0x0000E0);
  store_fetched(pictures.loader, load.key,
                std::make_shared<const engine::Bytes>(blue.begin(), blue.end()));

  EXPECT_EQ(settle(30, 0xD00000), 0xD00000u);
  EXPECT_EQ(settle(80, 0x0000E0), 0x0000E0u);
  // Web pictures wait for the user's word.
  const uint32_t background = gl.frame(body, 300, 30);
  EXPECT_EQ(gl.frame(body, 130, 30), background);
  allowed = true;  // "Show pictures"
  EXPECT_EQ(settle(130, 0x00C000), 0x00C000u);

  close_pictures(pictures);
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace ui::images
