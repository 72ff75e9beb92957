// The opinion panel's rules without views: border and placeholder, which
// edits the text takes, the phrases and their list's size, the function
// menu's items and what a touch closes.
#include <gtest/gtest.h>

#include "workflow/opinions/OpinionPanel.h"

namespace {

using namespace nimbra::workflow::opinions;

// In these rows the placeholder is hidden exactly when the text is non-empty. The required answer,
// passed as text, matters to the border only while there is no opinion.
TEST(OpinionPanelRulesTest, BorderAndPlaceholder) {
  struct Case {
    const char* name;
    TextLook look;
    Border border;
    bool placeholderHidden;
  };
  // Empty text with "false" gives Grey from initialLook but Unset from lookAfterChange. Unset
  // after a change means the border is left as it was, so the two functions can't share one rule.
  const Case cases[] = {
      {"an opinion present, required", initialLook("同意", "true"), Border::Grey, true},
      {"none present, required", initialLook("", "true"), Border::Red, false},
      {"none present, optional", initialLook("", "false"), Border::Grey, false},
      {"none present, a missing answer", initialLook("", "(null)"), Border::Unset, false},
      {"present, a missing answer", initialLook("x", "(null)"), Border::Grey, true},
      {"text deleted, required", lookAfterChange("", "true"), Border::Red, false},
      {"one character typed", lookAfterChange("a", "true"), Border::Grey, true},
      {"text deleted, optional: the border stays", lookAfterChange("", "false"), Border::Unset, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.look.border, c.border) << c.name;
    EXPECT_EQ(c.look.placeholderHidden, c.placeholderHidden) << c.name;
  }
}

// The second argument is the length of the selection being replaced. A lone line break counts as
// the return key unless that length is exactly 1: 0 and 3 are refused, 1 is taken as text.
TEST(OpinionPanelRulesTest, ReturnOnlyOverOneSelectedCharacter) {
  EXPECT_FALSE(decideEdit("\n", 0).accept);
  EXPECT_TRUE(decideEdit("\n", 0).hideKeyboard);
  EXPECT_FALSE(decideEdit("\n", 3).accept);
  EXPECT_TRUE(decideEdit("\n", 1).accept);
  EXPECT_FALSE(decideEdit("\n", 1).hideKeyboard);
  EXPECT_TRUE(decideEdit("a\n", 0).accept) << "a pasted line break is text";
  EXPECT_TRUE(decideEdit("x", 0).accept);
}

TEST(OpinionPanelRulesTest, PhrasesAndTheirList) {
  // The bare 7 is skipped because it is no object, while the entry without a value is kept with an
  // empty one, so three elements give two phrases.
  const auto phrases = parsePhrases(R"({"phrases":[{"name":"同意","value":"同意。"},7,{"name":"n"}]})");
  ASSERT_EQ(phrases.size(), 2u);
  EXPECT_EQ(phrases[0].value, "同意。");
  EXPECT_EQ(phrases[1].value, "");
  for (const char* bad : {"", "x", "[]", R"({"phrases":"a"})", R"({"other":[]})"})
    EXPECT_TRUE(parsePhrases(bad).empty()) << bad;

  const double T = 165;
  struct Case {
    const char* name;
    size_t count;
    platform::Size pixels;
    double height, row;
    bool scrolls;
  };
  // At 640x1136 the list stays T high with quarter rows whatever the count. Elsewhere rows are T /
  // 2 and the height grows to a cap of 2 * T: three rows take 247.5, while five would need 412.5,
  // so they get 330 and scroll.
  const Case cases[] = {
      {"640x1136, three", 3, {640, 1136}, T, T / 4, true},
      {"640x1136, one", 1, {640, 1136}, T, T / 4, true},
      {"640x960, two", 2, {640, 960}, T, T / 2, false},
      {"640x960, three", 3, {640, 960}, 1.5 * T, T / 2, false},
      {"640x960, four", 4, {640, 960}, 2 * T, T / 2, false},
      {"640x960, five", 5, {640, 960}, 2 * T, T / 2, true},
      {"750x1334, three", 3, {750, 1334}, 1.5 * T, T / 2, false},
  };
  for (const Case& c : cases) {
    const auto size = phraseListSize(T, c.count, c.pixels);
    EXPECT_DOUBLE_EQ(size.height, c.height) << c.name;
    EXPECT_DOUBLE_EQ(size.rowHeight, c.row) << c.name;
    EXPECT_EQ(size.scrolls, c.scrolls) << c.name;
  }
  EXPECT_EQ(appendPhrase("", "同意。"), "同意。");
  EXPECT_EQ(appendPhrase("好", "同意。"), "好同意。");
}

TEST(OpinionPanelRulesTest, MenuItemsBySignature) {
  const auto six = menuItems("true");
  // Asserted, since six[5] below would read past the end of a shorter list.
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[5].titleKey, "Electronic signature");
  EXPECT_EQ(six[5].icon, "p3-icon2.png");
  EXPECT_EQ(six[0].titleKey, "Album");
  EXPECT_EQ(six[0].icon, "p3-icon5.png");
  EXPECT_EQ(six[3].icon, "p3-icon1.png");
  EXPECT_EQ(menuItems("false").size(), 5u);
  EXPECT_TRUE(menuItems("").empty());
  EXPECT_TRUE(menuItems("(null)").empty());
}

TEST(OpinionPanelRulesTest, TouchesAboveTheSheet) {
  struct Case {
    double y;
    bool listOpen, recorderUp;
    TouchOutcome outcome;
  };
  // An open list wins at any height, even 300 and even under the recorder. With no list open, the
  // recorder blocks the touch, and otherwise only a y below 75 closes the panel.
  const Case cases[] = {
      {74, false, false, TouchOutcome::ClosePanel}, {74, true, false, TouchOutcome::CloseList},
      {74, false, true, TouchOutcome::Nothing},     {74, true, true, TouchOutcome::CloseList},
      {75, false, false, TouchOutcome::Nothing},    {300, true, false, TouchOutcome::CloseList},
  };
  for (const Case& c : cases)
    EXPECT_EQ(touchEnded(c.y, c.listOpen, c.recorderUp), c.outcome) << c.y << c.listOpen << c.recorderUp;
}

}  // namespace
