#pragma once
// The search strip above module lists: a background, a rounded input field
// drawn from three pictures (left cap, middle, right cap) and a search
// button at the right. The strip only draws itself and exposes its button;
// the main screen places it, puts its search bar into it, tags the button
// and answers its presses.
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

namespace nimbra {

class SearchView : public platform::ViewController {
 public:
  SearchView() = default;
  std::string className() const override { return "SearchView"; }

  // Makes the parts the first time and lays them out for the present size
  // of the strip's view. Called again after every frame change: the parts
  // are only moved then, never made twice.
  void showView();

  const std::shared_ptr<platform::Button>& searchButton() const { return searchButton_; }
  void setSearchButton(std::shared_ptr<platform::Button> button) { searchButton_ = std::move(button); }

  // The parts, for whoever lays out around them (null before showView).
  const std::shared_ptr<platform::ImageView>& bg() const { return bg_; }
  const std::shared_ptr<platform::ImageView>& searchInputLeft() const { return searchInputLeft_; }
  const std::shared_ptr<platform::ImageView>& searchInput() const { return searchInput_; }
  const std::shared_ptr<platform::ImageView>& searchInputRight() const { return searchInputRight_; }

  // The strip's pictures, in the bundle's images.
  static constexpr const char* kBackgroundImage = "search_bar_bg.png";
  static constexpr const char* kInputLeftImage = "search_bar_input_left.png";
  static constexpr const char* kInputImage = "search_bar_input.png";
  static constexpr const char* kInputRightImage = "search_bar_input_right.png";
  static constexpr const char* kButtonImage = "search_bar_btn.png";

 private:
  std::shared_ptr<platform::ImageView> bg_;
  std::shared_ptr<platform::ImageView> searchInputLeft_, searchInput_, searchInputRight_;
  std::shared_ptr<platform::Button> searchButton_;
};

}  // namespace nimbra
