// The rows of the conversation until the message cells draw bubbles: the
// text (wrapped) or what a record holds, the sender and time under it, and
// a playable bubble for a voice clip.
#include <cmath>

#include "chat/MessageView.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace nimbra::chat {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::Rect;

namespace {

// Tags are how a reused cell's subviews are found again, so each must stay distinct within the
// content view.
constexpr int kRowTextTag = 1;
constexpr int kRowNoteTag = 2;
constexpr int kRowBubbleTag = 3;
constexpr double kRowSide = 15;

// Measuring and drawing share this font; a change in only one of them would make text overflow its
// row or leave a gap.
Font rowFont() { return Font::systemFont(15); }

// What a row shows of its record until the message cells draw bubbles.
std::string rowText(const im::MessageRecord& record) {
  // A record without a type is shown as text.
  const std::string type = record.msgType.value_or("text");
  const std::string text = record.msg.value_or("");
  if (type == "voice") return "[语音]";
  if (type == "image") return "[图片]";
  // Only the part before the first "||" is shown: "Gate||x" gives "[位置] Gate". With no separator,
  // find returns npos and substr keeps the whole text.
  if (type == "location") return "[位置] " + text.substr(0, text.find("||"));
  return text;
}

}  // namespace

// The 34 points added to the text are shared out in cellForRow. Text 18 high gives a row of 52:
// text from 6 to 24, note from 28 to 44, then 8 free. Change these numbers together.
double MessageView::heightForRow(platform::TableView& t, const platform::IndexPath& path) {
  if (path.row < 0 || path.row >= static_cast<int>(chat_->msgListArr.size())) return 44;
  const std::string text = rowText(chat_->msgListArr[static_cast<size_t>(path.row)]);
  const double width = t.bounds().width() - 2 * kRowSide;
  // An empty text is measured as one space so the row keeps a line's height; rounding up keeps a
  // fraction of a point from clipping the last line.
  return std::ceil(platform::boundingSize(text.empty() ? " " : text, rowFont(), width).height) + 34;
}

// Labels are made once per cell with empty frames; everything that depends on the record is set
// again on each call, because a reused cell still carries another row's values.
platform::TableViewCell::Ptr MessageView::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  auto cell = t.dequeueReusableCell("row");
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "row");
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    auto text = std::make_shared<platform::Label>(Rect());
    text->setTag(kRowTextTag);
    text->setFont(rowFont());
    text->setNumberOfLines(0);
    cell->contentView()->addSubview(text);
    auto note = std::make_shared<platform::Label>(Rect());
    note->setTag(kRowNoteTag);
    note->setFont(Font::systemFont(11));
    note->setTextColor(Color::white(0.55));
    cell->contentView()->addSubview(note);
  }
  // A voice row hides this label, so a reused cell has to show it again before anything else is
  // decided.
  if (auto text = cell->contentView()->viewWithTag(kRowTextTag)) text->setHidden(false);
  if (path.row < 0 || path.row >= static_cast<int>(chat_->msgListArr.size())) return cell;
  const im::MessageRecord& record = chat_->msgListArr[static_cast<size_t>(path.row)];
  // The flag is a string; any value other than "1" is laid out as received, on the left.
  const bool own = record.isfromme == "1";
  const auto align = own ? platform::TextAlignment::Right : platform::TextAlignment::Left;
  const double width = t.bounds().width() - 2 * kRowSide;
  const double height = heightForRow(t, path);
  auto text = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kRowTextTag));
  auto note = std::dynamic_pointer_cast<platform::Label>(cell->contentView()->viewWithTag(kRowNoteTag));
  text->setFrame(Rect(kRowSide, 6, width, height - 34));
  text->setText(rowText(record));
  text->setTextAlignment(align);
  // An own message stored while chat was offline is marked as not sent.
  text->setTextColor(own && record.didFinish == "0" ? Color::rgb255(200, 60, 40) : Color::black());
  note->setFrame(Rect(kRowSide, height - 24, width, 16));
  // A broadcast names no sender: its time alone, flush with the text.
  note->setText(record.resource.empty() ? record.receiveTime : record.resource + "  " + record.receiveTime);
  note->setTextAlignment(align);
  showVoiceBubble(*cell, path.row, record, width, own);
  return cell;
}


// Runs for every row with a record, not just voice ones, since a reused cell may still hold a
// bubble that must go before the type is checked.
void MessageView::showVoiceBubble(platform::TableViewCell& cell, int row, const im::MessageRecord& record,
                                  double width, bool own) {
  if (auto old = cell.contentView()->viewWithTag(kRowBubbleTag)) old->removeFromSuperview();
  for (auto it = voiceBubbles_.begin(); it != voiceBubbles_.end();) {
    if (it->second->superview().get() == cell.contentView().get() || it->first == row) it = voiceBubbles_.erase(it);
    else ++it;
  }
  if (record.msgType.value_or("") != "voice") return;
  auto text = cell.contentView()->viewWithTag(kRowTextTag);
  // Bubbles count from one: row 0 has index 1.
  const long index = row + 1;
  // The playing bubble keeps playing (and animating) through a reload.
  MessageButton::Ptr bubble = playback_.speechIndex() == index && playback_.msgBtn() ? playback_.msgBtn() : nullptr;
  // The index alone doesn't identify a clip: when the list is replaced, row 2 may hold another
  // recording, so the kept bubble must also match the record's data.
  if (!bubble || bubble->multiData != record.speechData) {
    bubble = std::make_shared<MessageButton>();
    bubble->speechIndex = index;
    bubble->isFromMe = own ? "1" : "0";
    bubble->multiData = record.speechData;
    bubble->voiceIcon = std::make_shared<platform::ImageView>(Rect(0, 0, 22, 22));
    bubble->voiceIcon->setUserInteractionEnabled(false);
    bubble->voiceIcon->setImage(Image::named(own ? voicePictures().ownStill : voicePictures().receivedStill));
    bubble->addSubview(bubble->voiceIcon);
    std::weak_ptr<MessageView> weak = self();
    // The bubble holds this handler, so a strong capture would keep it alive through itself.
    std::weak_ptr<MessageButton> weakBubble = bubble;
    bubble->playAction = bubble->addTarget(
        [weak, weakBubble](platform::Control&) {
          auto s = weak.lock();
          auto b = weakBubble.lock();
          if (s && b) s->speechBtnPress(b);
        },
        platform::ControlEvent::TouchUpInside);
  }
  bubble->setTag(kRowBubbleTag);
  // In a table 320 wide, width is 290, so an own bubble starts at 195 and ends at 305, 15 short of
  // the edge.
  bubble->setFrame(Rect(own ? kRowSide + width - 110 : kRowSide, 4, 110, 28));
  bubble->setBackgroundColor(own ? Color::rgb255(158, 234, 106) : Color::rgb255(236, 237, 240));
  bubble->layer().cornerRadius = 6;
  bubble->voiceIcon->setFrame(Rect(own ? 110 - 30 : 8, 3, 22, 22));
  // Hidden rather than removed, because the cell will be reused and the label looked up by tag.
  if (text) text->setHidden(true);
  cell.contentView()->addSubview(bubble);
  voiceBubbles_[row] = bubble;
}

// Looks up with find, which adds no entry; a row without a bubble gives null.
MessageButton::Ptr MessageView::voiceBubble(int row) const {
  auto it = voiceBubbles_.find(row);
  return it == voiceBubbles_.end() ? nullptr : it->second;
}

}  // namespace nimbra::chat
