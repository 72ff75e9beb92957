#pragma once
// A given, titled position on a map, with its title in a speech bubble
// over the pin: a position received in a chat or attached to a micro-blog
// post. The position is kept in single precision, as its openers hand it
// over.
//
// A tap on the pin shows the bubble, a tap elsewhere on the map hides it
// (each fading over 0.5 s); the bubble shows when the screen opens. The
// re-centre button moves the map to the device's own position (the bars,
// the map and the button are those of every map screen: MapScreen).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/MapScreen.h"

namespace platform {
class Button;
class GestureRecognizer;
class Label;
}  // namespace platform

namespace nimbra {

class MyAnnotation;

class InMapViewController : public MapScreen {
 public:
  static constexpr double kFadeSeconds = 0.5;

  InMapViewController(std::string title, float latitude, float longitude);
  ~InMapViewController() override;
  std::string className() const override { return "InMapViewController"; }

  void viewDidLoad() override;

  // The bubble in (tap on the pin) and out (tap on the map).
  void tgrTouch();
  void allTgrTouch();

  // ---- NavigationBarViewDelegate: back closes, the select area is unused ----
  void clickBackt() override;
  void clickSelect() override {}
  void changeSelectViewColorHighLight() override {}
  void changeSelectViewColorNomal() override {}

  // ---- MapViewDelegate ----
  platform::View::Ptr viewForAnnotation(platform::MapView& map,
                                        const std::shared_ptr<platform::MapAnnotation>& annotation) override;

  // ---- Parts, for tests ----
  float latitude() const { return latitude_; }
  float longitude() const { return longitude_; }
  const std::string& bubbleTitle() const { return title_; }
  std::shared_ptr<MyAnnotation> annotation() const { return annotation_; }
  // The bubble and its label (null until the map asked for the pin's view).
  platform::View::Ptr bubble() const { return view_; }
  std::shared_ptr<platform::Label> bubbleLabel() const { return bubbleLabel_; }
  platform::View::Ptr pinView() const { return pinView_; }

 private:
  std::shared_ptr<InMapViewController> self();

  float latitude_;
  float longitude_;
  std::string title_;
  platform::View::Ptr view_;  // the bubble
  std::shared_ptr<platform::Label> bubbleLabel_;
  platform::View::Ptr pinView_;
  std::shared_ptr<MyAnnotation> annotation_;
};

}  // namespace nimbra
