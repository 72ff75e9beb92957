#pragma once
// The composite avatar of a room: the round faces of up to three of its
// members that the directory knows, in a small grid inside the avatar's
// square. Used by the recent chats, the room list and the chat history.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Value.h"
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
  //
  // The first kLookUpsAtOnce members are looked up at once: a room whose
  // first members the directory knows (the usual case) has its faces
  // before this returns. Past them, the look-ups go on off the main thread
  // (the first login, before the directory's sync, knows none of an
  // all-staff room's 100,000) and the faces come when they end, if the
  // composite is still shown by then; it stays empty meanwhile.
  static constexpr size_t kLookUpsAtOnce = 32;
  static Ptr customViewWithArray(std::vector<std::string> loginIds, const platform::Rect& frame);
  // The composite's look-ups are still under way off the main thread.
  bool lookingUp() const { return lookingUp_; }

 private:
  // Lays the faces of `people` (directory records) out.
  void showFaces(const std::vector<platform::Value>& people);
  bool lookingUp_ = false;
};

// Puts the composite of `members` into a room row's avatar view as its only
// content (no picture, square corners). A picture still on its way for the
// person the reused cell showed before is called off, so it never lands
// over the faces; so are the look-ups of the composite it showed before.
void showComposite(const std::shared_ptr<platform::ImageView>& avatar, std::vector<std::string> members);

}  // namespace nimbra::im
