// The window's pictures through its frame: the engine's attachment answers
// and the web workers' results reach the picture map on the next frame.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ui/mod/app.hpp"
#include "ui/support/fake_host.hpp"
#include "util/temp_dir.hpp"

namespace {

using ui::images::PictureState;

TEST(AppPictures, AnswersReachTheMapOnTheNextFrame) {
  util::TempDir dir("app-pictures");
  ui::testing::FakeHost host;
  ui::mod::App app;
  app.host = &host;
  app.pictures = ui::images::start_pictures(dir.path(), {});
  auto [events_tx, events_rx] = util::make_channel<engine::EngineEvent>();
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  app.engine.emplace(ui::mod::EngineLink{{}, fast_tx, std::move(events_rx), {}});

  const model::Attachment logo{"a1", "logo.png", 3, "image/png", true, "logo@x"};
  ASSERT_EQ(ui::images::request(app.pictures.loader, "m1", logo, fast_tx).kind,
            PictureState::Kind::Pending);
  auto bytes = std::make_shared<const engine::Bytes>(engine::Bytes{7, 8, 9});
  events_tx.send({engine::EngineEvent::AttachmentLoaded{"cid:m1:a1", bytes}});
  events_tx.send({engine::EngineEvent::AttachmentLoaded{"cid:m1:a2", nullptr}});
  ui::mod::frame_logic(app);
  EXPECT_EQ(app.pictures.loader.pictures["cid:m1:a1"].bytes, bytes);
  EXPECT_TRUE(app.pictures.loader.pictures["cid:m1:a2"].failed());
  EXPECT_TRUE(std::filesystem::exists(
      ui::images::cache_file(dir.path() / ui::images::kCacheFolder, "cid:m1:a1")));

  // A web address that isn't one ends Failed once its worker has answered.
  ui::images::request_remote(app.pictures.loader, "not an address");
  for (int i = 0; i < 1000 && !app.pictures.loader.pictures["not an address"].failed(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ui::mod::frame_logic(app);
  }
  EXPECT_TRUE(app.pictures.loader.pictures["not an address"].failed());
  ui::mod::close_app(app);
}

}  // namespace
