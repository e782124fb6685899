// The tags' counts over the 100,000-message bench cache with 200 tags spread
// over its messages: the Tags page's message counts and the folder pane's
// unread counts for every tag, beside the floor of one store count per tag;
// then one tag picker frame over the 200 tags and frames of the Tags page
// once it has counted. Targets: counts under 500 ms in total, and no store
// query in a page frame (a frame costs what drawing costs).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "headless_toolkit.hpp"
#include "mail_generator.hpp"
#include "store/lists.hpp"
#include "tags/tags.hpp"
#include "ui/mod/actions.hpp"
#include "ui/tags_ui/tags_ui.hpp"

namespace {

constexpr int kRuns = 5;
// The names wrap at this number (index 200 is "Tag 0" again), so each name put on a message is
// also one of the tags main saves.
constexpr int kTags = 200;
constexpr size_t kMessages = 100000;

using bench::Figure;

template <class Fn>
Figure timed(Fn fn, int repeat = 1) {
  return bench::figure(bench::round_ms(kRuns, fn, repeat));
}

void print(const char* what, Figure f) {
  std::printf("%-34s %9.3f ms  (%.3f to %.3f)\n", what, f.median, f.low, f.high);
}

std::string tag_name(size_t i) { return "Tag " + std::to_string(i % kTags); }

// Every message gets one tag, every third a second one.
void spread_tags(store::Store& db, const std::vector<std::string>& folders) {
  // Every folder is read before the first write, so the index that picks the tags runs on across
  // folders. The limit of 1,000,000 lies far above kMessages, so no folder's list is cut short.
  std::vector<store::Message> all;
  for (const auto& f : folders) {
    auto in = bench::must(
        store::list_messages(db, model::ListSource{model::ListSource::Folder{f}}, false, 1000000),
        "list folder");
    for (auto& m : in) all.push_back(std::move(m));
  }
  std::vector<store::Message> page;
  for (size_t i = 0; i < all.size(); ++i) {
    all[i].categories = {tag_name(i)};
    // Message 3 gets "Tag 3" and, from 3 * 7 + 1, "Tag 22". The two never coincide: 6 * i + 1 is
    // odd and so no multiple of 200.
    if (i % 3 == 0) all[i].categories.push_back(tag_name(i * 7 + 1));
    page.push_back(std::move(all[i]));
    // Writes go out in batches of 1,000; the second condition sends the last, shorter batch. The
    // message was moved into the page, so its tags had to be set before.
    if (page.size() == 1000 || i + 1 == all.size()) {
      bench::must(store::upsert_messages(db, page), "upsert");
      page.clear();
    }
  }
}

// Needs a live ImGui context, so main calls it only while the toolkit exists. The time step is set
// by hand at a fixed 1/60 s, and the frame ends at Render: the draw data is built but not handed
// to a renderer here.
void frame(const std::function<void()>& body) {
  auto& io = ImGui::GetIO();
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
  body();
  ImGui::End();
  ImGui::Render();
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / "tamsivane-bench-tags";
  // A run that stopped early leaves its folder behind; without this the store would open on that
  // old cache.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "cache.db").string();
  {
    // This handle lives only in the block, so the figures below come from a second one, opened on
    // what was written to the file.
    auto db = bench::must(store::open(path), "open");
    bench::Way way;
    way.bodies = false;
    const bench::Filled filled = bench::fill_cache(db, kMessages, way);
    spread_tags(db, filled.folders);
    std::vector<settings::Tag> list;
    for (int t = 0; t < kTags; ++t) list.push_back({tag_name(t), t % 25, ""});
    bench::must(tags::save_tags(db, list), "save tags");
  }

  ui::mod::App app;
  app.store.emplace(bench::must(store::open(path), "open again"));
  ui::mod::ListModel list;
  // The app keeps a plain pointer, so the list must stay alive while frames are drawn.
  app.actions.list = &list;
  list.messages = bench::must(
      store::list_messages(*app.store, model::ListSource{model::ListSource::Folder{"mb0-f0"}},
                           false, 500),
      "list inbox");
  app.actions.tags = tags::load_tags(*app.store);
  std::printf("tags: %zu messages, %d tags, %d runs, target under 500 ms for the counts\n",
              kMessages, kTags, kRuns);

  print("floor: one count per tag", timed([&] {
          for (const auto& t : app.actions.tags)
            (void)store::count_messages(*app.store, tags::tag_query(t.name), false);
        }));
  ui::mod::TagsPageState page;
  const Figure page_counts = timed([&] {
    // Clears the record of the last count, so that each run counts afresh.
    page.counted_at.reset();
    (void)ui::tags_ui::page_counts(app, page);
  });
  print("Tags page counts (all tags)", page_counts);
  const Figure unread = timed([&] { ui::mod::tags_reload(app); });
  print("section unread counts (reload)", unread);
  // Adds two medians, say 120 + 80 = 200 ms, to hold against the 500 ms target; the floor is not
  // part of it.
  std::printf("%-34s %9.3f ms\n", "counts in total (medians)", page_counts.median + unread.median);

  std::optional<bench::HeadlessToolkit> toolkit;
  toolkit.emplace();
  std::vector<std::string> ids;
  for (size_t i = 0; i < 20 && i < list.messages.size(); ++i) ids.push_back(list.messages[i].id);
  print("picker frame, 200 tags, 20 messages",
        timed(
            [&] {
              // The picker is opened again before each frame, so the figure holds the opening as
              // well as the drawing.
              ui::mod::open_tag_picker(app, ids);
              frame([&] { ui::tags_ui::show_tag_picker(app); });
            },
            20));
  // The counts above went into a local page state, not the app's own. This untimed frame lets the
  // page do its first count outside the figure; the time kept next shows whether a later frame
  // counted again.
  frame([&] { ui::tags_ui::show_tags_page(app); });
  const auto counted = app.actions.tags_page.counted_at;
  print("Tags page frame, counted before",
        timed([&] { frame([&] { ui::tags_ui::show_tags_page(app); }); }, 20));
  std::printf("page recounted while open: %s\n",
              app.actions.tags_page.counted_at == counted ? "no" : "yes");
  toolkit.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
