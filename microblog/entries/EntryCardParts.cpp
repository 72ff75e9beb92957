/*
 * Builds the views an entry card is drawn from, and turns an entry's raw values into what those
 * views show. The functions named add… make a part, style it, hang it on the view they are given
 * and return the shared pointer, so the row can fill it and lay it out later. Parts made with an
 * empty rectangle take no room until the caller sets their frame. Nothing is remembered between
 * calls: the row holds the returned parts, and also the subscriptions that keep taps and the
 * avatar's load going.
 */
#include "microblog/entries/EntryCardParts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "microblog/models/HttpTool.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Gestures.h"
#include "widgets/ServerImage.h"

namespace nimbra::microblog::card {

using platform::Color;
using platform::Font;
using platform::Rect;

// The clear background is part of what callers build on: a label used as a painted line has to set
// its own colour afterwards, as addBottomDock does.
std::shared_ptr<platform::Label> label(const Font& font, const Color& colour, platform::TextAlignment alignment) {
  auto l = std::make_shared<platform::Label>(Rect());
  l->setFont(font);
  l->setTextColor(colour);
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(alignment);
  l->setNumberOfLines(1);
  l->setLineBreakMode(platform::LineBreakMode::TruncateTail);
  return l;
}

std::shared_ptr<platform::View> addCard(platform::View& contentView) {
  auto card = std::make_shared<platform::View>(Rect());
  card->setBackgroundColor(Color::white());
  card->layer().borderColor = kBorderGrey;
  card->layer().borderWidth = 0.5;
  card->layer().cornerRadius = 3;
  // Clipping makes the docks' square corners follow the card's rounded ones. It also hides
  // whatever lies outside the card's frame, so the card must be made high enough for its last
  // part.
  card->setClipsToBounds(true);
  card->setUserInteractionEnabled(true);
  contentView.addSubview(card);
  return card;
}

std::shared_ptr<platform::Label> addTitleDock(platform::View& card) {
  auto dock = std::make_shared<platform::Label>(Rect());
  // Set explicitly because the dock is a label that holds other views, whose touches have to pass
  // through it.
  dock->setUserInteractionEnabled(true);
  dock->layer().borderColor = kBorderGrey;
  dock->layer().borderWidth = 0.5;
  card.addSubview(dock);
  return dock;
}

std::shared_ptr<platform::RichTextLabel> addEntryText(platform::View& card) {
  auto text = std::make_shared<platform::RichTextLabel>();
  text->setTextColor(Color::white(65.0 / 255));
  text->setFont(Font::named(kFont, 12));
  text->setLineBreakMode(platform::LineBreakMode::WordWrap);
  text->setBackgroundColor(Color::clear());
  card.addSubview(text);
  return text;
}

namespace {

std::shared_ptr<platform::Button> dockButton(int tag, const char* image) {
  auto b = std::make_shared<platform::Button>(Rect(), platform::ButtonType::Custom);
  b->setTag(tag);
  b->setBackgroundColor(Color::clear());
  b->titleLabel()->setFont(Font::named(kFont, 10));
  b->setTitleColor(kButtonGrey);
  b->setTitleEdgeInsets(platform::EdgeInsets(2, 0, 0, 0));
  b->setImageEdgeInsets(platform::EdgeInsets(0, 0, 0, 10));
  b->setImage(platform::Image::named(image));
  return b;
}

}  // namespace

// Lays the dock out in fixed points: the stars take x 5 to 75, the comment button 170 to 240 and
// the private one 240 to 310. Each divider stands on the left edge of a button, 16 high with 7
// points above and below in the buttons' height of 30. Only the dock's own frame is left to the
// caller; moving a button means moving its divider too.
BottomDock addBottomDock(platform::View& card, int commentTag, int secretCommentTag) {
  BottomDock parts;
  parts.dock = std::make_shared<platform::View>(Rect());
  parts.dock->setUserInteractionEnabled(true);
  parts.dock->setBackgroundColor(kDockGrey);
  parts.dock->layer().borderColor = kBorderGrey;
  parts.dock->layer().borderWidth = 0.5;
  card.addSubview(parts.dock);
  parts.star = starView::initWithFrame(Rect(5, 7.5, 70, 14));
  parts.dock->addSubview(parts.star);
  parts.line1 = label(Font::named(kFont, 10), Color::clear());
  parts.line2 = label(Font::named(kFont, 10), Color::clear());
  parts.line1->setFrame(Rect(170, 7, 1, 16));
  parts.line2->setFrame(Rect(240, 7, 1, 16));
  // The dividers are labels without text, one point wide, seen only through their background,
  // which replaces the clear one from label(). They are added before the buttons and so lie under
  // them, showing through because the buttons' ground is clear.
  for (const auto& line : {parts.line1, parts.line2}) {
    line->setBackgroundColor(kBorderGrey.withAlpha(0.5));
    parts.dock->addSubview(line);
  }
  parts.comment = dockButton(commentTag, "pinlun.png");
  parts.comment->setFrame(Rect(170, 0, 70, 30));
  parts.secretComment = dockButton(secretCommentTag, "sipin.png");
  parts.secretComment->setFrame(Rect(240, 0, 70, 30));
  parts.dock->addSubview(parts.comment);
  parts.dock->addSubview(parts.secretComment);
  return parts;
}

std::shared_ptr<platform::Button> positionButton(const std::string& text, const Rect& frame, double cardWidth, int tag,
                                                 int labelTag) {
  const Font font = Font::named(kFont, 10);
  // The pin, the text and a margin stay within the card: a longer text
  // ends in "…" instead of running off the card's edge.
  const double room = cardWidth - 5 - frame.x() - 47;
  // The 47 points are 32 before the words (the pin from 10 to 27, then a gap of 5) and 15 after
  // them. On a card 310 wide with the row at x 10, room is 310 - 5 - 10 - 47 = 248: a text 300
  // wide is cut to 248 and the button is 295 wide, ending at 305. Where no room is left, the lower
  // bound of 0 keeps the width from going negative.
  const double w = std::min(platform::boundingSize(text, font, 9999).width, std::max(room, 0.0));
  auto b = std::make_shared<platform::Button>(Rect(frame.x(), frame.y(), w + 47, frame.height()),
                                              platform::ButtonType::Custom);
  b->setTag(tag);
  // Centred in the row's height: a row 30 high puts the pin at y 6.5.
  auto pin = std::make_shared<platform::ImageView>(Rect(10, (frame.height() - 17) / 2, 17, 17));
  pin->setImage(platform::Image::named("blog_loaction_ok.png"));
  b->addSubview(pin);
  auto words = label(font, Color::rgba(0, 0.35, 1));
  // The row's touch handling finds the words again by this tag and reads the position from them,
  // so tag and text must stay on this label.
  words->setTag(labelTag);
  words->setFrame(Rect(32, 0, w, frame.height()));
  words->setText(text);
  b->addSubview(words);
  return b;
}

MorePositions addMorePositions(platform::View& card, double top, size_t more, int tag) {
  MorePositions parts;
  parts.button = std::make_shared<platform::Button>(Rect(90, top + 60, 120, 20), platform::ButtonType::Custom);
  parts.button->setTag(tag);
  parts.button->setBackgroundColor(Color::clear());
  parts.button->setTitleColor(kButtonGrey);
  parts.button->titleLabel()->setFont(Font::named(kFont, 11));
  // The number is joined to the two localized pieces without spaces, so any space wanted has to
  // come from the translations.
  parts.button->setTitle(platform::localizedString("Other") + std::to_string(more) +
                         platform::localizedString("number Location"));
  card.addSubview(parts.button);
  // The arrow starts at x 210, where the button ends (90 + 120). It belongs to the card and not to
  // the button, so whoever hides or moves one must do the same with the other.
  parts.arrow = std::make_shared<platform::ImageView>(Rect(210, top + 65, 8, 8));
  parts.arrow->setImage(platform::Image::named("下拉.png"));
  card.addSubview(parts.arrow);
  return parts;
}

platform::Subscription showAvatar(const std::shared_ptr<platform::ImageView>& avatar, const std::string& imageurl) {
  const auto placeholder = platform::Image::named(kDefaultAvatarImage);
  // Without an avatar path there is nothing to ask for: the default shows.
  if (imageurl.empty()) {
    avatar->setImage(placeholder);
    return {};
  }
  // The path is appended to the base address as it stands, with no separator put between them.
  return HttpTool::downloadImage(HttpTool::getBaseURLSring() + imageurl, placeholder, avatar);
}

double wholeStars(const std::string& score) {
  const std::string text = platform::trim(score);
  double value = 0;
  // from_chars skips no blanks, hence the trim, and ignores the locale, so the decimal sign is a
  // point everywhere. It reads the number at the front of the text: "4.5 points" gives 4.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // The finite check is needed because from_chars also accepts "inf" and "nan". A number too large
  // for a double comes back as an error and gives 0. Truncation goes towards zero and nothing is
  // clamped, so "-2.5" gives -2.
  return error == std::errc() && std::isfinite(value) ? std::trunc(value) : 0;
}

const char* moodPicture(const platform::Value& appItemVo) {
  if (!appItemVo.is_object() || !appItemVo.contains("id")) return nullptr;
  const platform::Value& id = appItemVo["id"];
  if (!id.is_string() && !id.is_number()) return nullptr;
  // Compared as text, so an id sent as the number 1 and one sent as the string "1" give the same
  // picture.
  return platform::textOf(id) == "1" ? "blog_kaixin_hot.png" : "blog_bukaixin_hot1.png";
}

std::string commentButtonTitle(const char* key, size_t count) {
  const std::string word = platform::localizedString(key);
  // With a count of 3 the word "Comments" becomes "Comments(3)"; with 0 it stays "Comments".
  return count > 0 ? word + "(" + std::to_string(count) + ")" : word;
}

platform::Subscription onWholeText(platform::RichTextLabel& text, std::function<void()> open) {
  text.setUserInteractionEnabled(true);
  auto tap = platform::TapGestureRecognizer::make();
  auto action = tap->addTarget([open = std::move(open)](platform::GestureRecognizer& g) {
    // Acting only on the ended state keeps other states of the gesture from opening the page. An
    // empty `open` is skipped, since calling an empty std::function throws.
    if (g.state() == platform::GestureState::Ended && open) open();
  });
  // The recognizer is attached through a shared pointer, so `text` must already be owned by one
  // when this is called.
  platform::addGestureRecognizer(std::static_pointer_cast<platform::View>(text.shared_from_this()), tap);
  return action;
}

}  // namespace nimbra::microblog::card
