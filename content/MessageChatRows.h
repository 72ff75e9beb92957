#pragma once
// The table of an item's conversation page (MessageChatViewController): the
// rows as the table asks for them and each cell filled from its row (the
// head picture, the text, picture or voice bubble, the state button and
// the time line), with the touches of a cell handed to the page. When a
// row shows its time and what it reads, and where a received picture comes
// from, are the conversation's own (content/convo/RowLooks.h); the rows
// are the page's ItemConversation.
//
// The page owns it and gives it to its table as data source and delegate.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "content/MessageButton.h"
#include "content/MessageChatStore.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableView.h"

namespace nimbra {

class MessageChatCell;
class MessageChatViewController;

class MessageChatRows final : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  // `page` owns this.
  explicit MessageChatRows(MessageChatViewController& page) : page_(page) {}

  // What a row takes: its bubble's content size (w × h as the cells
  // measure it) and the row height (h + 10).
  struct RowSize {
    double width = 0;
    double height = 0;
    double rowHeight() const { return height + 10; }
  };
  RowSize sizeOfRow(const MessageChatRow& row) const;

  // ---- platform::TableViewDataSource / TableViewDelegate --------------------
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  void willDisplayCell(platform::TableView& t, platform::TableViewCell& cell,
                       const platform::IndexPath& path) override;
  std::optional<platform::IndexPath> willSelectRow(platform::TableView&, const platform::IndexPath&) override {
    return std::nullopt;
  }
  // The history pull: let go at the top, older rows come.
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;

  // A picture full screen on the navigation stack the page lives in: the
  // user's own (`image`) or a received one (`url`).
  void openPicture(const platform::Image::Ptr& image, const std::string& url);

 private:
  void fillCell(MessageChatCell& cell, size_t index);
  void fillHead(MessageChatCell& cell, const MessageChatRow& row);
  void fillText(MessageChatCell& cell, const MessageChatRow& row);
  void fillPicture(MessageChatCell& cell, const MessageChatRow& row);
  void fillVoice(MessageChatCell& cell, const MessageChatRow& row);
  void fillState(MessageChatCell& cell, const MessageChatRow& row);
  void layoutCell(MessageChatCell& cell, const RowSize& size);

  // A fresh content button for a cell (the old one leaves its content area).
  void replaceContentButton(MessageChatCell& cell, MessageButton::Ptr button);

  MessageChatViewController& page_;
  platform::WeakPtrFactory<MessageChatRows> weakFactory_{this};
};

}  // namespace nimbra
