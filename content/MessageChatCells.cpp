// The rows of the conversation: a head picture on the sender's side, a
// bubble with a small arrow towards it holding the text, picture or voice
// button, a state button beside the bubble (a spinner while sending, the
// resend button after a failure) and, above some rows, the time
// (MessageChatRows). Also the playback of voice clips.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/MessageChatRows.h"
#include "content/MessageChatViewController.h"
#include "content/convo/RowLooks.h"
#include "content/PicturesViewController.h"
#include "core/Session.h"
#include "core/ServerUrl.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/graphics/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Photo.h"
#include "platform/ui/Screen.h"
#include "core/text/CommonFunc.h"
#include "widgets/ServerImage.h"
#include "widgets/SpeechView.h"

namespace nimbra {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Rect;
using platform::Value;
using Pictures = MessageChatViewController::Pictures;

namespace {

// The layout arithmetic builds on these sizes but also uses literals: head 48 plus arrow 9 gives
// the 57 at which the other side's bubble starts. Changing the head or the arrow size means
// changing 48 and 57 in the constructor and in layoutCell as well.
constexpr double kHeadSize = 48;
constexpr double kArrowWidth = 9;
constexpr double kArrowHeight = 11;
// layoutCell puts the button 37 left of an own bubble, which is this width plus a gap of 5. On the
// other side the same gap of 5 follows the bubble's right edge.
constexpr double kStateSize = 32;
// Smallest bubble content, and what a text adds around its measured size.
constexpr double kMinContent = 50;
// The content view is the bubble's width less 10, so this pad hands the label exactly the width
// that was measured. With less, the last word of a line could wrap and need a line nobody counted.
constexpr double kTextWidthPad = 10;
// The content view is the row size's height less 30, so the label gets 6 points more than the
// measured text. A text 17 high gives 53 and a label of 23.
constexpr double kTextHeightPad = 36;
constexpr double kPictureWidth = 90;
constexpr double kPictureHeight = 110;
// The picture fills the content view of its row exactly: 90 - 10 = 80 across and 110 - 30 = 80
// down. The three picture constants have to change together.
constexpr double kPictureSide = 80;
// Height a cell of an unknown type keeps: the table's plain row less the
// container's margins.
constexpr double kOtherContentHeight = platform::TableView::kDefaultRowHeight - 10;
// The band a row's date line takes above its bubble: the line stands in
// the row, never under the bubble or the picture.
constexpr double kTimeBand = 20;
// The band under the bubble of a failed row that says why it failed.
constexpr double kReasonBand = 16;
// Subviews the cells put into a content button.
constexpr int kPictureViewTag = 20;
// The spinner goes into the state button, so clearContent does not look for it; fillState takes it
// out itself.
constexpr int kSpinnerTag = 30;

// Used both to measure a text in sizeOfRow and to draw it in the cell's label. Two different fonts
// would cut texts off or leave gaps.
Font messageFont() { return Font::named("Helvetica", 14); }

// Whether the row shows why it failed under its bubble.
bool showsReason(const MessageChatRow& row) {
  // heightForRow and fillCell both ask this, so the table reserves the reason band exactly when
  // the cell draws into it. A failure without words gets no band, only the resend button.
  return row.isOwn() && row.state() == MessageChatRow::State::Failed && !row.failure.empty();
}

// The height a cell is built with. layoutCell later sets the real one, but the head picture keeps
// the position worked out from this height.
double initialHeight(const std::string& type) {
  if (type == "text" || type == "voice") return 50;
  if (type == "image") return 80;
  return platform::TableView::kDefaultRowHeight;
}

// Removes what an earlier fill put into a content button.
void clearContent(platform::Button& button) {
  // The views are collected first and removed afterwards, because removing one changes the list of
  // subviews being walked. Only views with the two content tags go; whatever else the button holds
  // stays.
  std::vector<platform::View::Ptr> old;
  for (const auto& v : button.subviews())
    if (v->tag() == MessageChatViewController::kVoiceIconTag || v->tag() == kPictureViewTag) old.push_back(v);
  for (const auto& v : old) v->removeFromSuperview();
}

// The frame goes between the base name and the extension, so frame "2" gives the base name
// followed by "2.png". An empty frame names the still picture.
std::string voicePicture(bool own, const std::string& frame = "") {
  return std::string(own ? Pictures::kVoiceOwn
                         : Pictures::kVoiceOther) +
         frame + ".png";
}

}  // namespace

// ---------------------------------------------------------------------------
// The cell as made

MessageChatCell::MessageChatCell(const std::string& reuseIdentifier, bool own, const std::string& type,
                                 double width)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier), own_(own), type_(type) {
  using Tag = MessageChatViewController::CellTag;
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  // Side and type are fixed here for the cell's whole life: they decide the place of the head, the
  // bubble's colour and the arrow's picture, and filling does not set these again. A cell may
  // therefore be reused only for rows of the same type and side.
  const double cellHeight = initialHeight(type);
  setFrame(Rect(0, 0, width, cellHeight));
  const double C = width - 10, CH = cellHeight - 10;

  container = std::make_shared<platform::View>(Rect(5, 5, C, CH));
  container->setTag(Tag::kContainerTag);
  contentView()->addSubview(container);

  // Centres the head in the container, or puts it at the top when the container is lower than the
  // head. A text cell has CH = 40 and gets 0; a picture cell has CH = 70 and gets 11. layoutCell
  // does not move the head, so it stays there however tall the bubble grows.
  const double headY = std::max(0.0, CH - kHeadSize) / 2;
  const Rect headFrame(own ? C - kHeadSize : 0, headY, kHeadSize, kHeadSize);
  head = std::make_shared<platform::ImageView>(headFrame);
  head->setTag(Tag::kHeadTag);
  head->setContentMode(platform::ContentMode::ScaleToFill);
  head->layer().cornerRadius = 3;
  head->setClipsToBounds(true);
  container->addSubview(head);

  // Bubble, content, label and buttons get only starting frames here, for the smallest bubble.
  // fillCell runs layoutCell before the cell is handed to the table, and that sets them for the
  // actual row.
  const double bubbleHeight = CH - 10;
  bubble = std::make_shared<platform::View>(
      Rect(own ? C - kHeadSize - kMinContent - 9 : 57, 5, kMinContent, bubbleHeight));
  bubble->setTag(Tag::kBubbleTag);
  bubble->layer().cornerRadius = 6;
  bubble->layer().shadowColor = Color::black().withAlpha(0.35);
  bubble->layer().shadowRadius = 6;
  bubble->layer().shadowOffset = platform::Size(1, 1);
  bubble->layer().shadowOpacity = 1;
  bubble->setBackgroundColor(own ? Color::rgb255(228, 228, 228) : Color::rgb255(184, 232, 75));
  container->addSubview(bubble);

  arrow = std::make_shared<platform::ImageView>();
  arrow->setTag(Tag::kArrowTag);
  arrow->setContentMode(platform::ContentMode::Center);
  arrow->setImage(Image::named(own ? Pictures::kArrowOwn
                                   : Pictures::kArrowOther));
  container->addSubview(arrow);

  content = std::make_shared<platform::View>(Rect(5, 5, kMinContent - 10, bubbleHeight - 10));
  content->setTag(Tag::kContentTag);
  bubble->addSubview(content);

  label = std::make_shared<platform::Label>(content->bounds());
  label->setTag(Tag::kLabelTag);
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(platform::TextAlignment::Left);
  label->setFont(messageFont());
  label->setTextColor(Color::black());
  // Has to stay the wrap mode that sizeOfRow measures with, and the line count has to stay
  // unlimited, or the label would break the text differently from the height reserved for it.
  label->setLineBreakMode(platform::LineBreakMode::WordWrap);
  label->setNumberOfLines(0);
  content->addSubview(label);

  contentButton = std::make_shared<MessageButton>(content->bounds());
  contentButton->setTag(Tag::kContentButtonTag);
  contentButton->setShowsTouchWhenHighlighted(true);
  content->addSubview(contentButton);

  // Added after the head and on the same frame, so it lies over the picture and takes the taps
  // meant for it.
  headButton = std::make_shared<MessageButton>(headFrame);
  headButton->setTag(Tag::kHeadButtonTag);
  headButton->setShowsTouchWhenHighlighted(true);
  container->addSubview(headButton);

  stateButton = std::make_shared<MessageButton>(Rect(0, 0, kStateSize, kStateSize));
  stateButton->setTag(Tag::kStateButtonTag);
  container->addSubview(stateButton);

  // The frame stays empty until fillCell finds that the row shows its time. The label is a child
  // of the container although it is drawn above it, which is why its frame there has a negative y.
  timeLabel = std::make_shared<platform::Label>(Rect());
  timeLabel->setTag(Tag::kTimeLabelTag);
  timeLabel->setBackgroundColor(Color::clear());
  timeLabel->setTextAlignment(platform::TextAlignment::Center);
  timeLabel->setFont(Font::named("Helvetica", 11));
  timeLabel->setTextColor(Color::rgb255(221, 221, 221));
  timeLabel->setNumberOfLines(0);
  timeLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
  container->addSubview(timeLabel);

  reasonLabel = std::make_shared<platform::Label>(Rect());
  reasonLabel->setBackgroundColor(Color::clear());
  reasonLabel->setTextAlignment(own ? platform::TextAlignment::Right : platform::TextAlignment::Left);
  reasonLabel->setFont(Font::named("Helvetica", 11));
  reasonLabel->setTextColor(Color::rgb255(214, 48, 38));
  reasonLabel->setLineBreakMode(platform::LineBreakMode::TruncateTail);
  reasonLabel->setHidden(true);
  container->addSubview(reasonLabel);
}

// ---------------------------------------------------------------------------
// Sizes

MessageChatRows::RowSize MessageChatRows::sizeOfRow(const MessageChatRow& row) const {
  // Without a table yet, the screen's width stands in, so sizes can be asked for early.
  const auto& table = page_.table();
  const double tableWidth = table ? table->bounds().width() : platform::Screen::width();
  // The limit is for the text, not for the bubble. A table 320 wide allows lines of 216, and the
  // bubble may then be 226 wide with its pad.
  const double widest = tableWidth - 10 - 94;
  const std::string type = row.type();
  if (type == "text") {
    // A text measured at 100.3 by 16.1 becomes 101 + 10 = 111 by 17 + 36 = 53. A very short one,
    // 12 wide, would give 22 and is raised to the minimum of 50.
    const platform::Size text =
        platform::boundingSize(MessageChatRow::text(row.msg), messageFont(), widest, platform::LineBreakMode::WordWrap);
    // Whole points, so that the label lays the text out as it was measured.
    return {std::max(std::ceil(text.width) + kTextWidthPad, kMinContent),
            std::max(std::ceil(text.height) + kTextHeightPad, kMinContent)};
  }
  if (type == "image") return {kPictureWidth, kPictureHeight};
  if (type == "voice") return {kMinContent, kMinContent};
  return {widest, kOtherContentHeight};
}

// ---------------------------------------------------------------------------
// Table

int MessageChatRows::numberOfRows(platform::TableView&, int) {
  return static_cast<int>(page_.messages().size());
}

// The height of the bubble's row plus the bands around it. fillCell adds the same bands under the
// same two conditions; if the two methods drift apart, rows overlap or leave gaps. An index
// outside the messages gets the plain row height instead of reading past the end.
double MessageChatRows::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  if (path.row < 0 || static_cast<size_t>(path.row) >= page_.messages().size()) return platform::TableView::kDefaultRowHeight;
  const MessageChatRow& row = page_.messages()[path.row];
  const double band = convo::showsTimeLabel(page_.messages(), static_cast<size_t>(path.row)) ? kTimeBand : 0;
  return sizeOfRow(row).rowHeight() + band + (showsReason(row) ? kReasonBand : 0);
}

platform::TableViewCell::Ptr MessageChatRows::cellForRow(platform::TableView& t,
                                                                   const platform::IndexPath& path) {
  const MessageChatRow& row = page_.messages().at(path.row);
  const bool own = row.isOwn();
  const std::string type = row.type();
  // Type and side are both part of the identifier, as in "Cell_text_1" for an own text, because
  // the constructor builds them into the cell.
  const std::string identifier = "Cell_" + type + "_" + (own ? "1" : "0");
  auto cell = std::dynamic_pointer_cast<MessageChatCell>(t.dequeueReusableCell(identifier));
  if (!cell) {
    cell = std::make_shared<MessageChatCell>(identifier, own, type, t.bounds().width());
    // The button made by the constructor has no play action. replaceContentButton attaches one for
    // voice cells, so the first button is exchanged at once.
    if (type == "voice") replaceContentButton(*cell, std::make_shared<MessageButton>());
  }
  fillCell(*cell, static_cast<size_t>(path.row));
  return cell;
}

void MessageChatRows::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  // Older messages are asked for only when the finger lifts with the page's own table at its top
  // or pulled beyond it. Other scroll views and drags that end further down are ignored.
  if (&s != page_.table().get() || s.contentOffset().y > 0) return;
  (void)page_.conversation().showOlder();
}

void MessageChatRows::willDisplayCell(platform::TableView&, platform::TableViewCell& cell,
                                                const platform::IndexPath&) {
  cell.setBackgroundColor(Color::clear());
}

// ---------------------------------------------------------------------------
// Filling a cell

void MessageChatRows::fillCell(MessageChatCell& cell, size_t index) {
  // The order of the steps below matters. The content is filled first, since fillState copies the
  // text or the clip out of it; layoutCell then resets the frames, and only after that are the
  // bands added.
  const MessageChatRow& row = page_.messages()[index];
  cell.receiveTime = MessageChatRow::text(row.receiveTime);
  fillHead(cell, row);

  const std::string type = row.type();
  if (type == "text") fillText(cell, row);
  else if (type == "image") fillPicture(cell, row);
  else if (type == "voice") fillVoice(cell, row);
  // Set after the content is filled, because fillVoice may have put another button into the cell.
  // fillVoice compares this id later to find the row whose clip is playing.
  cell.contentButton->row = MessageChatRow::text(row.id);
  fillState(cell, row);

  if (convo::showsTimeLabel(page_.messages(), index)) {
    cell.timeLabel->setHidden(false);
    cell.timeLabel->setText(convo::timeLabelText(row));
  } else {
    cell.timeLabel->setHidden(true);
  }
  // Sets the frames of cell and container afresh without bands. A reused cell therefore does not
  // keep the band of its earlier row, and the growth below does not add up from fill to fill.
  layoutCell(cell, sizeOfRow(row));
  // The row grows by a band; the container grows over it (a band under
  // the bubble) or moves below it (a band above).
  auto growBy = [&cell](double band, bool above) {
    // The cell grows in both cases. For a band below, the container grows too; for one above, it
    // only shifts down and keeps its height.
    Rect frame = cell.frame();
    frame.size.height += band;
    cell.setFrame(frame);
    Rect container = cell.container->frame();
    if (above) container.origin.y += band;
    else container.size.height += band;
    cell.container->setFrame(container);
    return container;
  };
  if (showsReason(row)) {
    // The words lie under the bubble, on its side of the row.
    (void)growBy(kReasonBand, false);
    const Rect bubble = cell.bubble->frame();
    // The label ends at the bubble's right edge, as 10 + (maxX - 10) = maxX. In a row of size 50
    // the bubble ends at 35, the words take 37 to 51, and the container has grown from 40 to 56 to
    // hold them.
    cell.reasonLabel->setFrame(Rect(10, bubble.maxY() + 2, bubble.maxX() - 10, kReasonBand - 2));
    cell.reasonLabel->setText(row.failure);
    cell.reasonLabel->setHidden(false);
  } else {
    cell.reasonLabel->setText("");
    cell.reasonLabel->setHidden(true);
  }
  if (!cell.timeLabel->isHidden()) {
    // The line lies in the band above, in front of everything else of the
    // row.
    const Rect container = growBy(kTimeBand, true);
    // The frame is in the container's coordinates, so the container's own offset is taken off
    // again. With the container moved to (5, 25) this gives x = -5 and y = -20, which is the
    // cell's full width from y = 5 to 25.
    cell.timeLabel->setFrame(Rect(-container.x(), 5 - container.y(), cell.bounds().width(), kTimeBand));
    cell.container->bringSubviewToFront(cell.timeLabel);
  } else {
    cell.timeLabel->setFrame(Rect());
  }
}

void MessageChatRows::fillHead(MessageChatCell& cell, const MessageChatRow& row) {
  const Session& data = Session::current();
  const std::string location = row.isOwn() ? data.login().resultServerHeaderUrl() : page_.targetHeader();
  auto avatar = Image::named(Pictures::kAvatar);
  if (location.empty() || location == ItemConversation::builtInPicture()) {
    // A reused head may still be waiting for the picture of its earlier row. Without the cancel
    // that picture could arrive later and replace the built-in one.
    cancelCurrentImageLoad(cell.head);
    cell.head->setImage(avatar);
  } else {
    // A picture that cannot be had shows the built-in one.
    setImageWithURL(cell.head, location, avatar, false, false);
  }

  MessageButton& button = *cell.headButton;
  // checkPerson is handed only the button, so the page's values travel on it. They are written at
  // each fill, together with the press.
  button.speechID = page_.detail();
  button.speechDataStr = page_.subject();
  button.group = page_.group();
  button.module = page_.module();
  button.scope = page_.scope();
  auto weak = weakFactory_.weak();
  const bool own = row.isOwn();
  // The button holds this action, so a strong pointer to the button inside it would keep the
  // button alive for good. The page's side is held weakly too, and a press after it has gone does
  // nothing.
  std::weak_ptr<MessageButton> weakButton = cell.headButton;
  cell.headAction = button.addTarget([weak, own, weakButton](platform::Control&) {
    auto* self = weak.get();
    if (!self) return;
    if (own) {
      self->page_.checkPersonMy();
    } else if (auto b = weakButton.lock()) {
      self->page_.checkPerson(*b);
    }
  }, platform::ControlEvent::TouchUpInside);
}

void MessageChatRows::fillText(MessageChatCell& cell, const MessageChatRow& row) {
  cell.label->setHidden(false);
  cell.contentButton->setHidden(true);
  cell.label->setText(MessageChatRow::text(row.msg));
  if (!cell.copyPress) {
    // One copy press per cell, whatever row it shows.
    cell.copyPress = platform::LongPressGestureRecognizer::make(nullptr, 1.0);
    platform::addGestureRecognizer(cell.container, cell.copyPress);
    auto weak = weakFactory_.weak();
    std::weak_ptr<MessageChatCell> weakCell = std::static_pointer_cast<MessageChatCell>(cell.shared_from_this());
    // The handler names the cell and not a row, so after reuse it passes on the cell with whatever
    // text it shows by then.
    cell.copyAction = cell.copyPress->addTarget([weak, weakCell](platform::GestureRecognizer& r) {
      auto* self = weak.get();
      auto target = weakCell.lock();
      if (self && target) self->page_.longPress(*target, r);
    });
  }
}

void MessageChatRows::fillPicture(MessageChatCell& cell, const MessageChatRow& row) {
  cell.label->setHidden(true);
  MessageButton& button = *cell.contentButton;
  button.setHidden(false);
  button.setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
  button.setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
  // Each fill starts with a new picture view and an empty button. The decode callback holds its
  // view weakly, so once the old view is gone, a late photo of an earlier row reaches neither the
  // screen nor the button's img.
  clearContent(button);
  button.img.reset();
  button.imgurl.clear();
  auto picture = std::make_shared<platform::ImageView>(Rect(0, 0, kPictureSide, kPictureSide));
  picture->setTag(kPictureViewTag);
  picture->setBackgroundColor(Color::white().withAlpha(0.35));
  picture->setContentMode(platform::ContentMode::ScaleToFill);
  // The picture takes its own taps (full screen).
  picture->setUserInteractionEnabled(true);
  button.addSubview(picture);

  auto weak = weakFactory_.weak();
  if (row.isOwn()) {
    // The user's own photo is decoded on the pictures' queue within its
    // bounds (large enough for the full screen it opens to), never here;
    // the placeholder stands until it comes, and for bytes that are no
    // picture or over the budget.
    picture->setImage(Image::named(Pictures::kPicturePlaceholder));
    const std::string bytes = MessageChatRow::text(row.imageData);
    std::weak_ptr<platform::ImageView> weakPicture = picture;
    std::weak_ptr<MessageButton> weakButton = std::static_pointer_cast<MessageButton>(button.shared_from_this());
    if (!bytes.empty()) {
      // The id alone does not tell photos apart, since own ids repeat across items. The time and
      // the byte count are added so that one photo does not come up under the key of another.
      const std::string key = "item-photo:" + MessageChatRow::text(row.id) + "|" +
                              MessageChatRow::text(row.receiveTime) + "|" + std::to_string(bytes.size());
      const platform::Size screen(platform::Screen::width() * 2, platform::Screen::height() * 2);
      picture->setImageLoad(ServerImageManager::shared().decode(
          bytes, key, screen, [weakPicture, weakButton](const Image::Ptr& image) {
            auto view = weakPicture.lock();
            auto shown = weakButton.lock();
            if (!view || !shown || !image) return;
            view->setImage(image);
            shown->img = image;
          }));
    }
    platform::addGestureRecognizer(picture, platform::TapGestureRecognizer::make([weak, weakButton](platform::GestureRecognizer&) {
      auto* self = weak.get();
      auto shown = weakButton.lock();
      // img is empty until the decoding is done, so a tap on the placeholder opens nothing.
      if (self && shown && shown->img) self->openPicture(shown->img, "");
    }));
    return;
  }
  const auto url = convo::pictureAddress(MessageChatRow::text(row.msg), false);
  if (!url) {
    // A message without a usable picture address keeps the placeholder and gets no tap, as there
    // is nothing to open full screen.
    button.img = Image::named(Pictures::kPicturePlaceholder);
    picture->setImage(button.img);
    return;
  }
  button.imgurl = *url;
  setImageWithURL(picture, *url, Image::named(Pictures::kPicturePlaceholder), false, true);
  // The tap keeps its own copy of the address, so it does not depend on imgurl, which the next
  // fill clears.
  const std::string address = *url;
  platform::addGestureRecognizer(picture, platform::TapGestureRecognizer::make([weak, address](platform::GestureRecognizer&) {
    if (auto* self = weak.get()) self->openPicture(nullptr, address);
  }));
}

void MessageChatRows::replaceContentButton(MessageChatCell& cell, MessageButton::Ptr button) {
  // The playing button may already have moved to another cell while this one still points to it.
  // It is taken out only if it really sits in this cell; otherwise it would vanish from the row
  // that shows it now.
  if (cell.contentButton && cell.contentButton->superview().get() == cell.content.get())
    cell.contentButton->removeFromSuperview();
  button->setTag(MessageChatViewController::kContentButtonTag);
  button->setShowsTouchWhenHighlighted(true);
  button->setFrame(cell.content->bounds());
  cell.content->addSubview(button);
  cell.contentButton = button;
  // A button that arrives from another cell already has its action. Adding a second one would call
  // speechBtnPress twice for one press.
  if (cell.type() != "voice" || button->playAction.active()) return;
  // A voice button plays its clip wherever it is shown: the playing one
  // moves between cells as its row scrolls away and back, and keeps this
  // one action on the way.
  auto weak = weakFactory_.weak();
  std::weak_ptr<MessageButton> weakButton = button;
  button->playAction = button->addTarget(
      [weak, weakButton](platform::Control&) {
        auto* self = weak.get();
        auto b = weakButton.lock();
        if (self && b) self->page_.speechBtnPress(*b);
      },
      platform::ControlEvent::TouchUpInside);
}

void MessageChatRows::fillVoice(MessageChatCell& cell, const MessageChatRow& row) {
  const std::string id = MessageChatRow::text(row.id);
  const std::string time = MessageChatRow::text(row.receiveTime);
  // The row by its id and its time: own ids repeat across items and after
  // a resend, never together with the time.
  const MessageButton::Ptr& btn_ = page_.btn();
  const auto& speechView = page_.speechView();
  // All the conditions are needed: after a clip has ended btn_ may still match the row, but a
  // status below 1 means that nothing plays, and the row is filled like any other.
  const bool playing = speechView && speechView->getStatus() >= 1 && btn_ && btn_->row == id &&
                       btn_->receiveTime == time;
  if (playing) {
    // The button whose clip plays (and whose icon animates) comes along.
    if (cell.contentButton != btn_ || btn_->superview().get() != cell.content.get()) replaceContentButton(cell, btn_);
  } else if (cell.contentButton == btn_) {
    // This cell holds the playing button, or the last one played, but its row is not the one
    // playing. It gets a fresh button, so that filling it does not overwrite the clip and the icon
    // of the other row.
    replaceContentButton(cell, std::make_shared<MessageButton>());
  }
  cell.label->setHidden(true);
  MessageButton& button = *cell.contentButton;
  button.setHidden(false);
  // A playing button keeps its clip, its icon and the current frame. Filling it again would put
  // the still picture back in the middle of the playback.
  if (playing) return;

  clearContent(button);
  auto icon = std::make_shared<platform::ImageView>(Rect(13, 0.5, 20, 20));
  icon->setTag(MessageChatViewController::kVoiceIconTag);
  icon->setUserInteractionEnabled(false);
  button.addSubview(icon);
  button.voiceIcon = icon;
  button.receiveTime = time;
  if (row.isOwn()) {
    // speechBtnPress sees only the button, so the source of the clip is stored on it: own clips
    // carry their bytes, those of the other side the id from the message text. isFromMe tells
    // which of the two to use.
    button.multiData = row.speechData;
    button.isFromMe = "1";
  } else {
    button.speechID = MessageChatRow::text(row.msg);
    button.multiData.reset();
    button.isFromMe = "0";
  }
  icon->setImage(Image::named(voicePicture(row.isOwn())));
}

void MessageChatRows::fillState(MessageChatCell& cell, const MessageChatRow& row) {
  MessageButton& state = *cell.stateButton;
  // The state button is shared by the rows a cell shows in turn. Spinner, picture and press are
  // taken off before the new state is known, or a row that was sent could still resend the failed
  // one shown before it.
  if (auto spinner = state.viewWithTag(kSpinnerTag)) spinner->removeFromSuperview();
  state.setImage(nullptr);
  cell.stateAction.cancel();
  switch (row.state()) {
    case MessageChatRow::State::Sent:
      state.setHidden(true);
      return;
    case MessageChatRow::State::Failed: {
      state.setImage(Image::named(Pictures::kSendFailed));
      state.setTintColor(Color::rgb255(255, 0, 0));
      state.setShowsTouchWhenHighlighted(true);
      const std::string type = row.type();
      const MessageButton& content = *cell.contentButton;
      // failBtnPressed is handed only this button, so it has to carry everything for sending
      // again. The fields are emptied first, because the branches below fill only what their type
      // needs and an earlier row's photo or clip would remain.
      state.speechID.clear();
      state.img.reset();
      state.multiData.reset();
      if (type == "text") {
        state.speechID = cell.label->text();
      } else if (type == "image") {
        // The stored bytes go again as they are (the shown picture may be
        // decoded smaller, or not yet).
        state.img = content.img;
        state.multiData = row.imageData;
      } else if (type == "voice") {
        state.speechID = content.speechID;
        state.multiData = content.multiData;
      }
      state.isFromMe = "1";
      // The type travels as a string: "2" for voice, "1" for a picture and "0" for the rest, text
      // included.
      state.mesType = type == "voice" ? "2" : type == "image" ? "1" : "0";
      state.receiveTime = MessageChatRow::text(row.receiveTime);
      state.row = MessageChatRow::text(row.id);
      auto weak = weakFactory_.weak();
      std::weak_ptr<MessageButton> weakState = cell.stateButton;
      cell.stateAction = state.addTarget([weak, weakState](platform::Control&) {
        auto* self = weak.get();
        auto b = weakState.lock();
        if (self && b) self->page_.failBtnPressed(*b);
      }, platform::ControlEvent::TouchUpInside);
      state.setHidden(false);
      return;
    }
    case MessageChatRow::State::Sending: {
      auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
      spinner->setTag(kSpinnerTag);
      // Centred in the 32 point button: 6 + 20 + 6. While the message is being sent the button has
      // no action, so pressing it does nothing.
      spinner->setFrame(Rect(6, 6, 20, 20));
      spinner->setHidesWhenStopped(false);
      spinner->startAnimating();
      spinner->setUserInteractionEnabled(false);
      state.addSubview(spinner);
      state.setHidden(false);
      return;
    }
  }
}

// Works from the bubble outwards: the cell is h + 10 high, the container h - 10, the bubble h - 20
// and the content h - 30. For a row size of 50 that makes 60, 40, 30 and 20. The bands are not
// included; fillCell adds them afterwards.
void MessageChatRows::layoutCell(MessageChatCell& cell, const RowSize& size) {
  const double w = size.width, h = size.height;
  const double cellWidth = cell.bounds().width();
  Rect frame = cell.frame();
  frame.size.height = h + 10;
  cell.setFrame(frame);
  const double C = cellWidth - 10;
  cell.container->setFrame(Rect(5, 5, C, h + 10 - 20));

  const double bubbleHeight = h - 20;
  // An own bubble ends 57 before the container's right edge and the other side's begins at 57, so
  // the arrow fits between bubble and head. With C = 310 and w = 111 an own bubble runs from 142
  // to 253, the arrow to 262, and there the head begins.
  const double bubbleX = cell.own() ? C - w - kHeadSize - 9 : 57;
  cell.bubble->setFrame(Rect(bubbleX, 5, w, bubbleHeight));
  // Half the arrow's height is 5.5, so this centres it. Beside a low bubble of 30 it lies at 14.5,
  // level with the bubble's middle at 20. Beside one higher than the head it stays at 18.5, with
  // its middle at 24, instead of sliding down with the text.
  const double arrowY = 0.5 * (bubbleHeight > kHeadSize ? kHeadSize : bubbleHeight + 10) - 5.5;
  cell.arrow->setFrame(Rect(cell.own() ? C - 57 : 48, arrowY, kArrowWidth, kArrowHeight));
  const double stateX = cell.own() ? bubbleX - 37 : bubbleX + w + 5;
  cell.stateButton->setFrame(Rect(stateX, 5 + (bubbleHeight - kStateSize) / 2, kStateSize, kStateSize));
  cell.content->setFrame(Rect(5, 5, w - 10, h - 30));
  cell.label->setFrame(cell.content->bounds());
  cell.contentButton->setFrame(cell.content->bounds());
}

// ---------------------------------------------------------------------------
// Pictures

void MessageChatRows::openPicture(const Image::Ptr& image, const std::string& url) {
  // A decoded image is preferred to an address; with neither there is no photo and nothing opens.
  platform::Photo::Ptr photo;
  if (image) photo = platform::Photo::photoWithImage(image);
  else if (!url.empty()) photo = platform::Photo::photoWithURL(serverImageRequestURL(url));
  if (!photo) return;
  // Full screen on the navigation stack the page lives in.
  std::shared_ptr<platform::NavigationController> navigation = page_.navigationController();
  // The page may have no navigation controller of its own when its view sits inside another
  // controller's. The walk goes up the superviews until a controller with one is found, and gives
  // up quietly if there is none.
  for (platform::View::Ptr v = page_.view(); v && !navigation; v = v->superview())
    if (auto owner = platform::ViewController::controllerOfView(v.get())) navigation = owner->navigationController();
  if (!navigation) return;
  navigation->pushViewController(PicturesViewController::initWithPhotos({photo}, 0), true);
}

// ---------------------------------------------------------------------------
// Voice playback

void MessageChatViewController::speechBtnPress(MessageButton& button) {
  recorderShield_->setHidden(true);
  if (!speechView_) return;
  auto pressed = std::static_pointer_cast<MessageButton>(button.shared_from_this());
  const bool own = button.isFromMe == "1";
  if (own) {
    const std::string clip = button.multiData.value_or("");
    // Own clips are played from their bytes, passed as base64, and need no id. A button without
    // bytes passes an empty clip.
    speechView_->play(CommonFunc::base64EncodedStringFrom(platform::bytesOf(clip)), std::nullopt,
                      SpeechView::kChatClip);
  } else {
    speechView_->play(std::nullopt, button.speechID, SpeechView::kChatClip);
  }
  // The pressed button shows its first playing frame; pressed again it
  // shows its still picture until the next frame; the one that played
  // before goes still.
  playback_.markPlaying(pressed, pressed == playback_.msgBtn() ? -1 : 1);
}

void MessageChatViewController::changeSpeechIcon(int frame) {
  // Frames from -1 to 3 are passed on; a number outside that range is dropped and the icon stays
  // as it is.
  if (frame < -1 || frame > 3) return;
  playback_.showFrame(frame);
}

void MessageChatViewController::toHideRecord() { recorderShield_->setHidden(true); }

void MessageChatViewController::hideSpeechToMessageView(const Value&) {
  if (recorderShield_) recorderShield_->setHidden(true);
}

}  // namespace nimbra
