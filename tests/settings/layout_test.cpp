/*
 * Checks how the pane layout and the agenda pane's settings are written as JSON and read back. A
 * workspace is a tree of Split and Leaf nodes, and the tabs of a leaf refer by id to entries in
 * the separate surfaces list. The tests start from a full round trip and then take the parts one
 * by one: sizes, optional fields, surface kinds and nodes. Records can be read as an object or as
 * an array in field order, and much of the checking is about what each form accepts when something
 * is missing, extra or of the wrong type.
 */
#include <gmock/gmock.h>

#include "helpers.hpp"
#include "settings/layout.hpp"

using namespace settings_test;
using namespace settings;
using ::testing::HasSubstr;

namespace {

// Builds a row of two leaves: leaf 3 shows surface 1, and leaf 4 holds surfaces 2 and 6 with 6
// active. Ids don't repeat across leaves, the split and surfaces, and next equals the highest one
// in use.
Workspace mail_and_today() {
  Workspace ws;
  Split split{5, true, {}, {64.0f, 36.0f}};
  split.children.push_back(Node{Leaf{3, {1}, 1}});
  split.children.push_back(Node{Leaf{4, {2, 6}, 6}});
  // The split is copied into the node here, so its children must be added before.
  ws.root = Node{split};
  ws.surfaces = {{1, {SurfaceKind::Mail{0}}, "Inbox"},
                 {2, {SurfaceKind::Calendar{}}, ""},
                 {6, {SurfaceKind::Message{"AAMk="}}, "Re: hi"}};
  ws.focused = 3;
  ws.next = 6;
  return ws;
}

// A layout is written as an array of three: the workspace, a map whose integer keys become quoted
// text, and a flag.
TEST(PaneLayout, LayoutTextRoundTrip) {
  Layout l{mail_and_today(), {{0, "{\"folder\":\"x\"}"}}, true};
  const std::string text = write(l);
  EXPECT_EQ(
      text,
      R"([{"root":{"Split":{"id":5,"row":true,"children":[{"Leaf":{"id":3,"tabs":[1],"active":1}},)"
      R"({"Leaf":{"id":4,"tabs":[2,6],"active":6}}],"sizes":[64.0,36.0]}},)"
      R"("surfaces":[{"id":1,"kind":{"Mail":0},"title":"Inbox"},{"id":2,"kind":"Calendar","title":""},)"
      R"({"id":6,"kind":{"Message":"AAMk="},"title":"Re: hi"}],"focused":3,"next":6,"zoomed":null},)"
      R"({"0":"{\"folder\":\"x\"}"},true])");
  EXPECT_EQ(read_ok<Layout>(text), l);

  l.workspace.zoomed = 4;
  EXPECT_EQ(read_ok<Layout>(write(l)).workspace.zoomed, 4u);

  // Two elements are too few and four too many; the array must have exactly three.
  EXPECT_THAT(
      read_error<Layout>(R"([{"root":{"Leaf":[1,[],0]},"surfaces":[],"focused":1,"next":1},{}])"),
      HasSubstr("invalid length 2"));
  EXPECT_THAT(read_error<Layout>(
                  R"([{"root":{"Leaf":[1,[],0]},"surfaces":[],"focused":1,"next":1},{},true,1])"),
              HasSubstr("invalid length 4"));
}

TEST(PaneLayout, SizesAreShortestFloat32Text) {
  // As doubles these floats would print with long tails, such as 0.10000000149011612 for 0.1f.
  Split s{1, false, {Node{Leaf{2, {}, 0}}, Node{Leaf{3, {}, 0}}}, {0.1f, 0.7f}};
  const std::string text = write(Node{s});
  EXPECT_THAT(text, HasSubstr(R"("sizes":[0.1,0.7])"));
  EXPECT_EQ(std::get<Split>(read_ok<Node>(text).v).sizes, s.sizes);
  // A whole number is accepted as a size, and 0.30000001192092896, the double nearest to 0.3f,
  // narrows back to that same float.
  EXPECT_EQ(
      std::get<Split>(
          read_ok<Node>(
              R"({"Split":{"id":1,"row":false,"children":[],"sizes":[64,0.30000001192092896]}})")
              .v)
          .sizes,
      (std::vector<float>{64.0f, 0.3f}));
  EXPECT_THAT(read_error<Node>(R"({"Split":{"id":1,"row":false,"children":[],"sizes":["1"]}})"),
              HasSubstr("expected f32"));
}

TEST(PaneLayout, WorkspaceAndSurfaceFields) {
  const char* leaf = R"({"Leaf":{"id":1,"tabs":[],"active":0}})";
  auto ws = read_ok<Workspace>(std::string(R"({"root":)") + leaf +
                               R"(,"surfaces":[],"focused":1,"next":1})");
  // zoomed may be left out, both in an object and at the end of an array, and is still written as
  // null. The four fields before it are required.
  EXPECT_FALSE(ws.zoomed);
  EXPECT_THAT(write(ws), HasSubstr(R"("zoomed":null)"));
  EXPECT_FALSE(read_ok<Workspace>(std::string("[") + leaf + ",[],1,1]").zoomed);
  EXPECT_FALSE(read_ok<Workspace>(std::string("[") + leaf + ",[],1,1,null]").zoomed);
  EXPECT_THAT(read_error<Workspace>(std::string("[") + leaf + ",[],1]"),
              HasSubstr("struct Workspace with 5 elements"));
  EXPECT_THAT(read_error<Workspace>(std::string(R"({"root":)") + leaf +
                                    R"(,"surfaces":[],"focused":-1,"next":1})"),
              HasSubstr("expected u64"));

  // A missing title reads as empty, in the array form too, but an explicit null is refused: the
  // default covers absence, not a wrong type.
  EXPECT_EQ(read_ok<Surface>(R"({"id":1,"kind":"Tasks"})").title, "");
  EXPECT_EQ(read_ok<Surface>(R"([1,"People"])").kind, SurfaceKind{SurfaceKind::People{}});
  EXPECT_THAT(read_error<Surface>(R"({"id":1,"kind":"Tasks","title":null})"),
              HasSubstr("invalid type: null"));
  EXPECT_THAT(read_error<Surface>(R"([1])"), HasSubstr("struct Surface with 3 elements"));
  EXPECT_THAT(read_error<Surface>(R"(7)"), HasSubstr("expected struct Surface"));
}

// A kind without data reads from its bare name or from an object holding null, and is written back
// as the bare name. A kind with data needs the object form.
TEST(PaneLayout, SurfaceKindForms) {
  EXPECT_EQ(read_ok<SurfaceKind>(R"("Calendar")"), SurfaceKind{SurfaceKind::Calendar{}});
  EXPECT_EQ(read_ok<SurfaceKind>(R"({"Calendar":null})"), SurfaceKind{SurfaceKind::Calendar{}});
  EXPECT_EQ(write(read_ok<SurfaceKind>(R"({"Calendar":null})")), R"("Calendar")");
  // The largest unsigned 32-bit value; one more is refused below.
  EXPECT_EQ(read_ok<SurfaceKind>(R"({"Mail":4294967295})"),
            SurfaceKind{SurfaceKind::Mail{4294967295u}});

  // Rows with an empty error text match whatever message comes, so they ask only that the read
  // fails. An object must name exactly one kind.
  expect_errors<SurfaceKind>({
      {R"("Mail")", "unit variant, expected newtype variant"},
      {R"("Message")", "unit variant, expected newtype variant"},
      {R"({"Mail":4294967296})", "expected u32"},
      {R"({"Mail":-1})", "expected u32"},
      {R"({"Message":null})", "expected a string"},
      {R"({"Calendar":1})", "expected unit variant"},
      {R"("calendar")", "unknown variant `calendar`"},
      {R"({"Tasks":null,"People":null})", ""},
      {R"({})", ""},
      {R"(3)", "expected enum SurfaceKind"},
  });
}

TEST(PaneLayout, NodeForms) {
  // The array form follows field order: id 7, tabs 1 and 2, active 2.
  EXPECT_EQ(read_ok<Node>(R"({"Leaf":[7,[1,2],2]})"), (Node{Leaf{7, {1, 2}, 2}}));
  expect_errors<Node>({
      {R"("Leaf")", "unit variant, expected struct variant"},
      {R"("Tree")", "unknown variant `Tree`, expected `Leaf` or `Split`"},
      {R"({"leaf":{"id":1,"tabs":[],"active":0}})", "unknown variant `leaf`"},
      {R"({"Leaf":{"id":1,"tabs":[],"active":0},"Split":{}})", ""},
      {R"({"Leaf":[1,[]]})", "struct variant Node::Leaf with 3 elements"},
      {R"({"Split":[1,true,[]]})", "struct variant Node::Split with 4 elements"},
      {R"({"Leaf":{"id":1,"tabs":[]}})", "missing field `active`"},
      {R"({"Leaf":{"id":1,"tabs":[],"active":0,"id":2}})", "duplicate field `id`"},
      {R"({"Leaf":"x"})", "expected struct variant Node::Leaf"},
      {R"({"Split":{"id":1,"row":1,"children":[],"sizes":[]}})", "expected a boolean"},
  });

  // Children nest as deep as the reader's limit allows.
  std::string deep;
  // Each split adds three JSON levels, the outer object, its body and the children array. Thirty
  // of them make 90, and the leaf with its tabs brings the total to 93, below the limit of 127.
  for (int i = 0; i < 30; ++i) deep += R"({"Split":{"id":1,"row":true,"sizes":[],"children":[)";
  deep += R"({"Leaf":{"id":2,"tabs":[],"active":0}})";
  for (int i = 0; i < 30; ++i) deep += "]}}";
  // The input puts sizes before children while the writer puts them after, so the texts differ in
  // order and only their lengths can be compared.
  EXPECT_EQ(write(read_ok<Node>(deep)).size(), deep.size());
}

TEST(AgendaPane, SavedRecordAndDays) {
  EXPECT_EQ(write(Saved{}), R"({"show":true,"dock":"Right","collapsed":false,"days":7})");
  EXPECT_EQ(read_ok<Saved>(R"({"show":false,"dock":{"Bottom":null},"collapsed":true,"days":30})"),
            (Saved{false, Dock::Bottom, true, 30}));
  EXPECT_THAT(read_error<Saved>(R"([true,"Left",false])"),
              HasSubstr("struct Saved with 4 elements"));
  EXPECT_THAT(read_error<Saved>(R"({"show":true,"dock":"left","collapsed":false,"days":7})"),
              HasSubstr("unknown variant"));
  EXPECT_THAT(read_error<Saved>(R"({"show":true,"dock":"Left","collapsed":false,"days":1.5})"),
              HasSubstr("floating point"));

  // Builds a stored setting whose other members differ from the defaults, so a fallback of the
  // whole record can be told from a fallback of days alone. A null pointer leaves days out.
  auto agenda = [](const char* days) {
    return agenda_from_setting(std::string(R"({"show":false,"dock":"Top","collapsed":true)") +
                               (days ? std::string(",\"days\":") + days : std::string()) + "}");
  };
  EXPECT_EQ(agenda("14"), (Saved{false, Dock::Top, true, 14}));
  EXPECT_EQ(agenda("30").days, 30);
  // 10 and -1 are replaced by 7 while the other members are kept.
  for (const char* days : {"7", "10", "-1"})
    EXPECT_EQ(agenda(days), (Saved{false, Dock::Top, true, 7}));
  // A missing days makes the record unreadable, so everything returns to the defaults, including
  // show and dock.
  EXPECT_EQ(agenda(nullptr), Saved{});
  EXPECT_EQ(agenda_from_setting(std::nullopt), (Saved{true, Dock::Right, false, 7}));
}

}  // namespace
