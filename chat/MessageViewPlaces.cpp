// Positions in the conversation: the plus panel's "Location" opens the map
// to choose a place, which is stored and sent; a tap on a position bubble
// opens its place on a map.
#include "chat/MessageView.h"
#include "home/InMapViewController.h"
#include "home/MapViewController.h"
#include "im/MessageBody.h"

namespace nimbra::chat {

void MessageView::showMap() {
  auto map = std::make_shared<MapViewController>();
  map->setType(MapViewController::kChatPosition);
  std::weak_ptr<MessageView> weak = self();
  map->setDelegate(weak);
  map->setMethod([weak](const platform::Value& place) {
    if (auto s = weak.lock()) s->sendPa(place);
  });
  mapPicker_ = map;
  (void)presentViewController(map, true);
}

void MessageView::sendPa(const platform::Value& place) { (void)model_.sendPosition(*chat_, place, im::getSendTime()); }

void MessageView::checkedMap(int row) {
  if (row < 0 || row >= static_cast<int>(chat_->msgListArr.size())) return;
  const im::MessageRecord& record = chat_->msgListArr[static_cast<size_t>(row)];
  if (cells::kindOf(record) != cells::Kind::Position) return;
  // A stored position the text cannot be read back from opens nothing.
  const auto place = ConversationModel::placeOf(record.msg.value_or(""));
  if (!place) return;
  (void)presentViewController(std::make_shared<InMapViewController>(place->title, place->latitude, place->longitude),
                              true);
}

}  // namespace nimbra::chat
