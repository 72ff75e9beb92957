// The rows of the conversation as bubbles: the screen hands each cell its
// layout (MessageRowLayout), the sender's avatar, the decoded picture and
// the playable voice button, and answers the taps on the avatar.
#include "chat/conversation/MessageCell.h"
#include "chat/conversation/MessageView.h"
#include "chat/conversation/WholeTextViewController.h"
#include "contacts/parts/PersonCells.h"
#include "contacts/cards/UserDetailViewController.h"
#include "directory/QuelorDBUtils.h"
#include "im/Sender.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"

namespace nimbra::chat {

using platform::Image;
using platform::Rect;

cells::RowLayout MessageView::rowLayout(int row) {
  const auto& records = rows();
  if (row < 0 || row >= static_cast<int>(records.size())) return {};
  const im::MessageRecord& record = records[static_cast<size_t>(row)];
  cells::RowInputs in;
  in.tableWidth = theTable_ ? theTable_->bounds().width() : 320;
  in.now = platform::Clock::now();
  in.singleChat = model_.isSingle();
  const cells::Kind kind = cells::kindOf(record);
  if (kind == cells::Kind::Picture) in.pictureSize = media().pictureSize(record);
  if (kind == cells::Kind::Voice) in.voiceSeconds = media().clipSeconds(record);
  return cells::layoutRow(records, static_cast<size_t>(row), in);
}

MessageMedia& MessageView::media() {
  if (!media_) {
    std::weak_ptr<MessageView> weak = self();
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
        if (!again->theTable_) return;
        again->heights_.relayPictures(again->rows(), again->heightLayout());
        again->theTable_->reloadData();
        // A picture that grew its row at the end would push the last row
        // under the bar: a list showing its end goes on showing it.
        again->keepEnd();
      });
    });
  }
  return *media_;
}

double MessageView::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  if (path.row >= 0)
    if (auto kept = heights_.height(static_cast<size_t>(path.row), rows().size())) return *kept;
  return rowLayout(path.row).height;
}

platform::TableViewCell::Ptr MessageView::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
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
  std::weak_ptr<MessageView> weak = self();
  const int row = path.row;
  cell->avatarAction = cell->avatarButton->addTarget(
      [weak, row](platform::Control&) {
        if (auto s = weak.lock()) s->checkePersonInfomaton(row);
      },
      platform::ControlEvent::TouchUpInside);

  // The mark of a message not sent asks whether to send it again.
  if (auto mark = cell->failMark())
    cell->failAction = mark->addTarget(
        [weak, row](platform::Control&) {
          if (auto s = weak.lock()) s->sendMessageAgain(row);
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
          s->longPressAccept(*c);
        });
      }
      cell->voiceButton->row = std::to_string(row);
      if (layout.text.cut)
        cell->wholeTextAction = cell->wholeTextButton->addTarget(
            [weak, row](platform::Control&) {
              if (auto s = weak.lock()) s->openWholeText(row);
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
            if (auto s = weak.lock()) s->checkedPhotos(row);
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
            if (auto s = weak.lock()) s->checkedMap(row);
          },
          platform::ControlEvent::TouchUpInside);
      break;
    default:
      break;
  }
  return cell;
}

void MessageView::willDisplayCell(platform::TableView&, platform::TableViewCell& cell, const platform::IndexPath&) {
  cell.setBackgroundColor(platform::Color::clear());
}

void MessageView::checkePersonInfomaton(int row) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  const auto loginId = model_.cardLoginId(shown[static_cast<size_t>(row)]);
  if (!loginId) return;
  auto card = std::make_shared<contacts::UserDetailViewController>();
  card->setPerson(QuelorDBUtils::queryDataHrmResourceBypresenceType(*loginId));
  if (auto nav = navigationController()) nav->pushViewController(card, true);
}

void MessageView::showVoiceBubble(MessageCell& cell, int row, const im::MessageRecord& record, bool own) {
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
    std::weak_ptr<MessageView> weak = self();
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

void MessageView::longPressAccept(MessageCell& cell) {
  const int row = std::atoi(cell.voiceButton->row.c_str());
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  copyForward_->pressed(shown[static_cast<size_t>(row)], cell.bubble->convertRect(cell.bubble->bounds(), view().get()));
}

void MessageView::openWholeText(int row) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  auto nav = navigationController();
  // A second tap while the page slides in opens nothing more.
  if (!nav || nav->topViewController().get() != this) return;
  showCopyView();
  auto page = std::make_shared<WholeTextViewController>(shown[static_cast<size_t>(row)].msg.value_or(""),
                                                        navView_ ? navView_->titleLabel->text() : "");
  nav->pushViewController(page, true);
}

void MessageView::speechBtnPress(const MessageButton::Ptr& bubble) {
  if (auto played = playback_.tap(bubble); !played)
    platform::AlertView::make(platform::localizedString("Message"), played.error().message(), {},
                              platform::localizedString("Dismiss"))
        ->show();
}

MessageButton::Ptr MessageView::voiceBubble(int row) const {
  auto it = voiceBubbles_.find(row);
  return it == voiceBubbles_.end() ? nullptr : it->second;
}

}  // namespace nimbra::chat
