#pragma once
// The composite avatar of a room: the round faces of up to three of its
// members that the directory knows, in a small grid inside the avatar's
// square. Used by the recent chats, the room list and the chat history.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class ImageView;
}

namespace nimbra::im {

class GroupImageView : public platform::View {
 public:
  using Ptr = std::shared_ptr<GroupImageView>;
  explicit GroupImageView(const platform::Rect& frame = {});
  std::string className() const override { return "GroupImageView"; }

  // The side of one face in a composite of `width`: the whole part of
  // (width - 3) / 2, 19 for the standard 42.5 square.
  static double faceSize(double width);
  // Where the faces of `found` people go in a composite of `size`, one
  // frame per person in their order. Fewer than two: none (a lone face
  // would look like a single chat). Two: side by side, centred
  // vertically. Three or more: the first on top, then the bottom cells in
  // turn, right for odd positions and left for even ones, so a fourth
  // person's face lies over the third's.
  static std::vector<platform::Rect> faceFrames(size_t found, platform::Size size);

  // The composite of the people of `loginIds` that the directory knows, at
  // the origin with the size of `frame` (it goes inside the avatar view that
  // supplied the frame). Each face shows the bundle avatar at once and then
  // the person's picture when the directory has one.
  static Ptr customViewWithArray(const std::vector<std::string>& loginIds, const platform::Rect& frame);
};

// Puts the composite of `members` into a room row's avatar view as its only
// content (no picture, square corners). A picture still on its way for the
// person the reused cell showed before is called off, so it never lands
// over the faces.
void showComposite(const std::shared_ptr<platform::ImageView>& avatar, const std::vector<std::string>& members);

}  // namespace nimbra::im
