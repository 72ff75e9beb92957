#pragma once
// The chat home's tab bar: four tab labels in a white bar with a grey
// border, the 5-point marker under the chosen one, and the unread badge on
// the first. The labels report taps to the chat home (their delegate);
// this only draws what the chat home chose.
#include <memory>
#include <string>
#include <vector>

#include "im/home/ItemBarLabel.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/ImageView.h"

namespace nimbra::im {

class ChatTabBar : public platform::ImageView {
 public:
  static constexpr double kHeight = 50;

  // A bar `width` wide at `frame`'s place with a label per title, the first
  // chosen; each label reports to `delegate`.
  static std::shared_ptr<ChatTabBar> make(const platform::Rect& frame, const std::vector<std::string>& titles,
                                          const std::shared_ptr<itemBarlableDelegate>& delegate);
  explicit ChatTabBar(const platform::Rect& frame) : platform::ImageView(frame) {}

  // Tab `k` chosen: its label blue, the others grey, the marker slides
  // under it.
  void choose(int k);
  // The badge text ("" takes the badge away), at the first label's right.
  void setBadge(const std::string& text);

  std::vector<std::shared_ptr<itemBarlable>> items;
  platform::View::Ptr marker;
  std::shared_ptr<platform::BadgeView> badge;
};

}  // namespace nimbra::im
