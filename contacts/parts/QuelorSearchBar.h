#pragma once
// The contacts screens' search input: a rounded input picture with a
// magnifier button on its left and a borderless search bar laid over the
// rest of the picture. Normal: the picture 305 pt wide, centred; small
// (isSmall): 145 pt at the left. The host wires the button and the search
// bar's delegate and reads the text from the search bar.
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace nimbra {

class QuelorSearchBar : public platform::View {
 public:
  static constexpr const char* kInputImage = "search_input.png";
  static constexpr const char* kSmallInputImage = "search_inputsmall.png";
  static constexpr const char* kButtonImage = "search_btn.png";
  // The input picture's size; the small one keeps the height.
  static constexpr double kInputWidth = 305;
  static constexpr double kSmallInputWidth = 145;
  static constexpr double kInputHeight = 53;

  explicit QuelorSearchBar(const platform::Rect& frame);
  std::string className() const override { return "QuelorSearchBar"; }

  const std::shared_ptr<platform::ImageView>& searchInput() const { return searchInput_; }
  const std::shared_ptr<platform::Button>& searchButton() const { return searchButton_; }
  const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }
  // The search bar's own field, once made borderless and clear.
  const std::shared_ptr<platform::TextField>& searchText() const { return searchText_; }

  bool isSmall() const { return isSmall_; }
  // Takes effect at the next layout.
  void setIsSmall(bool small) {
    isSmall_ = small;
    setNeedsLayout();
  }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ImageView> searchInput_;
  std::shared_ptr<platform::Button> searchButton_;
  std::shared_ptr<platform::SearchBar> searchBar_;
  std::shared_ptr<platform::TextField> searchText_;
  bool isSmall_ = false;
};

}  // namespace nimbra
