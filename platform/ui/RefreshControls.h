#pragma once
// Pull-to-refresh for scroll views: a header above the content that a drag
// past `triggerDistance` arms and a release starts (state Loading, the
// inset keeps it in view until finishLoading), and a footer below the
// content that does the same at the bottom ("load more"). The owner
// forwards the scroll view's did-scroll and did-end-dragging calls.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class Label;
class ScrollView;

enum class RefreshState { Normal, Pulling, Loading };

class RefreshControl : public View {
 public:
  using Ptr = std::shared_ptr<RefreshControl>;
  static constexpr double kHeight = 60;
  static constexpr double kTriggerDistance = 65;

  std::string className() const override { return isFooter_ ? "RefreshFooterView" : "RefreshHeaderView"; }
  // Adds itself to `scroll` (above the content, or below it for a footer).
  void attach(const std::shared_ptr<ScrollView>& scroll);
  RefreshState state() const { return state_; }
  double triggerDistance = kTriggerDistance;
  // Runs when the user releases past the trigger.
  std::function<void()> onRefresh;
  // The texts shown per state (already localised by the owner).
  std::string normalText = "Pull down to refresh";
  std::string pullingText = "Release to refresh";
  std::string loadingText = "Loading...";
  // "Last updated" line; empty hides it.
  std::string lastUpdatedText;

  // The owner calls these from its scroll delegate.
  void scrollViewDidScroll(ScrollView& scroll);
  void scrollViewDidEndDragging(ScrollView& scroll);
  // Starts loading without a drag (shows the control, calls onRefresh).
  void beginLoading();
  // Loading is over: back to Normal and the inset as it was.
  void finishLoading(ScrollView& scroll);
  std::shared_ptr<Label> statusLabel() const { return status_; }

 protected:
  RefreshControl(bool footer, double width);
  void setState(RefreshState s);
  void place(ScrollView& scroll);
  bool isFooter_;
  RefreshState state_ = RefreshState::Normal;
  std::shared_ptr<Label> status_, updated_;
  View::Ptr arrow_;
  std::weak_ptr<ScrollView> scroll_;
  double savedInset_ = 0;
  // The header asked its scroll view to scroll it into view (animated).
  bool revealing_ = false;
};

class RefreshHeaderView : public RefreshControl {
 public:
  explicit RefreshHeaderView(double width) : RefreshControl(false, width) {}
};

class RefreshFooterView : public RefreshControl {
 public:
  explicit RefreshFooterView(double width) : RefreshControl(true, width) {
    normalText = "Pull up to load more";
    pullingText = "Release to load more";
  }
};

}  // namespace platform
