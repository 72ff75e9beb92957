/*
 * Builds and fills one row of a conversation: time, avatar, name, bubble with tail, and the
 * content that its kind calls for. The constructor creates the views once and fixes whatever
 * depends on kind and side, such as colours and the tail's picture. place then runs for each row
 * shown, copying frames and strings from a ready RowLayout without measuring anything itself. Text
 * content is rebuilt on every place by buildText, while the other kinds keep their views and just
 * move them.
 */
#include "chat/conversation/MessageCell.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Rect;

namespace {

// The letters are chosen to match: white on the own bubble, black on the peer's. A change here has
// to be checked against the duration label and buildText.
Color ownBubble() { return Color::rgb255(50, 192, 251); }
Color peerBubble() { return Color::rgb255(227, 227, 232); }
// The chat's labels ask for a font the platform does not carry; its one
// family stands in.
Font chatFont(double size) { return Font::named("MicrosoftYaHei", size); }

// Returns the view it tags with its concrete type kept, so creating, tagging and assigning a
// member fit in one expression.
template <class V>
std::shared_ptr<V> tagged(std::shared_ptr<V> view, int tag) {
  view->setTag(tag);
  return view;
}

}  // namespace

// Kind and side are settled here and place does not revisit them, so a reused cell must get rows
// of the same kind and side. The reuse identifier therefore has to tell these apart.
MessageCell::MessageCell(const std::string& reuseIdentifier, cells::Kind kind, bool own, double width)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier), kind_(kind), own_(own) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  setFrame(Rect(0, 0, width, 44));
  contentView()->setBackgroundColor(Color::clear());

  // Inset by 10 on both sides: a width of 320 gives a container from x 10, 300 wide. The height of
  // 44 is a placeholder until place sets the row's real frame.
  container = tagged(std::make_shared<platform::View>(Rect(10, 0, width - 20, 44)), celltag::kContainer);
  container->setClipsToBounds(true);
  contentView()->addSubview(container);

  // The time label first: nothing of the row may lie over it.
  time = tagged(std::make_shared<platform::Label>(Rect()), celltag::kTime);
  time->layer().cornerRadius = 5;
  time->setClipsToBounds(true);
  time->setBackgroundColor(Color::rgb255(190, 190, 190));
  time->setTextColor(Color::white());
  time->setTextAlignment(platform::TextAlignment::Center);
  time->setFont(Font::named("Helvetica", 10));
  container->addSubview(time);

  avatar = tagged(std::make_shared<platform::ImageView>(Rect(0, 0, 30, 30)), celltag::kAvatar);
  avatar->setUserInteractionEnabled(true);
  // Half of the 30-point side, which together with the clipping makes the avatar round. An avatar
  // of another size in the layout needs another radius.
  avatar->layer().cornerRadius = 15;
  avatar->setClipsToBounds(true);
  avatar->setImage(Image::named(cellpictures::kAvatar));
  container->addSubview(avatar);

  // A sibling added after the avatar, so it lies over it; place gives both the same frame.
  avatarButton = tagged(std::make_shared<platform::Button>(Rect(0, 0, 30, 30)), celltag::kAvatarButton);
  container->addSubview(avatarButton);

  name = tagged(std::make_shared<platform::Label>(Rect()), celltag::kName);
  name->setBackgroundColor(Color::clear());
  name->setTextAlignment(platform::TextAlignment::Center);
  name->setFont(chatFont(10));
  name->setTextColor(Color::white(0.35));
  container->addSubview(name);

  bubble = tagged(std::make_shared<platform::View>(Rect()), celltag::kBubble);
  bubble->layer().cornerRadius = 10;
  bubble->setOpaque(false);
  bubble->setBackgroundColor(own ? ownBubble() : peerBubble());
  container->addSubview(bubble);

  // The tail hangs in the container and not in the bubble, so its frame is in container
  // coordinates, like the bubble's own.
  tail = tagged(std::make_shared<platform::ImageView>(Rect(0, 0, 10, 10)), celltag::kTail);
  tail->setImage(Image::named(own ? cellpictures::kOwnTail : cellpictures::kPeerTail));
  container->addSubview(tail);

  content = tagged(std::make_shared<platform::View>(Rect()), celltag::kContent);
  content->setBackgroundColor(Color::clear());
  bubble->addSubview(content);

  // These views exist just for the kinds that use them and stay null in the others. The switch in
  // place relies on the same split, so a new kind has to be added in both.
  if (kind == cells::Kind::Picture || kind == cells::Kind::Position) {
    picture = tagged(std::make_shared<platform::ImageView>(Rect()), celltag::kPicture);
    picture->setUserInteractionEnabled(true);
    picture->layer().cornerRadius = 10;
    picture->setClipsToBounds(true);
    picture->setContentMode(platform::ContentMode::ScaleAspectFill);
    content->addSubview(picture);
  }
  if (kind == cells::Kind::Picture) {
    pictureButton = tagged(std::make_shared<platform::Button>(Rect()), celltag::kPictureButton);
    // The button is a child of the picture: its frame counts from the picture's corner, and the
    // picture must accept touches for the button to get them.
    picture->addSubview(pictureButton);
  }
  if (kind == cells::Kind::Position) {
    picture->setImage(Image::named(cellpictures::kMap));
    address = tagged(std::make_shared<platform::Label>(Rect()), celltag::kAddress);
    address->setBackgroundColor(Color::clear());
    address->setTextColor(Color::white());
    address->setNumberOfLines(0);
    address->setLineBreakMode(platform::LineBreakMode::CharWrap);
    address->setFont(chatFont(10));
    picture->addSubview(address);
    mapButton = tagged(std::make_shared<platform::Button>(Rect()), celltag::kMapButton);
    picture->addSubview(mapButton);
  }
  if (kind == cells::Kind::Voice) {
    duration = tagged(std::make_shared<platform::Label>(Rect()), celltag::kDuration);
    duration->setBackgroundColor(Color::clear());
    duration->setTextColor(own ? Color::white() : Color::black());
    duration->setTextAlignment(own ? platform::TextAlignment::Right : platform::TextAlignment::Left);
    content->addSubview(duration);
  }
  if (kind == cells::Kind::Text) {
    // Not added to a parent yet: buildText empties the content view on each run and puts this
    // button back last.
    wholeTextButton = tagged(std::make_shared<platform::Button>(Rect()), celltag::kWholeText);
    wholeTextButton->setHidden(true);
  }
  // Every bubble carries the button; voice bubbles fill and use it.
  voiceButton = tagged(std::make_shared<MessageButton>(Rect()), celltag::kVoiceButton);
  // Added after the kind's own views, so in a voice bubble it lies over the duration label and
  // takes the touch.
  content->addSubview(voiceButton);
}

// Looked up by tag because the mark has no field of its own. The answer is null while the row is
// not marked as failed, and a mark fetched earlier is stale after the next place.
std::shared_ptr<platform::Button> MessageCell::failMark() const {
  return std::dynamic_pointer_cast<platform::Button>(container->viewWithTag(celltag::kFailMark));
}

// Everything an earlier row may have left is overwritten or removed here. failAction is cancelled
// on each call, and wholeTextAction too in a text row, so both have to be set again afterwards.
void MessageCell::place(const cells::RowLayout& layout) {
  setFrame(layout.cell);
  contentView()->setFrame(Rect(0, 0, layout.cell.width(), layout.cell.height()));
  container->setFrame(layout.container);

  time->setHidden(!layout.showsTime);
  time->setText(layout.timeText);
  // A row without a time gets an empty frame as well as the hidden flag, so no old frame stays
  // behind.
  time->setFrame(layout.showsTime ? layout.timeLabel : Rect());

  avatar->setFrame(layout.avatar);
  avatarButton->setFrame(layout.avatar);
  tail->setFrame(layout.tail);
  name->setFrame(layout.name);
  name->setHidden(!layout.showsName);
  name->setText(layout.nameText);

  bubble->setFrame(layout.bubble);
  content->setFrame(layout.content);
  // Only a voice bubble's button takes touches (elsewhere it stays empty).
  voiceButton->setFrame(kind_ == cells::Kind::Voice ? Rect(0, 0, layout.content.width(), layout.content.height())
                                                    : Rect());

  // Each case touches views that the constructor made for that same kind; a position row takes its
  // map button's frame from the layout's pictureButton field.
  switch (kind_) {
    case cells::Kind::Text:
      buildText(layout.text);
      break;
    case cells::Kind::Picture:
      picture->setFrame(layout.picture);
      pictureButton->setFrame(layout.pictureButton);
      break;
    case cells::Kind::Position:
      picture->setFrame(layout.picture);
      address->setFrame(layout.addressLabel);
      address->setText(layout.placeTitle);
      mapButton->setFrame(layout.pictureButton);
      break;
    case cells::Kind::Voice:
      duration->setFrame(layout.durationLabel);
      duration->setText(layout.durationText);
      break;
    case cells::Kind::Unknown:
      break;
  }

  // The mark of a row not sent: a reused cell keeps none of an earlier row.
  failAction.cancel();
  while (auto old = container->viewWithTag(celltag::kFailMark)) old->removeFromSuperview();
  // The mark is made anew for each failed row, after every older one has been taken out, so a
  // container never holds two.
  if (layout.failed) {
    auto mark = tagged(std::make_shared<platform::Button>(layout.failMark), celltag::kFailMark);
    mark->setBackgroundImage(Image::named(cellpictures::kFailMark));
    // A refused message's mark says why.
    mark->setAccessibilityLabel(layout.failureReason);
    container->addSubview(mark);
  }
}

void MessageCell::buildText(const cells::TextLayout& text) {
  // This also takes out the voice button and the whole-text button. The cell's own pointers keep
  // them alive until they are added again below.
  content->removeAllSubviews();
  faces_.clear();
  const Color letters = own_ ? Color::white() : Color::black();
  const Font font = Font::systemFont(cells::kTextSize);
  for (const cells::TextItem& item : text.items) {
    if (item.face) {
      // Faces and text runs refuse touches, so a tap on them is left to the bubble or to the
      // whole-text button.
      auto face = std::make_shared<platform::ImageView>(item.frame);
      face->setUserInteractionEnabled(false);
      // The face's animated picture; a name without one keeps its slot empty.
      if (auto gif = Image::named(item.text + ".gif")) {
        // The first frame serves as the still picture beneath the animation; an image without
        // frames is shown as it is and not animated.
        face->setImage(gif->frames().empty() ? gif : gif->frames().front());
        if (!gif->frames().empty()) {
          face->setAnimationImages(gif->frames());
          face->setAnimationDuration(gif->duration());
          face->startAnimating();
        }
      }
      content->addSubview(face);
      faces_.push_back(face);
      continue;
    }
    // A run of characters measured one by one; the label may draw a hair
    // wider than their sum, so it is not cut at its end.
    auto run = std::make_shared<platform::Label>(
        Rect(item.frame.x(), item.frame.y(), item.frame.width() + 2, item.frame.height()));
    run->setBackgroundColor(Color::clear());
    run->setFont(font);
    run->setTextColor(letters);
    run->setNumberOfLines(1);
    run->setLineBreakMode(platform::LineBreakMode::Clip);
    run->setText(item.text);
    run->setUserInteractionEnabled(false);
    content->addSubview(run);
  }
  // The voice button stays in every bubble (empty in a text bubble).
  content->addSubview(voiceButton);
  // A cut text: the whole bubble opens its whole text.
  wholeTextAction.cancel();
  // Covers the whole text when it was cut: a text size of 200 by 90 gives a button of 200 by 90 at
  // the origin. An uncut text gets an empty, hidden button.
  wholeTextButton->setFrame(text.cut ? Rect(0, 0, text.size.width, text.size.height) : Rect());
  wholeTextButton->setHidden(!text.cut);
  // Added last so that it lies above the runs, the faces and the voice button.
  content->addSubview(wholeTextButton);
}

}  // namespace nimbra::chat
