#pragma once
// The parts of the card an entry is drawn on, shared by the two entry rows
// (the timeline's StatusCell and the work log's MyWeiboCell): the rounded
// white card, the framed title dock, the entry's text, the bottom dock
// with its stars, dividers and comment buttons, the position rows with
// their button for the rest, the avatar and the mood's picture. The rows
// differ in what their title dock holds and in what a touch means; the
// buttons made here are connected by the row.
//
// Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "microblog/entries/StarView.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/View.h"

namespace nimbra::microblog::card {

inline constexpr const char* kFont = "MicrosoftYaHei";
// The thin lines round the card and its docks.
inline const platform::Color kBorderGrey = platform::Color::white(217.0 / 255);
// The bottom dock's ground.
inline const platform::Color kDockGrey = platform::Color::rgb255(245, 248, 251);
// The words of the dock's buttons and of the more-positions button.
inline const platform::Color kButtonGrey = platform::Color::white(184.0 / 255);

// A one-line label on a clear ground, cut at its end.
std::shared_ptr<platform::Label> label(const platform::Font& font, const platform::Color& colour,
                                       platform::TextAlignment alignment = platform::TextAlignment::Left);

// The rounded white card with its thin frame, added to `contentView`.
std::shared_ptr<platform::View> addCard(platform::View& contentView);

// The title dock framed by a thin line, taking touches, added to `card`.
std::shared_ptr<platform::Label> addTitleDock(platform::View& card);

// The entry's text: 12-point dark grey, wrapped at words, added to `card`.
std::shared_ptr<platform::RichTextLabel> addEntryText(platform::View& card);

// The bottom dock, added to `card`: the stars (at the left, showing a
// score), two dividers and the comment and private-comment buttons, each
// with its picture and grey words; the buttons are not connected.
struct BottomDock {
  std::shared_ptr<platform::View> dock;
  std::shared_ptr<starView> star;
  std::shared_ptr<platform::Label> line1, line2;
  std::shared_ptr<platform::Button> comment, secretComment;
};
BottomDock addBottomDock(platform::View& card, int commentTag, int secretCommentTag);

// A position row tagged `tag`: the pin and `text` in blue (its label tagged
// `labelTag`) at `frame`'s origin and height, as wide as the text needs
// within a card `cardWidth` wide (a longer text ends in "…"). Not connected.
std::shared_ptr<platform::Button> positionButton(const std::string& text, const platform::Rect& frame,
                                                 double cardWidth, int tag, int labelTag);

// The button for the `more` positions not shown, tagged `tag`, and its
// arrow, under the three rows that start at `top`; added to `card`. The
// button is not connected.
struct MorePositions {
  std::shared_ptr<platform::Button> button;
  std::shared_ptr<platform::ImageView> arrow;
};
MorePositions addMorePositions(platform::View& card, double top, size_t more, int tag);

// The author's picture in `avatar`: the default without a path (nothing
// is asked), else the server's, loading while the answer is held.
platform::Subscription showAvatar(const std::shared_ptr<platform::ImageView>& avatar, const std::string& imageurl);

// The stars a score shows: its whole part ("3.5" is three), 0 for text
// that is no number.
double wholeStars(const std::string& score);

// The picture of an entry's mood ("appItemVo", its "id"): happy for "1",
// unhappy for any other id the server sends (the editor only sends "1" or
// "2"), null (no mood shown) for a mood that is no object or has no id (a
// JSON null id is none).
const char* moodPicture(const platform::Value& appItemVo);

// A comment button's title: the word of `key`, with the count in
// parentheses when there is any.
std::string commentButtonTitle(const char* key, size_t count);

// A text cut at its bound: a tap on `text` calls `open` (the whole text's
// page); kept while the returned subscription is.
platform::Subscription onWholeText(platform::RichTextLabel& text, std::function<void()> open);

}  // namespace nimbra::microblog::card
