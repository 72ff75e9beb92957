// A tap on a position bubble opens its place on a map (the plus panel's
// "Location" is ConversationPictures').
#include "chat/conversation/MessageView.h"
#include "home/InMapViewController.h"

namespace nimbra::chat {

void MessageView::placeTapped(int row) {
  const auto& shown = rows();
  if (row < 0 || row >= static_cast<int>(shown.size())) return;
  const im::MessageRecord& record = shown[static_cast<size_t>(row)];
  if (cells::kindOf(record) != cells::Kind::Position) return;
  // A stored position the text cannot be read back from opens nothing.
  const auto place = ConversationModel::placeOf(record.msg.value_or(""));
  if (!place) return;
  (void)presentViewController(std::make_shared<InMapViewController>(place->title, place->latitude, place->longitude),
                              true);
}

}  // namespace nimbra::chat
