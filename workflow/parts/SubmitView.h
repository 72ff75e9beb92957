#pragma once
// The opinion panel's operation bar, twin of the process screen's: on the
// picture "bottom-bg.png", the same buttons as the screen builds from the
// form's operations (OperationBar), each press handed to the delegate with
// the button's tag.
//
// Main thread only.
#include <memory>
#include <vector>

#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/View.h"
#include "workflow/models/OperationBar.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

namespace nimbra::workflow {

class SubmitDelegate {
 public:
  virtual ~SubmitDelegate() = default;
  virtual void submitBtnClick(int tag) = 0;
};

// Builds one bar's buttons into `host` (frames, pictures, a label with the
// name); each tap calls `pressed` with the button's tag. The process
// screen's strip and the panel's bar are built by it alike.
std::vector<std::shared_ptr<platform::Button>> buildOperationButtons(const std::shared_ptr<platform::View>& host,
                                                                     const std::vector<OperationEntry>& entries,
                                                                     std::function<void(int tag)> pressed,
                                                                     platform::SubscriptionSet& controls);

class SubmitView : public platform::View {
 public:
  explicit SubmitView(const platform::Rect& frame);
  std::string className() const override { return "SubmitView"; }

  void setDelegate(std::weak_ptr<SubmitDelegate> delegate) { delegate_ = std::move(delegate); }
  void setOperationArray(std::vector<OperationEntry> entries) { operationArray = std::move(entries); }
  void setOperationDic(platform::Value dict) { operationDic = std::move(dict); }
  // Builds the bar (once is what the panel asks).
  void showOperationItem();

  std::vector<OperationEntry> operationArray;
  platform::Value operationDic;
  std::shared_ptr<platform::ImageView> background;
  std::vector<std::shared_ptr<platform::Button>> buttons;

 private:
  std::weak_ptr<SubmitDelegate> delegate_;
  platform::SubscriptionSet controls_;
};

}  // namespace nimbra::workflow
