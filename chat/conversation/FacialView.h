#pragma once
// One page of the chat's face keyboard: 20 face buttons and the delete key
// in a grid of 3 × 7 (chat::faces). A tap hands the face's name, or the
// delete word, to the page's delegate (the input bar), which edits its text.
// The page keeps no text and sends nothing.
//
// The page is built hidden with every conversation, and most conversations
// never show it: its pictures are decoded aside when it is built
// (decodePicturesAside) and put on the cells only when it is first shown
// (showPictures), so opening a conversation decodes none of them on the
// main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace nimbra::chat {

class FacialViewDelegate {
 public:
  virtual ~FacialViewDelegate() = default;
  // A face's display name ("[微笑]"), or the delete word.
  virtual void selectedFacialView(const std::string& word) = 0;
};

class FacialView : public platform::View {
 public:
  using Ptr = std::shared_ptr<FacialView>;
  static constexpr const char* kDeletePicture = "shanchu.png";
  static constexpr const char* kDeletePressedPicture = "shanchu_pressed.png";

  explicit FacialView(const platform::Rect& frame);
  std::string className() const override { return "FacialView"; }

  // The 20 display names in the emoticon table's order.
  const std::vector<std::string>& titleArray() const { return titles_; }
  // The picture of a face: its name without the brackets, ".png".
  static std::string pictureOf(const std::string& name);

  // Lays the grid out in the page's frame (every page shows the same faces),
  // the cells still without their pictures.
  void loadFacialView(int page, platform::Size face);
  // Puts the faces' pictures on the cells (once; the page is about to show).
  void showPictures();
  bool showsPictures() const { return pictured_; }
  // Every picture the page shows, the delete key's two included.
  static std::vector<std::string> pictureNames();
  // Starts decoding pictureNames() on the background pool, so the first
  // showPictures finds them decoded.
  static void decodePicturesAside();
  // The cells, in grid order (21 once loaded).
  const std::vector<std::shared_ptr<platform::Button>>& cells() const { return cells_; }
  // A tap on the cell with `tag` (a face's index, or the delete key's tag).
  void selected(int tag);

  std::weak_ptr<FacialViewDelegate> delegate;

 private:
  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<platform::Button>> cells_;
  std::vector<platform::Subscription> actions_;
  bool pictured_ = false;
};

}  // namespace nimbra::chat
