#pragma once
// The list of a conversation's rows as bubbles: the table, its data source
// and delegate. It hands each cell its layout (MessageRowLayout), the
// sender's avatar, the decoded picture and the playable voice button, keeps
// the rows' heights (RowHeights) and the media worked out aside
// (MessageMedia), plays the clips, turns the pull header's spinner, and
// keeps the newest row in sight while the list follows its end. The rows
// are the conversation's (im::Conversation); what a touch on a row means
// (a card, a resend, the copy bubble, a page) is the screen's, told
// through Host.
//
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "chat/conversation/MessageMedia.h"
#include "chat/conversation/models/MessageRowLayout.h"
#include "chat/conversation/models/RowHeights.h"
#include "content/ClipPlayback.h"
#include "content/MessageButton.h"
#include "content/PullHeader.h"
#include "im/Conversation.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

namespace nimbra::chat {

class MessageCell;

class MessageList : public platform::TableViewDataSource,
                    public platform::TableViewDelegate,
                    public std::enable_shared_from_this<MessageList> {
 public:
  // What the list tells the screen that holds it.
  class Host {
   public:
    virtual ~Host() = default;
    // A tap on the list (not the lift of a bubble's long press).
    virtual void listTapped() = 0;
    // The user took hold of the list.
    virtual void listDragBegan() = 0;
    // The list was let go at content offset `offsetY`.
    virtual void listReleased(double offsetY) = 0;
    // Touches on the row at `row`: its avatar, its mark of a message not
    // sent, a long press on its text bubble `bubble`, the tap on a cut
    // text, a picture, a position.
    virtual void avatarTapped(int row) = 0;
    virtual void failMarkTapped(int row) = 0;
    virtual void textPressed(int row, platform::View& bubble) = 0;
    virtual void wholeTextTapped(int row) = 0;
    virtual void pictureTapped(int row) = 0;
    virtual void placeTapped(int row) = 0;
  };

  // A list of `conversation`'s rows (none for a screen that names no
  // conversation) framed at `frame`; `singleChat` lays the rows out as a
  // one-to-one chat's.
  MessageList(std::shared_ptr<im::Conversation> conversation, bool singleChat, std::weak_ptr<Host> host);
  ~MessageList() override;
  // Builds the table in `frame` and adds it to `root`.
  void install(const platform::View::Ptr& root, const platform::Rect& frame);

  // The rows as the table shows them.
  const im::MessageRows& rows() const;
  // All rows again, from their first, the list at its end.
  void reload();
  // The conversation's rows changed: older rows come in at the top of the
  // table where the user is, anything else reloads it.
  void rowsChanged();
  // The container framed the table anew: the pull header follows its width.
  void resized(const platform::Rect& frame);
  // Shows the last row wholly above the bar (or what covers the foot), and
  // keeps it there as rows change size (a picture decoded later) until the
  // user moves the list.
  void scrollToBottom(bool animated);
  // The rows or the list's frame changed: a list that follows its end
  // shows it again, unless the user holds or flings it.
  void keepEnd();
  // The table to `frame` with its foot `covered` points deep kept clear of
  // the rows, in `duration` seconds; then the newest row shown right above
  // the cover (`showNewest`), or the list kept within its ends.
  void move(double covered, const platform::Rect& frame, double duration, bool showNewest);
  // A finger holds the talk strip: the list takes no touches and playback
  // stops; or no longer does.
  void holdBegan();
  void holdEnded();

  // The layout of row `row` as the table draws it now.
  cells::RowLayout rowLayout(int row);
  const RowHeights& rowHeights() const { return heights_; }
  // The pictures and clip lengths of the rows, worked out aside.
  MessageMedia& media();
  const std::shared_ptr<platform::TableView>& table() const { return table_; }
  const std::shared_ptr<platform::ActivityIndicator>& refreshSpinner() const { return refreshSpinner_; }
  ClipPlayback& playback() { return playback_; }
  // The voice bubble of row `row` as last drawn (null for other rows).
  MessageButton::Ptr voiceBubble(int row) const;
  std::shared_ptr<Host> host() const { return host_.lock(); }
  // A voice row's bubble was tapped.
  void speechBtnPress(const MessageButton::Ptr& bubble);
  // The playing pictures of own and received clips.
  static ClipPlayback::Pictures voicePictures();

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView&, const platform::IndexPath&) override {
    return std::nullopt;
  }
  void willDisplayCell(platform::TableView& t, platform::TableViewCell& cell, const platform::IndexPath& path) override;
  // ScrollViewDelegate: a drag is the screen's to hear; the spinner turns
  // at the top; a release is the screen's (a pull for the history).
  void scrollViewWillBeginDragging(platform::ScrollView& s) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& s) override;

 private:
  RowHeights::Layout heightLayout();
  // The playable bubble of a voice row, in place of its text.
  void showVoiceBubble(MessageCell& cell, int row, const im::MessageRecord& record, bool own);

  std::shared_ptr<im::Conversation> conversation_;
  bool singleChat_ = false;
  std::weak_ptr<Host> host_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<PullHeader> refreshView_;
  std::shared_ptr<platform::ActivityIndicator> refreshSpinner_;
  platform::Subscription tableTap_;
  // A bubble's long press began during the touch now down.
  bool pressedInTouch_ = false;
  // Playing clips.
  ClipPlayback playback_;
  std::map<int, MessageButton::Ptr> voiceBubbles_;
  std::unique_ptr<MessageMedia> media_;
  RowHeights heights_;
  bool mediaReloadPending_ = false;
  // The list shows its end and is to go on showing it: set by every
  // scroll to the last row, cleared by the user's drag or wheel, set again
  // when the user leaves the list at its end.
  bool followsEnd_ = true;
};

}  // namespace nimbra::chat
