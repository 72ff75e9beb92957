#include "chat/conversation/MessageList.h"

#include <algorithm>
#include <cstdlib>

#include "chat/conversation/MessageCell.h"
#include "chat/conversation/models/HistoryModel.h"
#include "content/ConversationTable.h"
#include "contacts/parts/PersonCells.h"
#include "im/Sender.h"
#include "platform/base/Localization.h"
#include "platform/base/ReleaseAside.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"

namespace nimbra::chat {

using platform::Image;
using platform::Rect;

MessageList::MessageList(std::shared_ptr<im::Conversation> conversation, bool singleChat, std::weak_ptr<Host> host)
    : conversation_(std::move(conversation)), singleChat_(singleChat), host_(std::move(host)),
      playback_(voicePictures()) {}

MessageList::~MessageList() {
  // The heights kept for a history pulled to its top hold a layout's texts
  // a row: freeing 100,000 takes several frames of the closing's item.
  if (heights_.size() > 1000) platform::releaseAside(std::move(heights_));
}

ClipPlayback::Pictures MessageList::voicePictures() {
  ClipPlayback::Pictures pictures;
  pictures.ownStill = "chat_sound2.png";
  pictures.receivedStill = "chat_accept2.png";
  pictures.own = {"chat_sound0.png", "chat_sound1.png", "chat_sound2.png"};
  pictures.received = {"chat_accept0.png", "chat_accept1.png", "chat_accept2.png"};
  return pictures;
}

void MessageList::install(const platform::View::Ptr& root, const Rect& frame) {
  table_ = std::make_shared<platform::TableView>(frame);
  table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(shared_from_this()));
  table_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(shared_from_this()));
  table_->setBackgroundColor(platform::Color::clear());
  table_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table_->indicatorStyle = platform::ScrollIndicatorStyle::Black;
  table_->allowsSelection = false;
  // A short conversation is pulled for its history too.
  table_->alwaysBounceVertical = true;
  std::weak_ptr<MessageList> weak = weak_from_this();
  auto tap = platform::TapGestureRecognizer::make();
  tap->cancelsTouchesInView = false;
  // A long press on a bubble is not also a tap on the list: its lift would
  // close the copy bubble it has just raised.
  tap->shouldReceiveTouch = [weak](platform::GestureRecognizer&, const platform::Touch&) {
    if (auto s = weak.lock()) s->pressedInTouch_ = false;
    return true;
  };
  tap->shouldBegin = [weak](platform::GestureRecognizer&) {
    auto s = weak.lock();
    return s && !s->pressedInTouch_;
  };
  tableTap_ = tap->addTarget([weak](platform::GestureRecognizer& r) {
    if (r.state() != platform::GestureState::Ended) return;
    auto s = weak.lock();
    if (auto host = s ? s->host_.lock() : nullptr) host->listTapped();
  });
  platform::addGestureRecognizer(table_, tap);
  refreshView_ = PullHeader::make(frame.width(), platform::ActivityIndicatorStyle::Gray);
  refreshSpinner_ = refreshView_->spinner();
  table_->addSubview(refreshView_);
  root->addSubview(table_);
  scrollToBottom(true);
}

void MessageList::resized(const Rect& frame) {
  table_->setFrame(frame);
  refreshView_->fitWidth(frame.width());
}

// ---- the rows ------------------------------------------------------------------------------

const im::MessageRows& MessageList::rows() const {
  static const im::MessageRows none;
  return conversation_ ? conversation_->rows() : none;
}

void MessageList::reload() {
  if (!table_) return;
  heights_.reset(rows(), heightLayout());
  table_->reloadData();
  scrollToBottom(true);
}

RowHeights::Layout MessageList::heightLayout() {
  return [this](size_t row) { return rowLayout(static_cast<int>(row)).height; };
}

void MessageList::rowsChanged() {
  if (!table_ || !conversation_) return;
  const auto& records = rows();
  const im::Conversation::RowsChange& change = conversation_->change();
  const size_t added = change.prepended;
  const bool tableHolds = table_->numberOfSections() == 1 &&
                          static_cast<size_t>(table_->numberOfRows(0)) + added == records.size();
  if (!change.replaced && added > 0 && tableHolds && heights_.size() + added == records.size()) {
    // An older page: its rows go in above, laid out alone, with the row
    // that was first (a row stands before it now, its time label may go);
    // the table stays where the user has it.
    heights_.prepend(records, added, heightLayout());
    std::vector<platform::IndexPath> paths;
    paths.reserve(added);
    for (size_t row = 0; row < added; ++row) paths.emplace_back(static_cast<int>(row), 0);
    table_->beginUpdates();
    table_->insertRows(paths, platform::TableViewRowAnimation::None);
    if (records.size() > added) table_->reloadRows({platform::IndexPath(0, 0)}, platform::TableViewRowAnimation::None);
    table_->endUpdates();
    return;
  }
  if (!change.replaced && added == 0 && tableHolds && heights_.size() == records.size()) {
    // Marks only (a text acknowledged): the heights stay.
    table_->reloadData();
  } else {
    heights_.reset(records, heightLayout());
    table_->reloadData();
  }
  if (!change.history) scrollToBottom(true);
}

void MessageList::scrollToBottom(bool animated) {
  if (table_) convo::scrollToLastRow(*table_, animated);
  // After the move: a glide it ends reports where the list stood before.
  followsEnd_ = true;
}

void MessageList::keepEnd() {
  if (!followsEnd_ || !table_ || table_->isDragging() || table_->isDecelerating()) return;
  scrollToBottom(false);
}

void MessageList::move(double covered, const Rect& frame, double duration, bool showNewest) {
  auto table = table_;
  std::weak_ptr<MessageList> weak = weak_from_this();
  platform::Animation::animate(
      duration,
      [table, covered, frame] {
        table->setContentInset(platform::EdgeInsets(0, 0, covered, 0));
        table->setFrame(frame);
      },
      [weak, showNewest](bool) {
        auto s = weak.lock();
        if (!s || !s->table_) return;
        // A list under a finger or the wheel is left to it: it settles
        // within its ends when let go.
        if (s->table_->isDragging() || s->table_->isDecelerating()) return;
        if (showNewest) {
          s->scrollToBottom(true);
          return;
        }
        // The cover went: rows lifted above it come back down, and the list
        // is not left past its new end (where nothing would scroll it back).
        auto& t = *s->table_;
        const double y = std::clamp(t.contentOffset().y, t.minimumContentOffset().y, t.maximumContentOffset().y);
        if (y != t.contentOffset().y) t.setContentOffset(platform::Point(t.contentOffset().x, y), false);
      });
}

void MessageList::holdBegan() {
  table_->setUserInteractionEnabled(false);
  playback_.stop();
}

void MessageList::holdEnded() { table_->setUserInteractionEnabled(true); }

int MessageList::numberOfRows(platform::TableView&, int) { return static_cast<int>(rows().size()); }

// ---- scrolling -------------------------------------------------------------------------------

void MessageList::scrollViewWillBeginDragging(platform::ScrollView& s) {
  if (&s == table_.get()) followsEnd_ = false;
  if (auto host = host_.lock()) host->listDragBegan();
}

void MessageList::scrollViewDidScroll(platform::ScrollView& s) {
  if (&s != table_.get() || !refreshSpinner_) return;
  if (HistoryModel::spinnerTurns(s.contentOffset().y) && !refreshSpinner_->isAnimating())
    refreshSpinner_->startAnimating();
}

// Let go at the end of the list, the list follows its end again.
static bool listAtItsEnd(const platform::ScrollView& s) { return s.contentOffset().y >= s.maximumContentOffset().y - 1; }

void MessageList::scrollViewDidEndDecelerating(platform::ScrollView& s) {
  if (&s == table_.get()) followsEnd_ = listAtItsEnd(s);
}

void MessageList::scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) {
  if (&s != table_.get()) return;
  if (!willDecelerate) followsEnd_ = listAtItsEnd(s);
  if (auto host = host_.lock()) host->listReleased(s.contentOffset().y);
}

// ---- the cells -------------------------------------------------------------------------------

namespace {
std::shared_ptr<MessageList::Host> hostOf(const std::weak_ptr<MessageList>& list) {
  auto s = list.lock();
  return s ? s->host() : nullptr;
}
}  // namespace

cells::RowLayout MessageList::rowLayout(int row) {
  const auto& records = rows();
  if (row < 0 || row >= static_cast<int>(records.size())) return {};
  const im::MessageRecord& record = records[static_cast<size_t>(row)];
  cells::RowInputs in;
  in.tableWidth = table_ ? table_->bounds().width() : 320;
  in.now = platform::Clock::now();
  in.singleChat = singleChat_;
  const cells::Kind kind = cells::kindOf(record);
  if (kind == cells::Kind::Picture) in.pictureSize = media().pictureSize(record);
  if (kind == cells::Kind::Voice) in.voiceSeconds = media().clipSeconds(record);
  return cells::layoutRow(records, static_cast<size_t>(row), in);
}

MessageMedia& MessageList::media() {
  if (!media_) {
    std::weak_ptr<MessageList> weak = weak_from_this();
    // A picture decoded or a clip measured changes its row's size: the
    // table lays out again, once per turn of the loop however many came.
    media_ = std::make_unique<MessageMedia>([weak] {
      auto s = weak.lock();
      if (!s || s->mediaReloadPending_) return;
      s->mediaReloadPending_ = true;
      platform::dispatchMain([weak] {
        auto again = weak.lock();
        if (!again) return;
        again->mediaReloadPending_ = false;
        if (!again->table_) return;
        again->heights_.relayPictures(again->rows(), again->heightLayout());
        again->table_->reloadData();
        // A picture that grew its row at the end would push the last row
        // under the bar: a list showing its end goes on showing it.
        again->keepEnd();
      });
    });
  }
  return *media_;
}

double MessageList::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  if (path.row >= 0)
    if (auto kept = heights_.height(static_cast<size_t>(path.row), rows().size())) return *kept;
  return rowLayout(path.row).height;
}

platform::TableViewCell::Ptr MessageList::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  const auto& records = rows();
  if (path.row < 0 || path.row >= static_cast<int>(records.size()))
    return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "empty");
  const im::MessageRecord& record = records[static_cast<size_t>(path.row)];
  cells::RowLayout layout = rowLayout(path.row);
  // A room writer the directory did not know when his message came is
  // stored by login id alone: his name and picture are looked up now, so
  // they show once the directory has him.
  im::Sender late;
  if (layout.showsName && record.resource.empty() && record.receiveResource && !record.receiveResource->empty()) {
    late = im::lookUpSender(*record.receiveResource);
    layout.nameText = late.name;
  }
  auto cell = std::dynamic_pointer_cast<MessageCell>(t.dequeueReusableCell(layout.reuseIdentifier));
  if (!cell) cell = std::make_shared<MessageCell>(layout.reuseIdentifier, layout.kind, layout.own, t.bounds().width());
  cell->place(layout);
  if (layout.height <= 0) return cell;

  // The avatar: the sender's picture from the server, or the placeholder
  // (a load still running for the row this cell showed before ends).
  contacts::loadAvatar(cell->avatar, record.senderimage.empty() ? late.headerUrl : record.senderimage, true);
  std::weak_ptr<MessageList> weak = weak_from_this();
  const int row = path.row;
  cell->avatarAction = cell->avatarButton->addTarget(
      [weak, row](platform::Control&) {
        if (auto host = hostOf(weak)) host->avatarTapped(row);
      },
      platform::ControlEvent::TouchUpInside);

  // The mark of a message not sent asks whether to send it again.
  if (auto mark = cell->failMark())
    cell->failAction = mark->addTarget(
        [weak, row](platform::Control&) {
          if (auto host = hostOf(weak)) host->failMarkTapped(row);
        },
        platform::ControlEvent::TouchUpInside);

  switch (layout.kind) {
    case cells::Kind::Text:
      if (!cell->pressAction.active()) {
        auto press = platform::LongPressGestureRecognizer::make(nullptr, 1.0);
        platform::addGestureRecognizer(cell->bubble, press);
        std::weak_ptr<MessageCell> weakCell = cell;
        cell->pressAction = press->addTarget([weak, weakCell](platform::GestureRecognizer& r) {
          auto s = weak.lock();
          auto c = weakCell.lock();
          if (!s || !c || r.state() != platform::GestureState::Began) return;
          s->pressedInTouch_ = true;
          const int pressed = std::atoi(c->voiceButton->row.c_str());
          if (auto host = s->host_.lock()) host->textPressed(pressed, *c->bubble);
        });
      }
      cell->voiceButton->row = std::to_string(row);
      if (layout.text.cut)
        cell->wholeTextAction = cell->wholeTextButton->addTarget(
            [weak, row](platform::Control&) {
              if (auto host = hostOf(weak)) host->wholeTextTapped(row);
            },
            platform::ControlEvent::TouchUpInside);
      break;
    case cells::Kind::Picture: {
      const MessageMedia::Picture& picture = media().picture(record);
      cell->picture->setImage(picture.state == MessageMedia::Picture::State::Ready
                                  ? picture.image
                                  : Image::named(cellpictures::kPicturePlaceholder));
      cell->pressAction = cell->pictureButton->addTarget(
          [weak, row](platform::Control&) {
            if (auto host = hostOf(weak)) host->pictureTapped(row);
          },
          platform::ControlEvent::TouchUpInside);
      break;
    }
    case cells::Kind::Voice:
      showVoiceBubble(*cell, row, record, layout.own);
      break;
    case cells::Kind::Position:
      cell->pressAction = cell->mapButton->addTarget(
          [weak, row](platform::Control&) {
            if (auto host = hostOf(weak)) host->placeTapped(row);
          },
          platform::ControlEvent::TouchUpInside);
      break;
    default:
      break;
  }
  return cell;
}

void MessageList::willDisplayCell(platform::TableView&, platform::TableViewCell& cell, const platform::IndexPath&) {
  cell.setBackgroundColor(platform::Color::clear());
}

void MessageList::showVoiceBubble(MessageCell& cell, int row, const im::MessageRecord& record, bool own) {
  for (auto it = voiceBubbles_.begin(); it != voiceBubbles_.end();) {
    if (it->first == row || it->second == cell.voiceButton) it = voiceBubbles_.erase(it);
    else ++it;
  }
  const long index = row + 1;
  const auto& still = own ? voicePictures().ownStill : voicePictures().receivedStill;
  MessageButton::Ptr playing = playback_.msgBtn();
  const bool isPlaying = playing && playback_.speechIndex() == index && playing->multiData == record.speechData;
  if (isPlaying && playing != cell.voiceButton) {
    // The playing bubble keeps playing (and animating) through a reload:
    // its button and icon come into this cell; the cell they leave makes
    // new ones when it is shown again.
    cell.voiceButton->removeFromSuperview();
    if (cell.voiceIcon) cell.voiceIcon->removeFromSuperview();
    cell.voiceButton = playing;
    cell.voiceIcon = playing->voiceIcon;
  } else if (!isPlaying && (cell.voiceButton == playing || cell.voiceButton->superview().get() != cell.content.get())) {
    // This cell's button plays another row now, or went to another cell.
    if (cell.voiceButton->superview().get() == cell.content.get()) cell.voiceButton->removeFromSuperview();
    if (cell.voiceIcon && cell.voiceIcon->superview().get() == cell.content.get()) cell.voiceIcon->removeFromSuperview();
    cell.voiceButton = std::make_shared<MessageButton>();
    cell.voiceIcon.reset();
  }
  if (!cell.voiceIcon) {
    cell.voiceIcon = std::make_shared<platform::ImageView>(Rect());
    cell.voiceIcon->setTag(celltag::kVoiceIcon);
    cell.voiceIcon->setUserInteractionEnabled(false);
    cell.voiceIcon->setImage(Image::named(still));
  }
  if (cell.voiceIcon->superview().get() != cell.content.get()) cell.content->addSubview(cell.voiceIcon);
  MessageButton& bubble = *cell.voiceButton;
  bubble.setTag(celltag::kVoiceButton);
  bubble.setFrame(cell.content->bounds());
  if (bubble.superview().get() != cell.content.get()) cell.content->addSubview(cell.voiceButton);
  cell.content->bringSubviewToFront(cell.voiceButton);
  const cells::RowLayout layout = rowLayout(row);
  cell.voiceIcon->setFrame(layout.voiceIcon);
  if (playing != cell.voiceButton) cell.voiceIcon->setImage(Image::named(still));
  bubble.multiData = record.speechData;
  bubble.speechIndex = index;
  // Assigned as a string, not as a literal: GCC 12 inlines the literal's
  // copy here and then warns of an overlap it cannot have (-Wrestrict).
  bubble.isFromMe = std::string(own ? "1" : "0");
  bubble.voiceIcon = cell.voiceIcon;
  if (!bubble.playAction.active()) {
    std::weak_ptr<MessageList> weak = weak_from_this();
    std::weak_ptr<MessageButton> weakBubble = cell.voiceButton;
    bubble.playAction = bubble.addTarget(
        [weak, weakBubble](platform::Control&) {
          auto s = weak.lock();
          auto b = weakBubble.lock();
          if (s && b) s->speechBtnPress(b);
        },
        platform::ControlEvent::TouchUpInside);
  }
  voiceBubbles_[row] = cell.voiceButton;
}

void MessageList::speechBtnPress(const MessageButton::Ptr& bubble) {
  if (auto played = playback_.tap(bubble); !played)
    platform::AlertView::make(platform::localizedString("Message"), played.error().message(), {},
                              platform::localizedString("Dismiss"))
        ->show();
}

MessageButton::Ptr MessageList::voiceBubble(int row) const {
  auto it = voiceBubbles_.find(row);
  return it == voiceBubbles_.end() ? nullptr : it->second;
}

}  // namespace nimbra::chat
