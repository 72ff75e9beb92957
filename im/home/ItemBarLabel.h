#pragma once
// A tab label of the chat screens' tab bars (the chat home, the chat
// history): a plain label that reports a finished tap inside itself to its
// delegate with its tag (the tab's index). The touch never reaches
// the views under it. A key that presses it (a desktop's Return on the
// label Tab reached) reports as the tap does.
#include <memory>

#include "platform/ui/KeyPressable.h"
#include "platform/ui/Label.h"

namespace nimbra::im {

class itemBarlable;

class itemBarlableDelegate {
 public:
  virtual ~itemBarlableDelegate() = default;
  virtual void itemBarlable(const std::shared_ptr<im::itemBarlable>& label, int tag) = 0;
};

class itemBarlable : public platform::Label, public platform::KeyPressable {
 public:
  explicit itemBarlable(const platform::Rect& frame = {});
  std::string className() const override { return "itemBarlable"; }

  // Held weakly: the delegate is the screen that owns the tab bar, so a
  // strong link would keep both alive for good.
  std::shared_ptr<itemBarlableDelegate> itemBardelegate() const { return delegate_.lock(); }
  void setItemBardelegate(const std::shared_ptr<itemBarlableDelegate>& delegate) { delegate_ = delegate; }

  void touchesBegan(const platform::Touches& touches) override;
  void touchesEnded(const platform::Touches& touches) override;
  void keyPress() override;

 private:
  std::weak_ptr<itemBarlableDelegate> delegate_;
};

}  // namespace nimbra::im
