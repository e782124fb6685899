// A plain test window that draws the reading pane (or a message tab) of one
// message from a scratch cache, for the gui tests. The store, the message to
// open and the mode come from the arguments; what the window did goes into
// files of the data folder the tests read: "items.txt" (where the labelled
// controls are), "opened.txt" (addresses handed to the opener, which opens
// nothing), "toasts.txt". A file "changed" in the data folder stands for an
// engine notice that the stored messages changed. The window stands in for
// the engine's attachment fetches: the bytes of attachment {id} are the file
// "attachment-{id}" of the data folder (none when it is missing).
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "store/bodies.hpp"
#include "store/mailboxes.hpp"
#include "store/messages.hpp"
#include "ui/images/pictures.hpp"
#include "ui/mod/app.hpp"
#include "ui/mod/message_list.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/support/program_window.hpp"
#include "ui/support/window_report.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class TestHost : public ui::mod::Host {
 public:
  TestHost(GLFWwindow* w, fs::path dir) : window_(w), dir_(std::move(dir)) {}
  void request_repaint() override { glfwPostEmptyEvent(); }
  void request_repaint_after(std::chrono::nanoseconds) override {}
  void set_clipboard(const std::string& text) override {
    glfwSetClipboardString(window_, text.c_str());
  }
  std::string clipboard() override {
    const char* s = glfwGetClipboardString(window_);
    return s ? s : "";
  }
  bool open_address(const std::string& address) override {
    std::ofstream(dir_ / "opened.txt", std::ios::app) << address << "\n";
    return true;
  }
  bool open_file(const fs::path& file) override { return open_address(file.string()); }
  void set_title(const std::string&) override {}
  void start_move() override {}
  void start_resize(ui::mod::ResizeEdge) override {}
  void set_maximized(bool) override {}
  void minimize() override {}
  void close() override {}
  void cancel_close() override {}
  void raise() override {}
  std::optional<bool> system_dark() override { return false; }
  std::optional<bool> focused() override { return true; }
  std::optional<bool> maximized() override { return false; }
  Clock::time_point now() override { return Clock::now(); }
  int64_t wall_now() override { return 1'700'000'000; }

 private:
  GLFWwindow* window_;
  fs::path dir_;
};

// Answers the attachment fetches the view asked for, as the fast worker would.
void answer_fetches(ui::mod::App& app, util::Receiver<engine::FastCommand>& fast,
                    const fs::path& dir) {
  for (auto cmd = fast.try_recv(); cmd.has_value(); cmd = fast.try_recv()) {
    const auto* load = std::get_if<engine::FastCommand::LoadAttachment>(&cmd.value->value);
    if (!load) continue;
    std::shared_ptr<const engine::Bytes> bytes;
    std::ifstream in(dir / ("attachment-" + load->attachment.id), std::ios::binary);
    if (in)
      bytes = std::make_shared<const engine::Bytes>(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>());
    ui::images::store_fetched(app.pictures.loader, load->key, std::move(bytes));
  }
}

using ui::testing::write_if_changed;

}  // namespace

int main(int argc, char** argv) {
  std::string store_path, open_id, tab_id;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--store") store_path = argv[i + 1];
    if (k == "--open") open_id = argv[i + 1];
    if (k == "--tab") tab_id = argv[i + 1];
  }
  const char* dir_env = std::getenv("TAMSIVANE_DATA_DIR");
  if (!dir_env || store_path.empty()) return 2;
  const fs::path dir = dir_env;

  ui::testing::ProgramWindow window(1000, 820, "Tamsivane reading test", 0);
  if (!window.ok()) return 4;
  ImGuiIO& io = ImGui::GetIO();
  ui::theme::FontAtlas fonts(ui::theme::find_system_fonts());
  if (!fonts.build(io.Fonts)) return 5;

  TestHost host(window.glfw(), dir);
  ui::mod::App app;
  app.host = &host;
  auto opened = store::open(store_path);
  if (!opened.ok()) return 6;
  app.store.emplace(std::move(opened).value());
  if (auto mailboxes = store::list_mailboxes(*app.store); mailboxes.ok())
    app.mailboxes = *mailboxes;
  ui::theme::apply_theme(app.palette, false);
  app.pictures = ui::images::start_pictures(dir, [] { glfwPostEmptyEvent(); });
  auto [fast_tx, fast_rx] = util::make_channel<engine::FastCommand>();
  app.engine.emplace(ui::mod::EngineLink{{}, fast_tx, {}, {}});

  ui::mod::ListModel list;
  app.reading.list = &list;
  if (!open_id.empty()) {
    if (auto m = store::get_message(*app.store, open_id); m.ok() && *m) list.open_header = **m;
    if (auto b = store::get_body(*app.store, open_id); b.ok() && *b) list.open_body = **b;
    list.open_message = open_id;
    if (!list.open_body)
      list.body_error = std::pair<std::string, std::string>{open_id, "The server timed out"};
  }
  app.reading.compose_to = [&dir](ui::mod::App&, std::optional<int64_t>, const std::string& to) {
    std::ofstream(dir / "composed.txt", std::ios::app) << to << "\n";
  };

  std::map<std::string, std::string> items;
  ui::richview::set_item_probe([&items](const std::string& label, ImVec2 a, ImVec2 b) {
    std::ostringstream row;
    row << static_cast<int>(a.x) << " " << static_cast<int>(a.y) << " " << static_cast<int>(b.x)
        << " " << static_cast<int>(b.y);
    items.emplace(label, row.str());  // the first one drawn under a label wins
  });
  std::string last_items, last_toasts;

  while (window.open()) {
    glfwWaitEventsTimeout(0.1);
    if (fs::exists(dir / "changed")) {
      fs::remove(dir / "changed");
      ui::reading::note_engine_event(app.reading, engine::EngineEvent::MessagesChanged{});
    }
    answer_fetches(app, fast_rx, dir);
    ui::images::frame_step(app.pictures);
    if (fonts.rebuild_due(Clock::now()) && fonts.rebuild(io.Fonts, Clock::now()))
      window.reload_fonts();
    window.begin_frame();
    ui::richview::use_fonts(&fonts.fonts(), &fonts);
    items.clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##reading", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (!tab_id.empty())
      ui::mail::message_tab(app, tab_id);
    else
      ui::mail::reading_pane(app);
    ImGui::End();
    window.end_frame(1);

    std::string listing;
    for (const auto& [label, rect] : items) listing += rect + " " + label + "\n";
    write_if_changed(dir / "items.txt", listing, last_items);
    std::string toasts;
    for (const auto& t : app.toasts) toasts += t.text + "\n";
    write_if_changed(dir / "toasts.txt", toasts, last_toasts);
  }
  ui::images::close_pictures(app.pictures);
  return 0;
}
