// The rich view and the reading-pane body drawn in a toolkit context without
// a window: what they record, cache and report, found through the item probe.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "store/store.hpp"

#include "ui/mod/message_list.hpp"
#include "ui/richview/body.hpp"
#include "ui/richview/mail.hpp"
#include "ui/richview/view.hpp"
#include "ui/support/fake_host.hpp"
#include "ui/support/solid_png.hpp"
#include "ui/theme/fonts.hpp"
#include "util/base64.hpp"

namespace ui::richview {
namespace {

// Draws into a bare ImGui context. The item probe notes the label and rectangle of what the view
// draws, frame() refreshes those notes, and click() uses them to aim the pointer. The tests then
// look at the notes, the fake host or the app's state.
class View : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing a settings file in the working directory, which would
    // carry window state from one run to the next.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 800);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->AddFontDefault();
    // The pixels aren't used; the call builds the font atlas, which has to exist before the first
    // frame when no renderer does it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    app.host = &host;
    app.reading.list = &list;
    set_item_probe([this](const std::string& label, ImVec2 a, ImVec2 b) {
      // emplace keeps the first rectangle when a label is drawn twice in a frame. With two tag
      // chips, a click on their shared remove glyph therefore hits the first chip's.
      items.emplace(label, ImVec4(a.x, a.y, b.x, b.y));
    });
  }
  void TearDown() override {
    // The probe outlives the fixture unless it is taken back, and its lambda holds a pointer to
    // this object.
    set_item_probe(nullptr);
    ImGui::DestroyContext();
  }

  // One frame; the pointer at `mouse`, pressed when `down`.
  void frame(const std::function<void()>& draw, ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    // A release is written here only when the pointer is off the window. With a position given and
    // `down` false, button 0 stays as it is, so click() has to clear the button itself before its
    // last frame.
    if (down || mouse.x < 0) io.MouseDown[0] = down;
    // The notes describe the latest frame alone, so a missing label means that it wasn't drawn in
    // that frame.
    items.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
  }
  // Clicks the labelled item: hover, press, release.
  void click(const std::string& label, const std::function<void()>& draw, int button = 0) {
    // The first frame finds out where the item is now, with the pointer away from it. An item that
    // isn't there ends only this helper, not the test.
    frame(draw);
    ASSERT_TRUE(items.count(label)) << label;
    const ImVec4 r = items[label];
    const ImVec2 at((r.x + r.z) / 2, (r.y + r.w) / 2);
    // A frame of hovering comes before the press, since ImGui lets an item become active only once
    // the pointer is over it.
    frame(draw, at);
    ImGui::GetIO().MouseDown[button] = true;
    frame(draw, at, button == 0);
    ImGui::GetIO().MouseDown[button] = false;
    // The click takes effect during this frame, which may already have drawn the old state. Tests
    // that look at the result on screen draw one more.
    frame(draw, at, false);
  }
  size_t count_with(const std::string& part) const {
    size_t n = 0;
    // Counts distinct labels: items drawn under the same label share one entry and count once.
    for (const auto& [label, rect] : items) n += label.find(part) != std::string::npos;
    return n;
  }

  testing::FakeHost host;
  mod::App app;
  mod::ListModel list;
  // Rectangles as (left, top, right, bottom), keyed by label.
  std::map<std::string, ImVec4> items;
};

store::Message message(const std::string& id, const std::string& from = "a@x.example") {
  store::Message m;
  m.id = id;
  m.subject = "S";
  m.from_addr = from;
  return m;
}

TEST_F(View, PreviewIsCachedOnceAndRestoresThePictureContext) {
  // A made-up outer context with an unlikely position. show_html() must put it back when done, or
  // pictures drawn after a nested preview would be looked up in the wrong message.
  app.reading.pictures = reading::PictureContext{"outer", {}, 7, false};
  auto draw = [&] { show_html(app, "<p>Hello <a href='https://a.example'>there</a></p>", true); };
  frame(draw);
  frame(draw);
  // Two frames with equal HTML leave a single entry, so the second frame reused the first one's
  // document.
  EXPECT_EQ(app.reading.documents.entries.size(), 1u);
  ASSERT_TRUE(app.reading.pictures);
  EXPECT_EQ(app.reading.pictures->message_id, "outer");
  EXPECT_EQ(app.reading.pictures->cid_position, 7u);
  EXPECT_TRUE(items.count("target:https://a.example"));
}

// Code's face starts with ASCII only: drawing code, and only code, asks the
// atlas for the rebuild that gives it the other characters.
TEST_F(View, DrawingCodeAsksForCodesFullFace) {
  theme::FontAtlas atlas(theme::find_system_fonts());
  ImGuiIO& io = ImGui::GetIO();
  ASSERT_TRUE(atlas.build(io.Fonts));
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The atlas has other fonts than the ones SetUp() built it with, so it is built again before a
  // frame uses it.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  use_fonts(&atlas.fonts(), &atlas);
  frame([&] { show_html(app, "<p>Plain words only</p>", false); });
  // The negative case comes first, while the atlas hasn't yet been given any code to draw.
  EXPECT_FALSE(atlas.waiting());
  frame([&] { show_html(app, "<pre>make build</pre>", false); });
  EXPECT_TRUE(atlas.waiting());
  // The view keeps the pointers it was given, so they are cleared before the local atlas goes out
  // of scope.
  use_fonts(nullptr, nullptr);
}

TEST_F(View, LinksOpenOnlyForWebAndMailAddresses) {
  const std::string html =
      "<p><a href='file:///etc/passwd'>local</a></p><p><a href='smb://host/share'>share</a></p>"
      "<p><a href='https://ok.example/'>web</a></p>";
  auto draw = [&] { show_html(app, html, false); };
  click("target:file:///etc/passwd", draw);
  click("target:smb://host/share", draw);
  click("target:https://ok.example/", draw);
  // Comparing the whole list shows both that the web link went out and that the two clicks before
  // it handed nothing to the host.
  EXPECT_EQ(host.opened, (std::vector<std::string>{"https://ok.example/"}));
}

TEST_F(View, BannerForRemotePicturesInQuotesButNotForTheTrackingPicture) {
  // A remote picture counts even inside a quote, while the tracking picture's address and a "cid:"
  // picture bring up no banner.
  struct Case {
    std::string html;
    bool banner;
  } cases[] = {
      {"<p>Hi</p><blockquote><p>x</p><img src='https://cdn.example/a.png' alt='A'></blockquote>",
       true},
      {"<p>Hi</p><img src='https://team.tamsivane.app/o/1234.gif' alt=''>", false},
      {"<p>Hi</p><img src='cid:logo' alt='Logo'>", false},
  };
  for (const auto& c : cases) {
    store::MessageBody body{"m", true, c.html, ""};
    frame([&] { show_message_body(app, message("m"), body); });
    EXPECT_EQ(items.count("Show pictures"), c.banner ? 1u : 0u) << c.html;
    // The cases share the id "m", so the cache is emptied to keep one case from being drawn from
    // another's document.
    app.reading.documents = {};
  }
  // "Show pictures" lasts for this message only.
  store::MessageBody body{"m", true, cases[0].html, ""};
  auto draw = [&] { show_message_body(app, message("m"), body); };
  click("Show pictures", draw);
  // The frame in which the click took effect could still hold the banner, so the check looks at a
  // fresh one.
  frame(draw);
  EXPECT_FALSE(items.count("Show pictures"));
  EXPECT_TRUE(app.reading.pictures_shown.count("m"));
}

TEST_F(View, AlwaysShowFromAddsTheSenderOnce) {
  // mkdtemp() writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/tv-view-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  auto db = store::open(dir + "/cache.db");
  ASSERT_TRUE(db.ok());
  app.store.emplace(std::move(db).value());
  // A stored list that can't be parsed counts as empty: the click replaces it with a list of one
  // sender and doesn't fail.
  ASSERT_TRUE(store::set_setting(*app.store, "img_allow", "not json").ok());
  store::MessageBody body{"m", true, "<p>Hi</p><img src='https://cdn.example/a.png'>", ""};
  // The sender is written in mixed case, but the button and the stored list both carry it in lower
  // case, so later messages match however the address is spelled.
  auto draw = [&] { show_message_body(app, message("m", "Ann@Shop.Example"), body); };
  click("Always show from ann@shop.example", draw);
  EXPECT_EQ(store::get_setting(*app.store, "img_allow"), R"(["ann@shop.example"])");
  EXPECT_TRUE(app.reading.pictures_shown.count("m"));
  // Another message from the sender: allowed by the list now.
  EXPECT_TRUE(pictures_allowed(app, message("m2", "ann@shop.example")));
  // The store is closed before the folder with its file is removed.
  app.store.reset();
  std::filesystem::remove_all(dir);
}

TEST_F(View, QuickCopyStripShowsTwelveChips) {
  std::string text;
  // The step gives twenty different six-digit codes, from 100000 and 107919 up to 250461. They
  // have to differ, because equal labels would share one entry in `items` and spoil the count of
  // twelve.
  for (int i = 0; i < 20; ++i)
    text += "Code " + std::to_string(100000 + i * 7919) + " is yours.\n\n";
  store::MessageBody body{"q", false, text, text};
  frame([&] { show_message_body(app, message("q"), body); });
  EXPECT_EQ(count_with("##qc"), 12u);
  store::MessageBody none{"n", false, "Nothing to copy here.", ""};
  frame([&] { show_message_body(app, message("n"), none); });
  EXPECT_EQ(count_with("##qc"), 0u);
}

TEST_F(View, CopyTextAndTheToast) {
  store::MessageBody body{"c", false, "First line.\n\nSecond one.", ""};
  auto draw = [&] { show_message_body(app, message("c"), body); };
  click("\xee\x82\x9e  Copy text", draw);
  EXPECT_EQ(host.clipboard_text, "First line.\n\nSecond one.");
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(app.toasts.empty());
  EXPECT_EQ(app.toasts.back().text, "Copied message text: First line.\n\nSecond one.");
}

TEST_F(View, BodyAreaStates) {
  // The body passed below is null, so the area has to choose between its error and downloading
  // states from what the list model holds.
  const auto m = message("b");
  auto draw = [&] {
    mail::message_body_area(app, m, nullptr, theme::rgb(0x555555), theme::rgb(0xFF0000));
  };
  // Another message's error isn't shown.
  list.body_error = std::pair<std::string, std::string>{"other", "timed out"};
  frame(draw);
  EXPECT_FALSE(items.count("Try again"));
  // The error is a pair of message id and text, and it shows only when the id is that of the
  // message being drawn.
  list.body_error = std::pair<std::string, std::string>{"b", "timed out"};
  // The message is already marked as being fetched. "Try again" must send a new request all the
  // same and not take the mark as a reason to skip it.
  list.fetching_bodies.insert("b");
  auto [tx, rx] = util::make_channel<engine::FastCommand>();
  auto [etx, erx] = util::make_channel<engine::EngineEvent>();
  (void)etx;
  // The link holds the sending end of the command channel; the test keeps `rx` to read what the
  // pane asked the engine for.
  app.engine = mod::EngineLink{{}, tx, std::move(erx), {}};
  click("Try again", draw);
  EXPECT_FALSE(list.body_error);
  auto got = rx.try_recv();
  ASSERT_TRUE(got.value);
  EXPECT_EQ(std::get<engine::FastCommand::FetchBody>(got.value->value).message_id, "b");
}

TEST_F(View, InlineMenuAndAddresses) {
  // The shared mailbox stands first on purpose: the new message must come from 7, so simply taking
  // the first entry, 5, would fail.
  app.mailboxes = {store::Mailbox{5, "team@x.example", "Team", store::MailboxKind::Shared},
                   store::Mailbox{7, "me@x.example", "Me", store::MailboxKind::Primary}};
  std::vector<std::pair<std::optional<int64_t>, std::string>> composed;
  app.reading.compose_to = [&](mod::App&, std::optional<int64_t> from, const std::string& to) {
    composed.emplace_back(from, to);
  };
  const std::string html = "<p>Code 483920 or write ann@x.example</p><p>Plain words only</p>";
  auto draw = [&] { show_html(app, html, false); };
  // A click on an address starts a message from the first primary mailbox.
  click("target:ann@x.example", draw);
  ASSERT_EQ(composed.size(), 1u);
  EXPECT_EQ(composed[0].first, 7);
  EXPECT_EQ(composed[0].second, "ann@x.example");
  // A right click on the code offers "Copy code", which copies it.
  click("target:483920", draw, 1);
  // The right click opens the menu, and its entries are there to be found a frame later.
  frame(draw);
  ASSERT_TRUE(items.count("\xee\x82\x9e  Copy code"));
  click("\xee\x82\x9e  Copy code", draw);
  EXPECT_EQ(host.clipboard_text, "483920");
  EXPECT_EQ(app.toasts.back().text, "Copied text: 483920");
}

TEST_F(View, TagChipsReplyButtonsAndTheirRequests) {
  std::vector<std::string> queries, removed;
  std::vector<model::ReplyKind> replies;
  app.reading.show_query = [&](mod::App&, const std::string& q, const std::string& title) {
    queries.push_back(q + " | " + title);
  };
  app.reading.set_categories = [&](mod::App&, const std::vector<std::string>& ids,
                                   const std::string& c, bool add) {
    removed.push_back(ids[0] + " " + c + (add ? " add" : " remove"));
  };
  app.reading.start_reply = [&](mod::App&, const store::Message&, model::ReplyKind k) {
    replies.push_back(k);
  };
  auto m = message("t");
  // The first name is shown as "Green", without its last word; the second has quotes inside, which
  // would break a quoted search term.
  m.categories = {"Green category", "Say \"hi\""};
  // Holds `m` by reference, so clearing its categories at the end of the test reaches the next
  // frame.
  auto draw = [&] { mail::reading_pane_header(app, m, true); };
  click("\xee\x85\xbf Green", draw);
  click("\xee\x85\xbf Say \"hi\"", draw);
  // The query keeps the full name "Green category" while the title is the short one. For the other
  // tag the inner quotes leave the query, giving tag:"Say hi", and stay in the title.
  EXPECT_EQ(queries, (std::vector<std::string>{"tag:\"Green category\" | Green",
                                               "tag:\"Say hi\" | Say \"hi\""}));
  click("\xee\x86\xb2", draw);  // the first chip's remove glyph
  // Removal too uses the full category name, not the shortened text on the chip.
  EXPECT_EQ(removed, (std::vector<std::string>{"t Green category remove"}));
  click("\xee\x84\xbd Tag", draw);
  ASSERT_TRUE(app.reading.tag_picker);
  EXPECT_EQ(app.reading.tag_picker->targets, (std::vector<std::string>{"t"}));
  // Wide: the labels carry their words.
  click("\xee\x88\xaa Reply", draw);
  click("\xee\x88\xab Reply All", draw);
  click("\xee\x88\xa9 Forward", draw);
  EXPECT_EQ(replies,
            (std::vector<model::ReplyKind>{model::ReplyKind::Reply, model::ReplyKind::ReplyAll,
                                           model::ReplyKind::Forward}));
  // Narrow: glyphs only.
  ImGui::GetIO().DisplaySize = ImVec2(700, 800);
  // frame() sizes the test window from DisplaySize each time, so the header is now laid out 700
  // wide where it had 1000.
  frame(draw);
  EXPECT_FALSE(items.count("\xee\x88\xaa Reply"));
  EXPECT_TRUE(items.count("\xee\x88\xaa"));
  // No categories: neither chips nor the Tag button.
  m.categories.clear();
  frame(draw);
  EXPECT_FALSE(items.count("\xee\x84\xbd Tag"));
}

TEST_F(View, TheAssistantsOfferAndBarsGoThroughTheirSeamsInOrder) {
  std::vector<std::string> calls;
  auto m = message("s");
  const auto draw = [&] { mail::reading_pane_header(app, m, true); };
  frame(draw);  // no seams: nothing of the assistant
  EXPECT_EQ(count_with("Summarize"), 0u);

  // The offer below reads this by reference on each frame, so setting it to false later takes the
  // button away without a new callback.
  bool offered = true;
  app.reading.summary_offer = [&](mod::App&, const store::Message&,
                                  const store::MessageBody*) -> std::optional<std::string> {
    if (!offered) return std::nullopt;
    return std::string("Ylvan gateway");
  };
  app.reading.start_summary = [&](mod::App&, const store::Message& s) {
    calls.push_back("summary " + s.id);
  };
  app.reading.followup_reminder_bar = [&](mod::App&, const store::Message&) {
    calls.push_back("followup");
  };
  app.reading.reading_pane_ai_bar = [&](mod::App&, const store::Message&) {
    calls.push_back("ai bar");
  };
  app.reading.ai_draft_bar = [&](mod::App&, const store::Message&) { calls.push_back("draft"); };
  app.reading.instant_replies = [&](mod::App&, const store::Message&, const store::MessageBody*) {
    calls.push_back("instant");
  };
  frame(draw);
  EXPECT_EQ(calls, (std::vector<std::string>{"followup", "ai bar", "draft", "instant"}));
  // The bars are called on every drawn frame, so the notes of this one are dropped before the
  // click adds more.
  calls.clear();
  click("Summarize", draw);
  // click() draws four frames and the four bars each add a note in all of them, 16 in total, so
  // only the summary's own entries are counted.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "summary s"), 1);
  offered = false;
  frame(draw);
  EXPECT_FALSE(items.count("Summarize"));
}

TEST_F(View, InlinePicturesWithoutContentIdsFetchTheBodyOnce) {
  auto [tx, rx] = util::make_channel<engine::FastCommand>();
  auto [etx, erx] = util::make_channel<engine::EngineEvent>();
  (void)etx;
  app.engine = mod::EngineLink{{}, tx, std::move(erx), {}};
  store::MessageBody body{"p", true, "<p>Hi</p><img src='cid:logo@x'>", ""};
  // The empty last field is the missing content id: the "cid:" address in the body can't be
  // matched by name, only by the order of the inline pictures.
  body.attachments = {model::Attachment{"1", "logo.png", 10, "image/png", true, ""}};
  for (int i = 0; i < 3; ++i) frame([&] { show_message_body(app, message("p"), body); });
  // The same body under another ImGui id. If the view remembered its request by ImGui id, this
  // frame would ask for the body again.
  frame([&] {
    ImGui::PushID("elsewhere");
    show_message_body(app, message("p"), body);
    ImGui::PopID();
  });
  // The body once, and the picture (matched by its position) once.
  int fetches = 0, loads = 0;
  for (auto got = rx.try_recv(); got.value; got = rx.try_recv()) {
    fetches += std::holds_alternative<engine::FastCommand::FetchBody>(got.value->value);
    if (const auto* load = std::get_if<engine::FastCommand::LoadAttachment>(&got.value->value)) {
      // The key is made of the message's id and the attachment's, not of the address in the HTML.
      EXPECT_EQ(load->key, "cid:p:1");
      ++loads;
    }
  }
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(loads, 1);
}

// Textures without a GL context: each one a new number.
class CountingMaker : public images::TextureMaker {
 public:
  // Counts up before returning, so the first texture is 1 and 0 is never given out.
  uint64_t make(const images::Rgba&) override { return ++made_; }
  void free(uint64_t) override {}
  int max_side() override { return 4096; }

 private:
  uint64_t made_ = 0;
};

std::string data_address(const std::string& bytes) {
  return "data:image/png;base64," + util::base64_encode(bytes);
}

TEST_F(View, PicturesTakeTheirDrawnSizeOnceDecodedAndThePlaceholderOtherwise) {
  app.pictures.textures = std::make_unique<images::TextureCache>(std::make_unique<CountingMaker>(),
                                                                 nullptr, images::TextureOptions{});
  // A small PNG that says it is 30,000 × 30,000 pixels.
  std::string huge = testing::solid_png(0x808080, 2, 2);
  // In a PNG the width starts at byte 16 and the height at byte 20, each as four bytes with the
  // highest first. 30000 fits in the lower two, 117 and 48, since 117 × 256 + 48 = 30000.
  for (int i : {16, 20}) {
    huge[i] = 0;
    huge[i + 1] = 0;
    huge[i + 2] = static_cast<char>(30000 >> 8);
    huge[i + 3] = static_cast<char>(30000 & 255);
  }
  const std::string wide = data_address(testing::solid_png(0xD00000, 200, 100));
  // At 1200 × 300 the width is cut to 820 and the height follows: 300 × 820 / 1200 = 205. A
  // placeholder is 140 × 28 when the markup gives no size. A given width or height replaces its
  // part, but a height of 10 is raised to 24.
  struct Case {
    std::string src, attrs;
    float width, height;
  } cases[] = {
      {wide, "", 200, 100},                           // its own pixels
      {wide, "width='100'", 100, 50},                 // the width given, by its aspect
      {wide, "width='1200' height='300'", 820, 205},  // both given, no wider than 820
      {data_address(huge), "", 140, 28},              // too many pixels: no bytes
      {"data:image/png;base64,bm90IGEgcGljdHVyZQ", "height='50'", 140, 50},  // bad Base64
      {"cid:nobody@x", "width='300' height='60'", 300, 60},                  // no attachment
      {"https://cdn.example/p.png", "width='300' height='10'", 300, 24},     // held back
  };
  for (const auto& c : cases) {
    const std::string html = "<img src='" + c.src + "' " + c.attrs + ">";
    const std::string label = "picture:" + c.src;
    // Frames until the picture's decode, if any, has ended, and one more.
    const std::vector<model::Attachment> none;
    // Asks for the picture under the same address as the HTML does, to follow its decode. `none`
    // is a named vector so that it outlives the reference whichever way that holds it.
    const images::PictureRef ref{"", none, c.src, 0, false};
    // At most 500 rounds with a 2 ms pause each, so a decode that never ends leads to a failed
    // size check and not to a test that hangs.
    for (int i = 0; i < 500; ++i) {
      frame([&] { show_html(app, html, false); });
      images::frame_step(app.pictures);
      const auto key = images::picture_key(ref);
      const auto state = app.pictures.loader.pictures.find(key.value_or(""));
      // The order matters: a picture without a key looks up the empty string, finds no entry and
      // stops here, before *key or state->second is touched.
      if (state == app.pictures.loader.pictures.end() ||
          images::texture_for(app.pictures, *key, state->second).kind !=
              images::Texture::Kind::Decoding)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    frame([&] { show_html(app, html, false); });
    ASSERT_TRUE(items.count(label)) << html;
    const ImVec4 r = items[label];
    // Only the first 40 characters of the address go into the message, as a "data:" address holds
    // the entire picture.
    EXPECT_EQ(r.z - r.x, c.width) << c.attrs << " " << c.src.substr(0, 40);
    EXPECT_EQ(r.w - r.y, c.height) << c.attrs << " " << c.src.substr(0, 40);
  }
  images::close_pictures(app.pictures);
}

TEST_F(View, ReadingPaneStates) {
  auto draw = [&] { mail::reading_pane(app); };
  frame(draw);
  EXPECT_TRUE(items.count("Select an item to read"));
  list.open_header = message("o");
  frame(draw);
  EXPECT_TRUE(items.count("avatar"));
  // The open message is still set, so this shows that a selection of several takes precedence over
  // it.
  list.selection = {"o", "p"};
  frame(draw);
  EXPECT_TRUE(items.count("2 items selected"));
  EXPECT_FALSE(items.count("avatar"));
}

TEST_F(View, AttachmentChipOpensAndItsMenuSaves) {
  auto [tx, rx] = util::make_channel<engine::FastCommand>();
  auto [etx, erx] = util::make_channel<engine::EngineEvent>();
  (void)etx;
  app.engine = mod::EngineLink{{}, tx, std::move(erx), {}};
  const model::Attachment report{"a1", "report.pdf", 2048, "application/pdf", false, ""};
  const model::Attachment logo{"a2", "logo.png", 10, "image/png", true, "logo"};
  list.open_header = message("f");
  // The inline logo is listed first, so the chip for the report can't come from simply taking the
  // first attachment.
  list.open_body = store::MessageBody{"f", false, "See attached.", "", {logo, report}};
  auto draw = [&] { mail::reading_pane(app); };
  frame(draw);
  EXPECT_FALSE(items.count("attachment:logo.png")) << "inline attachments get no chip";
  // A plain click saves the file and opens it, which gives the first command its open flag; the
  // menu's entry further down only saves.
  click("attachment:report.pdf", draw);
  click("attachment:report.pdf", draw, 1);
  frame(draw);
  click("Save to Downloads", draw);
  std::vector<engine::FastCommand::SaveAttachment> sent;
  for (auto got = rx.try_recv(); got.value; got = rx.try_recv())
    if (auto* s = std::get_if<engine::FastCommand::SaveAttachment>(&got.value->value))
      sent.push_back(*s);
  // Fatal, since the checks below index both entries.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].message_id, "f");
  EXPECT_EQ(sent[0].attachment, report);
  EXPECT_TRUE(sent[0].open);
  EXPECT_FALSE(sent[1].open);
}

TEST_F(View, MessageTabOfAMissingMessage) {
  // No store has been opened in this test, so the tab must also cope with having nowhere to look,
  // and it shows the same notice as for a deleted message.
  frame([&] { mail::message_tab(app, "gone"); });
  EXPECT_TRUE(items.count("This message was moved or deleted."));
}

}  // namespace
}  // namespace ui::richview
