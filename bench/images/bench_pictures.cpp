// Stepping through 200 messages with pictures in a real GL window under its
// own Xvfb: each message has its own photo (a "data:" PNG) and an inline
// logo that every message shares. Prints the process's resident memory
// beside what the pictures may hold: the texture budget plus the picture
// bytes kept in the loader's map. With Mesa's software GL the textures live
// in the process, so the figure includes them.
//
// Then one hostile message: `bench_pictures [count]` inline pictures (12 by
// default) of 6,000 × 6,000 pixels each, just under the decode limit, small
// on the wire. All of them are drawn every frame, then the view scrolls
// through them one at a time. Prints the peak resident growth beside the
// texture budget and two decodes' worth of RGBA.
#include <stb_image_write.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "bench_common.hpp"
#include "ui/images/pictures.hpp"
#include "ui/support/gl_window.hpp"
#include "util/base64.hpp"
#include "util/temp_dir.hpp"

namespace {

using namespace ui::images;

size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
}

// A w × h PNG with some texture, so it doesn't compress to nothing.
std::string photo(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x + seed);
      p[1] = static_cast<uint8_t>(y * 2);
      p[2] = static_cast<uint8_t>(rng() & 0x3f);
      p[3] = 255;
    }
  std::string out;
  stbi_write_png_to_func(append, &out, w, h, 4, px.data(), w * 4);
  return out;
}

double mib(size_t n) { return n / 1048576.0; }

// The kernel's high-water mark of resident memory, from now on; false when
// it can't be reset here.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}
size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

// A w × h picture of bands that compresses to little: a PNG, or a JPEG.
std::string hostile(int w, int h, bool jpeg) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(y / 64 * 40);
      p[1] = static_cast<uint8_t>(x / 64 * 40);
      p[2] = 128;
      p[3] = 255;
    }
  std::string out;
  if (jpeg)
    stbi_write_jpg_to_func(append, &out, w, h, 4, px.data(), 50);
  else
    stbi_write_png_to_func(append, &out, w, h, 4, px.data(), w * 4);
  return out;
}

void hostile_message(ui::testing::GlWindow& gl, int count) {
  constexpr int kSide = 6000;
  const std::string png = hostile(kSide, kSide, false), jpeg = hostile(kSide, kSide, true);
  std::vector<model::Attachment> attachments;
  std::vector<std::string> sources;
  for (int i = 0; i < count; ++i) {
    const std::string id = "p" + std::to_string(i);
    attachments.push_back({id, id + (i % 2 ? ".jpg" : ".png"), 0,
                           i % 2 ? "image/jpeg" : "image/png", true, id + "@x"});
    sources.push_back("cid:" + id + "@x");
  }
  util::TempDir dir("bench-hostile");
  Pictures pictures = start_pictures(dir.path(), {});
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  // Draws the pictures [from, to) in one frame; answers how many were shown.
  auto frame = [&](int from, int to) {
    frame_step(pictures);
    int shown = 0;
    gl.frame([&] {
      for (int i = from; i < to; ++i) {
        const PictureRef ref{"hostile", attachments, sources[i], 0, false};
        auto state = picture_for(pictures, ref, fast_tx);
        if (!state || !state->ready()) continue;
        const Texture t = texture_for(pictures, *picture_key(ref), *state);
        if (t.kind != Texture::Kind::Ready) continue;
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), ImVec2(60, 60));
        ++shown;
      }
    });
    for (auto c = fast_rx.try_recv(); c.has_value(); c = fast_rx.try_recv()) {
      const auto& load = std::get<engine::FastCommand::LoadAttachment>(c.value->value);
      const std::string& bytes = std::stoi(load.attachment.id.substr(1)) % 2 ? jpeg : png;
      store_fetched(pictures.loader, load.key,
                    std::make_shared<const engine::Bytes>(bytes.begin(), bytes.end()));
    }
    return shown;
  };
  frame(0, 0);  // the texture cache, made with the GL context current
  const size_t rss_start = resident_bytes();
  const bool kernel_peak = reset_peak();
  size_t sampled_peak = rss_start;
  const auto started = bench::Clock::now();
  // The whole message drawn at once until its first picture shows, and on
  // for as long again: every picture is asked for, most never fit.
  int frames = 0;
  while (frame(0, count) == 0) {
    ++frames;
    sampled_peak = std::max(sampled_peak, resident_bytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const auto until = bench::Clock::now() + (bench::Clock::now() - started);
       bench::Clock::now() < until; ++frames) {
    frame(0, count);
    sampled_peak = std::max(sampled_peak, resident_bytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Scrolled through one picture at a time.
  for (int i = 0; i < count; ++i)
    for (; frame(i, i + 1) == 0; ++frames) {
      sampled_peak = std::max(sampled_peak, resident_bytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  const double seconds = bench::seconds_since(started);
  const size_t peak = kernel_peak ? std::max(sampled_peak, peak_resident_bytes()) : sampled_peak;
  const size_t budget = pictures.texture_options.budget_bytes;
  const size_t decode = static_cast<size_t>(kSide) * kSide * 4;
  std::printf(
      "hostile message                %d pictures of %d x %d (%.0f KiB PNG, %.0f KiB JPEG),"
      " %d frames, %.1f s\n",
      count, kSide, kSide, png.size() / 1024.0, jpeg.size() / 1024.0, frames, seconds);
  std::printf("textures kept                  %zu, %.1f MiB (budget %.1f MiB)\n",
              pictures.textures->texture_count(), mib(pictures.textures->resident_bytes()),
              mib(budget));
  std::printf(
      "resident memory growth, peak   %.1f MiB%s (target: budget %.1f MiB + 2 decodes of"
      " %.1f MiB = %.1f MiB)\n",
      mib(peak - rss_start), kernel_peak ? "" : " (sampled)", mib(budget), mib(decode),
      mib(budget + 2 * decode));
  close_pictures(pictures);
}

void step_through_messages(ui::testing::GlWindow& gl) {
  constexpr int kMessages = 200;

  std::vector<std::string> sources;
  for (int i = 0; i < kMessages; ++i)
    sources.push_back("data:image/png;base64," + util::base64_encode(photo(800, 600, i)));
  const std::string logo = photo(128, 128, 9999);
  const std::vector<model::Attachment> attachments = {
      {"logo", "logo.png", 0, "image/png", true, "logo@x"}};

  util::TempDir dir("bench-pictures");
  Pictures pictures = start_pictures(dir.path(), {});
  pictures.texture_options.budget_bytes = 64u << 20;
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  auto frame = [&](const std::function<void()>& body) {
    frame_step(pictures);
    gl.frame(body);
  };
  // One picture drawn first, not counted: the GL driver sets up its texture
  // shaders on the first one, a cost that stays whatever follows.
  {
    const std::string warm = "data:image/png;base64," + util::base64_encode(photo(64, 64, 1));
    for (bool done = false; !done;)
      frame([&] {
        const PictureRef ref{"warm", attachments, warm, 0, false};
        auto state = picture_for(pictures, ref, fast_tx);
        auto t = texture_for(pictures, warm, *state);
        done = t.kind == Texture::Kind::Ready;
        if (done)
          ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)), ImVec2(32, 32));
      });
  }
  const size_t rss_start = resident_bytes();
  size_t rss_peak = rss_start;
  int frames = 0;
  const auto started = bench::Clock::now();
  for (int m = 0; m < kMessages; ++m) {
    const std::string id = "m" + std::to_string(m);
    bool shown = false;
    while (!shown) {
      shown = true;
      frame([&] {
        for (const std::string& src : {sources[m], std::string("cid:logo@x")}) {
          const PictureRef ref{id, attachments, src, 0, false};
          auto state = picture_for(pictures, ref, fast_tx);
          Texture t;
          if (state && state->ready()) t = texture_for(pictures, *picture_key(ref), *state);
          if (t.kind == Texture::Kind::Ready)
            ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id)),
                         ImVec2(t.width / 2.0f, t.height / 2.0f));
          else
            shown = false;
        }
      });
      ++frames;
      // The engine's answer to each message's logo fetch.
      for (auto c = fast_rx.try_recv(); c.has_value(); c = fast_rx.try_recv()) {
        const auto& load = std::get<engine::FastCommand::LoadAttachment>(c.value->value);
        store_fetched(pictures.loader, load.key,
                      std::make_shared<const engine::Bytes>(logo.begin(), logo.end()));
      }
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rss_peak = std::max(rss_peak, resident_bytes());
  }
  const double seconds = bench::seconds_since(started);

  // The map's keys count too: a "data:" picture's key is its whole address.
  size_t picture_bytes = 0;
  for (const auto& [key, state] : pictures.loader.pictures)
    picture_bytes += key.size() + (state.bytes ? state.bytes->size() : 0);
  const size_t budget = pictures.texture_options.budget_bytes;
  std::printf("messages stepped through       %d (%d frames, %.1f s, %.1f ms a message)\n",
              kMessages, frames, seconds, seconds * 1000 / kMessages);
  std::printf("textures kept                  %zu, %.1f MiB (budget %.1f MiB)\n",
              pictures.textures->texture_count(), mib(pictures.textures->resident_bytes()),
              mib(budget));
  std::printf("picture bytes in the map       %.1f MiB in %zu pictures\n", mib(picture_bytes),
              pictures.loader.pictures.size());
  std::printf(
      "resident memory growth, peak   %.1f MiB (limit: budget + picture bytes = %.1f MiB)\n",
      mib(rss_peak - rss_start), mib(budget + picture_bytes));
  close_pictures(pictures);
}

}  // namespace

int main(int argc, char** argv) {
  ui::testing::GlWindow gl(1000, 700);
  if (!gl.ok()) {
    std::fprintf(stderr, "no GL window under Xvfb\n");
    return 1;
  }
  step_through_messages(gl);
  hostile_message(gl, argc > 1 ? std::max(1, std::atoi(argv[1])) : 12);
  return 0;
}
