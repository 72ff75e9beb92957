#pragma once
// The second title bar: a blue view with a back label (arrow and text) at
// its left end, a title and a 47-point select area at its right end. It
// follows touches itself: a touch going down in the back label shows the
// pressed look, ending in it reports clickBackt; the select area reports
// its pressed look, clickSelect and the normal look to the delegate. Both
// areas are reached by a desktop's Tab and pressed by its Return as by a
// tap (platform::KeyPressable).
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nimbra {

class NavigationBarViewDelegate {
 public:
  virtual ~NavigationBarViewDelegate() = default;
  virtual void clickBackt() = 0;
  virtual void clickSelect() = 0;
  virtual void changeSelectViewColorHighLight() = 0;
  virtual void changeSelectViewColorNomal() = 0;
};

class NavigationBarView : public platform::View {
 public:
  static constexpr double kEndWidth = 47;

  explicit NavigationBarView(const platform::Rect& frame);
  std::string className() const override { return "NavigationBarView"; }

  // The back control (0, 0, 47, H), holding the arrow `backView`.
  std::shared_ptr<platform::Label> backLabel;
  std::shared_ptr<platform::ImageView> backView;
  // Zero frame until the screen places it (as a rule (47, 0, SW - 94, 44)).
  std::shared_ptr<platform::Label> titleLabel;
  // The select area (W - 47, 0, 47, H) and the small image inside it.
  platform::View::Ptr selectView;
  std::shared_ptr<platform::ImageView> drawView;
  std::weak_ptr<NavigationBarViewDelegate> delegate;

  void changeBackLabelColorHighLight();
  void changeBackLabelColorNomal();

  void touchesBegan(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;
  // A touch the system takes away ends the pressed looks without a click.
  void touchesCancelled(const platform::Touches& touches) override;

 private:
  bool inBackLabel(platform::Point p) const;
  bool inSelectArea(platform::Point p) const;
};

}  // namespace nimbra
