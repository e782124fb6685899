// The tag picker, the tags menu, the colour grid, the Tags page, "Delete
// tag?" and the folder pane's Tags section, over a scratch cache; the
// drawn parts in a plain test window.
#include <gtest/gtest.h>

#include <set>

#include "store/queue.hpp"
#include "tags/tags.hpp"
#include "ui/mod/actions_fixture.hpp"
#include "ui/tags_ui/tags_ui.hpp"
#include "ui/widgets/test_window.hpp"

namespace ui::tags_ui {
namespace {

using mod::testing::Ids;

// Keeps the order of the list, so a comparison with an Ids checks the sorting as well as the
// names.
std::vector<std::string> names(const std::vector<Tag>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.name);
  return out;
}

// The expected rows fix how the picker matches: the query is a piece of the displayed name in any
// case, so "re" finds Green and Red. "red category" finds no row, since the displayed name is just
// "Red", yet it offers no create row either, because a tag with that full name exists.
TEST(PickerRows, DefaultTags) {
  // Sorted here because picker_rows is expected to give its rows by name, as the case with the
  // empty query lists them.
  const auto defaults = [] {
    auto list = tags::default_tags();
    tags::sort_tags(list);
    return list;
  }();
  struct Case {
    const char* query;
    Ids rows;
    bool create;
    const char* trimmed;
  };
  const Case cases[] = {
      {"red", {"Red category"}, false, "red"},
      {"red category", {}, false, "red category"},
      {"re", {"Green category", "Red category"}, true, "re"},
      {" Team ", {}, true, "Team"},
      {"",
       {"Blue category", "Green category", "Orange category", "Purple category", "Red category",
        "Yellow category"},
       false,
       ""},
  };
  for (const auto& c : cases) {
    const PickerRows rows = picker_rows(defaults, c.query);
    EXPECT_EQ(names(rows.tags), c.rows) << c.query;
    EXPECT_EQ(rows.create, c.create) << c.query;
    EXPECT_EQ(rows.trimmed, c.trimmed) << c.query;
    // The create row counts as one more row after the tags: "re" gives 2 tags + 1 = 3, " Team "
    // gives 0 + 1 = 1.
    EXPECT_EQ(rows.count(), c.rows.size() + (c.create ? 1 : 0)) << c.query;
  }
  EXPECT_EQ(picker_rows({}, "").count(), 0u);
  EXPECT_EQ(create_row_text("Team"), "Create tag \xe2\x80\x9cTeam\xe2\x80\x9d");
}

// The highlight stops at both ends instead of wrapping. Five presses of Down over 3 rows end on
// index 2, and Up on row 0 stays there, where a plain decrement of a size_t would jump to a huge
// index. With 0 rows Down must leave 0, so the last index can't be taken as count - 1 unchecked.
TEST(PickerKeys, ArrowsStayWithinTheRows) {
  size_t row = 0;
  for (int i = 0; i < 5; ++i) picker_keys({.down = true}, 3, row);
  EXPECT_EQ(row, 2u);
  row = 0;
  picker_keys({.up = true}, 3, row);
  EXPECT_EQ(row, 0u);
  picker_keys({.down = true}, 0, row);
  EXPECT_EQ(row, 0u);
}

TEST(PickerTexts, TitleMarksColoursAndCounts) {
  EXPECT_EQ(picker_title(1), "Tag 1 message");
  EXPECT_EQ(picker_title(2), "Tag 2 messages");
  EXPECT_EQ(menu_mark_text(Mark::None), "     ");
  EXPECT_EQ(menu_mark_text(Mark::Some), "\xe2\x80\x93   ");
  EXPECT_EQ(menu_mark_text(Mark::All), "\xee\x81\xac  ");
  // A menu label is the mark's text, a square, two spaces and the displayed name, which drops "
  // category". The menu tests below look for labels built this way.
  EXPECT_EQ(menu_label(Mark::None, {"Blue category", 7, ""}), "     \xe2\x96\xa0  Blue");
  EXPECT_EQ(messages_text(1), "1 message");
  EXPECT_EQ(messages_text(0), "0 messages");
  EXPECT_EQ(remove_from_messages_text(1), "Also remove it from the 1 message that have it");
  // The colour for an index outside the palette's 0 to 24: 25 is the first one past the end, and
  // -1 is below the start.
  const theme::Color grey = theme::rgb(0x8A8899);
  EXPECT_EQ(tag_colour(25), grey);
  EXPECT_EQ(tag_colour(30), grey);
  EXPECT_EQ(tag_colour(-1), grey);
  EXPECT_NE(tag_colour(0), grey);
  // New colours step through the 25 palette entries by 7. The picker starts from the number of
  // tags: 6 * 7 = 42, and 42 % 25 = 17. The page's add steps on from the colour before: (21 + 7) %
  // 25 = 3.
  EXPECT_EQ(picker_new_color(6), 17);
  EXPECT_EQ(next_add_color(21), 3);
  EXPECT_EQ(section_hover_text({"A", 0, ""}), "Not in Outlook's category list yet");
  EXPECT_EQ(section_hover_text({"A", 0, "srv"}), "Drop messages here to tag them");
}

TEST(ColorGrid, RowsOfNineNineAndSevenAndOneOutline) {
  testing::TestWindow window;
  const auto drawn = window.frame([] { (void)color_grid(3); });
  // Groups the drawn cells by their top edge. The map is ordered by y, so the counts come out from
  // the top row down, and 9 + 9 + 7 makes the 25 palette entries.
  std::map<float, int> per_row;
  for (const auto& item : drawn) ++per_row[item.min.y];
  std::vector<int> rows;
  for (const auto& [y, n] : per_row) rows.push_back(n);
  EXPECT_EQ(rows, (std::vector<int>{9, 9, 7}));
  // -1 and 25 lie just outside the palette and outline no cell; a valid index outlines exactly
  // one.
  for (int32_t current : {-1, 25, 3}) {
    int outlined = 0;
    for (int32_t cell = 0; cell < tags::kPaletteSize; ++cell)
      outlined += grid_outlined(cell, current) ? 1 : 0;
    EXPECT_EQ(outlined, current == 3 ? 1 : 0) << current;
  }
  // A click answers the cell's index.
  std::optional<int32_t> chosen;
  // Cells are found by their palette name. The current colour stays 3 throughout, so the 10 in the
  // answer comes from the click.
  ASSERT_TRUE(window.click(std::string(tags::palette_entry(10).name), [&] {
    if (auto c = color_grid(3)) chosen = c;
  }));
  EXPECT_EQ(chosen, 10);
}

// Builds on the fixture of the action tests, which supplies the app, its store and its messages,
// and adds a window to draw in. Tests that save their own tag list must call tags_reload
// afterwards, because the app works on the copy in app_.actions.tags.
class Tags : public mod::testing::Actions {
 protected:
  void SetUp() override {
    Actions::SetUp();
    // The default tags, as a first start has them.
    mod::tags_reload(app_);
  }
  // Goes through the queue like a real change, so it leaves a Categorize entry of its own; tests
  // that count entries take the number after calling this. The reload at the end lets the loaded
  // messages show the new categories.
  void set_categories(const std::string& id, int64_t mailbox, Ids categories) {
    ASSERT_TRUE(
        mod::queue_op(app_, mailbox, model::Op{model::Op::Categorize{{id}, std::move(categories)}})
            .ok());
    load_list();
  }
  // The messages' categories lists queued, by message, in order.
  std::vector<std::pair<std::string, Ids>> categorized() {
    // Gives one entry for each Categorize operation, named by its first message id, and skips
    // operations of other kinds. An operation over several messages would show just the first of
    // them.
    std::vector<std::pair<std::string, Ids>> out;
    for (const auto& p : queued())
      if (const auto* c = std::get_if<model::Op::Categorize>(&p.op.value))
        out.emplace_back(c->ids.front(), c->categories);
    return out;
  }
  // The second counter starts at 1 rather than 0, so a test can see that finish_picker sets it
  // back.
  reading::TagPickerRequest picker(Ids ids, std::string query = "") {
    return reading::TagPickerRequest{std::move(ids), std::move(query), {0, 1}};
  }
  testing::TestWindow window_;
};

// Of the four ids, a1 and a2 have the tag (capitals don't matter), a3 lacks it and the last isn't
// loaded, so it is left out of the count. Two of three gives Some, and Enter on a mixed tag adds
// it where it is missing instead of removing it.
TEST_F(Tags, MarksCountLoadedMessagesAndEnterGivesItToAll) {
  set_categories("a1", me_, {"Blue category"});
  set_categories("a2", me_, {"blue CATEGORY"});
  const Ids ids{"a1", "a2", "a3", "not-loaded"};
  EXPECT_EQ(loaded_targets(app_, ids).size(), 3u);
  EXPECT_EQ(mark_for("Blue category", loaded_targets(app_, ids)), Mark::Some);
  // With no messages to look at the mark is None; a bare "all of them have it" test would be true
  // for an empty list.
  EXPECT_EQ(mark_for("Blue category", {}), Mark::None);
  const PickerRows rows = picker_rows(app_.actions.tags, "blue");
  ASSERT_EQ(names(rows.tags), Ids{"Blue category"});
  const size_t before = queued().size();
  // The fourth argument is the row Enter chose, the last whether Escape was pressed in the same
  // frame.
  finish_picker(app_, picker(ids, "blue"), rows, 0, false);
  // Only the message without it changes; the picker stays for the next tag.
  ASSERT_EQ(queued().size(), before + 1);
  EXPECT_EQ(categorized().back(), (std::pair<std::string, Ids>{"a3", {"Blue category"}}));
  load_list();
  EXPECT_EQ(mark_for("Blue category", loaded_targets(app_, ids)), Mark::All);
  ASSERT_TRUE(app_.reading.tag_picker);
  EXPECT_EQ(app_.reading.tag_picker->filter, "");
  EXPECT_EQ(app_.reading.tag_picker->counters[0], 0);
  EXPECT_EQ(app_.reading.tag_picker->counters[1], 0);
  // Toggled again, it goes from all three.
  finish_picker(app_, picker(ids), picker_rows(app_.actions.tags, "blue"), 0, false);
  load_list();
  EXPECT_EQ(mark_for("Blue category", loaded_targets(app_, ids)), Mark::None);
}

TEST_F(Tags, CreatingFromThePicker) {
  // Taken before the new tag is saved, because its colour comes from the old count: six default
  // tags give 6 * 7 % 25 = 17.
  const size_t count = app_.actions.tags.size();
  const Ids ids{"a1", "h1"};
  const PickerRows rows = picker_rows(app_.actions.tags, " Team ");
  ASSERT_TRUE(rows.create);
  // The index one past the last tag means the create row. Unlike a toggle, a successful creation
  // closes the picker.
  finish_picker(app_, picker(ids, " Team "), rows, rows.tags.size(), false);
  EXPECT_FALSE(app_.reading.tag_picker);
  const auto list = tags::load_tags(db());
  auto it = std::find_if(list.begin(), list.end(), [](const Tag& t) { return t.name == "Team"; });
  ASSERT_NE(it, list.end());
  EXPECT_EQ(it->color, static_cast<int32_t>((count * 7) % 25));
  EXPECT_EQ(toast_texts().back(), "Created and applied \"Team\"");
  EXPECT_EQ(stored("a1").categories, Ids{"Team"});
  EXPECT_EQ(stored("h1").categories, Ids{"Team"});

  // A refused name keeps the picker and its query.
  const PickerRows refused = picker_rows(app_.actions.tags, "a,b");
  finish_picker(app_, picker(ids, "a,b"), refused, refused.tags.size(), false);
  ASSERT_TRUE(app_.reading.tag_picker);
  EXPECT_EQ(app_.reading.tag_picker->filter, "a,b");
  EXPECT_EQ(app_.toasts.back().text, "Tag names can't contain commas or semicolons.");
  EXPECT_EQ(app_.toasts.back().kind, mod::ToastKind::Error);

  // Enter with no rows does nothing; Escape closes after the frame's choice.
  app_.reading.tag_picker.reset();
  // The request was reset just before, so finding it set afterwards shows that finish_picker puts
  // back the one it was handed when the picker stays open.
  finish_picker(app_, picker(ids), PickerRows{}, 0, false);
  EXPECT_TRUE(app_.reading.tag_picker);
  app_.reading.tag_picker.reset();
  // Enter and Escape in one frame: the tag is applied first, then the picker closes.
  finish_picker(app_, picker({"a2"}), picker_rows(app_.actions.tags, "red"), 0, true);
  EXPECT_FALSE(app_.reading.tag_picker);
  EXPECT_EQ(stored("a2").categories, Ids{"Red category"});
}

TEST_F(Tags, ThePickerCardTakesItsKeysBeforeTheField) {
  app_.reading.tag_picker = reading::TagPickerRequest{{"a1", "a2"}, "", {0, 0}};
  auto draw = [this] { show_tag_picker(app_); };
  window_.frame(draw);
  EXPECT_TRUE(window_.find("\xee\x85\xbf Tag 2 messages"));
  EXPECT_TRUE(window_.find("Blue"));
  EXPECT_TRUE(
      window_.find("Enter toggles \xc2\xb7 \xe2\x86\x91\xe2\x86\x93 move \xc2\xb7 Esc closes"));
  // Eight presses over six tags stop at index 5, the last row.
  for (int i = 0; i < 8; ++i) window_.key(ImGuiKey_DownArrow, draw);
  ASSERT_TRUE(app_.reading.tag_picker);
  EXPECT_EQ(app_.reading.tag_picker->counters[0], 5);
  // A typed letter goes into the field and the highlight back to the top.
  ImGui::GetIO().AddInputCharacter('e');
  window_.frame(draw);
  window_.frame(draw);
  ASSERT_TRUE(app_.reading.tag_picker);
  EXPECT_EQ(app_.reading.tag_picker->filter, "e");
  // All six default names contain an "e", so the list didn't get shorter. The highlight returns to
  // 0 because the text changed, not because its row vanished.
  EXPECT_EQ(app_.reading.tag_picker->counters[0], 0);
  // Escape closes and leaves the text alone until then.
  window_.key(ImGuiKey_Escape, draw);
  EXPECT_FALSE(app_.reading.tag_picker);
}

TEST_F(Tags, TheTagsMenu) {
  set_categories("a1", me_, {"Green category"});
  std::optional<mod::TagMenuAction> chosen;
  // The ids are captured by copy because the parameter is gone once the inner lambda is returned;
  // the rest outlives the frames and is captured by reference. A frame without a choice leaves an
  // earlier one in place.
  auto draw = [&](Ids ids) {
    return [&, ids] {
      if (auto c = show_tags_menu(app_, ids)) chosen = c;
    };
  };
  // One of the two messages has Green, which draws the dash of Mark::Some. With a1 alone the same
  // row gets the tick.
  window_.frame(draw({"a1", "a2"}));
  const auto texts = window_.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "\xe2\x80\x93   \xe2\x96\xa0  Green"),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "     \xe2\x96\xa0  Blue"), texts.end());
  window_.frame(draw({"a1"}));
  EXPECT_TRUE(window_.find("\xee\x81\xac  \xe2\x96\xa0  Green"));
  // An id that isn't loaded leaves no targets, so the tags are still listed, each with the empty
  // mark.
  window_.frame(draw({"gone"}));
  for (const auto& t : app_.actions.tags)
    EXPECT_TRUE(window_.find("     \xe2\x96\xa0  " + tags::display_name(t.name))) << t.name;
  for (const char* fixed :
       {"\xee\x84\xbd  New tag\xe2\x80\xa6  (Ctrl+T)", "\xee\x86\xb2  Clear all tags",
        "\xee\x85\x94  Manage tags\xe2\x80\xa6"})
    EXPECT_TRUE(window_.find(fixed)) << fixed;
  ASSERT_TRUE(window_.click("\xee\x84\xbd  New tag\xe2\x80\xa6  (Ctrl+T)", draw({"a1"})));
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(std::holds_alternative<mod::TagMenuAction::NewTag>(chosen->value));
}

TEST_F(Tags, ThePageAddsWithTurningColoursAndKeepsRefusedText) {
  // Starts from an empty list, so the colours turn from 0: 0, 7, 14.
  ASSERT_TRUE(tags::save_tags(db(), {}).ok());
  mod::tags_reload(app_);
  auto draw = [this] { show_tags_page(app_); };
  const std::string add = "\xee\x84\xbd  Add tag";
  for (const char* name : {"One", "Two", "Three"}) {
    // The name is put straight into the page's state instead of being typed. It is cleared once
    // the tag is added and kept when the name is refused.
    app_.actions.tags_page.new_name = name;
    ASSERT_TRUE(window_.click(add, draw)) << name;
    EXPECT_EQ(app_.actions.tags_page.new_name, "") << name;
  }
  std::map<std::string, int32_t> colours;
  for (const auto& t : tags::load_tags(db())) colours[t.name] = t.color;
  EXPECT_EQ(colours, (std::map<std::string, int32_t>{{"One", 0}, {"Two", 7}, {"Three", 14}}));
  EXPECT_EQ(toast_texts().back(), "Tag \"Three\" added");

  app_.actions.tags_page.new_name = "tWO";
  ASSERT_TRUE(window_.click(add, draw));
  // Another frame, so that the error set by the click is drawn before the test looks for it.
  window_.frame(draw);
  EXPECT_TRUE(window_.find("There's already a tag called \"tWO\"."));
  EXPECT_EQ(app_.actions.tags_page.new_name, "tWO");
  // Made here, not yet on the server.
  EXPECT_TRUE(window_.find("\xee\x82\x8d not in Outlook yet"));
  EXPECT_TRUE(window_.find("0 messages"));
}

TEST_F(Tags, ThePageCountsOncePerChangeAndRenames) {
  ASSERT_TRUE(tags::save_tags(db(), {{"Work", 2, "srv"}, {"Home", 4, ""}}).ok());
  set_categories("a1", me_, {"Work"});
  mod::tags_reload(app_);
  auto draw = [this] { show_tags_page(app_); };
  window_.frame(draw);
  EXPECT_TRUE(window_.find("1 message"));
  // The second frame must leave this as it was: the page reuses its message counts while nothing
  // has changed, instead of counting on each frame.
  const auto counted = app_.actions.tags_page.counted_at;
  window_.frame(draw);
  EXPECT_EQ(app_.actions.tags_page.counted_at, counted);

  // Renamed to other capitals: accepted, the old tag left out of the check.
  ASSERT_TRUE(window_.click("\xee\x93\xb0", draw));
  ASSERT_TRUE(app_.actions.tags_page.rename);
  EXPECT_EQ(app_.actions.tags_page.rename->text, "Home");
  mod::TagsPageState page = std::move(app_.actions.tags_page);
  // The rename goes by the two names passed in, not by the row being edited, which is Home here.
  // Success clears both the edit and the error.
  submit_rename(app_, page, "Work", "WORK");
  EXPECT_FALSE(page.rename);
  EXPECT_FALSE(page.error);
  EXPECT_EQ(names(tags::load_tags(db())), (Ids{"Home", "WORK"}));
  // Refused, since another tag is now "WORK" and names are compared without regard to capitals.
  submit_rename(app_, page, "Home", "work");
  EXPECT_EQ(page.error, "There's already a tag called \"work\".");
}

TEST_F(Tags, DeletingAsksFirst) {
  ASSERT_TRUE(tags::save_tags(db(), {{"Work", 2, ""}, {"Home", 4, ""}}).ok());
  set_categories("a1", me_, {"Work"});
  mod::tags_reload(app_);
  auto draw = [this] {
    show_tags_page(app_);
    confirm_delete_tag(app_);
  };
  // Home: no message has it, so no check box.
  std::vector<widgets::DrawnItem> trash;
  for (const auto& i : window_.frame(draw))
    if (i.text == "\xee\x86\x8e") trash.push_back(i);
  ASSERT_EQ(trash.size(), 2u);
  // Clicked by position, because both trash glyphs have the same text. The first belongs to Home.
  window_.click_at(trash[0], draw);
  ASSERT_TRUE(app_.actions.tags_page.pending_delete);
  EXPECT_EQ(app_.actions.tags_page.pending_delete->name, "Home");
  window_.frame(draw);
  EXPECT_TRUE(window_.find("Delete \"Home\" from your tag list?"));
  for (const auto& i : window_.frame(draw))
    EXPECT_EQ(i.text.find("Also remove"), std::string::npos);
  ASSERT_TRUE(window_.click("Delete", draw));
  EXPECT_FALSE(app_.actions.tags_page.pending_delete);
  EXPECT_EQ(toast_texts().back(), "Tag \"Home\" deleted");
  EXPECT_EQ(names(tags::load_tags(db())), Ids{"Work"});

  // Work: one message, the box offered; Cancel changes nothing.
  app_.actions.tags_page.pending_delete = mod::TagsPageState::Deletion{"Work", 1, false};
  window_.frame(draw);
  EXPECT_TRUE(window_.find("Also remove it from the 1 message that have it"));
  ASSERT_TRUE(window_.click("Cancel", draw));
  EXPECT_FALSE(app_.actions.tags_page.pending_delete);
  EXPECT_EQ(names(tags::load_tags(db())), Ids{"Work"});
  // Calls the answer directly with the box ticked (the last field), so the tag also leaves the one
  // message that has it.
  answer_delete(app_, {"Work", 1, true}, DeleteAnswer::Delete);
  EXPECT_EQ(toast_texts().back(), "Tag \"Work\" deleted and removed from 1 message");
  EXPECT_TRUE(stored("a1").categories.empty());
}

TEST_F(Tags, TheSection) {
  ASSERT_TRUE(tags::save_tags(db(), {{"Blue category", 7, "srv"}, {"Team", 30, ""}}).ok());
  set_categories("a1", me_, {"Team"});
  mod::tags_reload(app_);
  std::vector<SectionRow> rows;
  std::map<std::string, SectionRowResult> answers;
  // Plays the folder pane's row: it records what the section asks to draw and answers with the
  // result set for that label, or with an empty one.
  auto row = [&](const SectionRow& r) {
    rows.push_back(r);
    ImGui::Button(r.label.c_str());
    auto it = answers.find(r.label);
    return it == answers.end() ? SectionRowResult{} : it->second;
  };
  std::optional<TagNavigation> go;
  const std::optional<std::string> shown = tags::tag_query("Team");
  window_.frame([&] { go = show_tags_section(app_, row, shown); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "Blue");
  EXPECT_FALSE(rows[0].selected);
  EXPECT_TRUE(rows[1].selected);
  EXPECT_EQ(rows[1].count, 1);
  // Team was saved with colour 30, outside the palette, so its icon gets the same grey as -1.
  EXPECT_EQ(rows[1].icon_colour, tag_colour(-1));
  EXPECT_FALSE(go);

  // Two dropped messages, one of which has the tag: only the other changes.
  const size_t before = queued().size();
  // The callback appends, so the rows of the frame before must go first.
  rows.clear();
  // Answers are keyed by the displayed label, hence "Blue" and not "Blue category". The drop and
  // the click are handled in the same frame.
  answers["Team"].dropped = {"a1", "a2"};
  answers["Blue"].clicked = true;
  window_.frame([&] { go = show_tags_section(app_, row, std::nullopt); });
  ASSERT_EQ(queued().size(), before + 1);
  EXPECT_EQ(categorized().back(), (std::pair<std::string, Ids>{"a2", {"Team"}}));
  EXPECT_EQ(toast_texts().back(), "Tagged \"Team\"");
  ASSERT_TRUE(go);
  // The query needs the full stored name to match messages; the title shows the short one.
  EXPECT_EQ(go->query, tags::tag_query("Blue category"));
  EXPECT_EQ(go->title, "Blue");
}

TEST_F(Tags, TheRowMenuFillsItsSlots) {
  SectionSlots slots;
  auto menu = [&] {
    // Opened again on each frame, since choosing an item closes the popup and the second click
    // needs it back.
    ImGui::OpenPopup("m");
    if (ImGui::BeginPopup("m")) {
      tag_row_menu("Blue category", 7, slots);
      ImGui::EndPopup();
    }
  };
  ASSERT_TRUE(window_.click("\xee\x82\x98  Open in new pane", menu));
  ASSERT_TRUE(window_.click("\xee\x85\x94  Manage tags\xe2\x80\xa6", menu));
  // Filled by hand, without the colour grid, so that all three slots are set when they are applied
  // together.
  slots.colour.emplace("Blue category", 12);
  ASSERT_TRUE(tags::save_tags(db(), {{"Blue category", 7, "srv"}}).ok());
  mod::tags_reload(app_);
  apply_section_slots(app_, slots);
  ASSERT_EQ(app_.panes.pane_events.size(), 1u);
  const auto* open = std::get_if<mod::pane_event::OpenInNewPane>(&app_.panes.pane_events[0]);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->title, "Blue");
  EXPECT_EQ(open->source,
            model::ListSource{model::ListSource::Query{tags::tag_query("Blue category")}});
  EXPECT_EQ(tags::load_tags(db())[0].color, 12);
  EXPECT_TRUE(app_.settings_open);
  EXPECT_EQ(app_.settings_tab, mod::SettingsTab::Tags);
  // Applying empties the slots, so a later call wouldn't repeat the same actions.
  EXPECT_FALSE(slots.open || slots.colour || slots.manage);
}

TEST_F(Tags, APushedTagsChangeReloadsTheList) {
  ASSERT_TRUE(tags::save_tags(db(), {{"From the server", 3, "srv"}}).ok());
  // Saving alone doesn't touch the app's copy, so it still has the old tags here; the event is
  // what brings the saved list in and marks the message list dirty.
  EXPECT_NE(names(app_.actions.tags), Ids{"From the server"});
  mod::handle_engine_event(app_, engine::EngineEvent::TagsChanged{});
  EXPECT_EQ(names(app_.actions.tags), Ids{"From the server"});
  EXPECT_TRUE(app_.list_dirty);
}

}  // namespace
}  // namespace ui::tags_ui
