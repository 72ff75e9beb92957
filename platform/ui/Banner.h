#pragma once
// Alert banners: a strip with a title and a subtitle that slides down under
// the status bar (or up from the bottom) over a view, stays for a while and
// goes; a tap hides it at once and runs its tapped handler. Banners over
// the same view queue up.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class Label;

enum class BannerStyle { Success, Failure, Notify, Warning };
enum class BannerPosition { Top, Bottom, UnderNavigationBar };

class Banner : public View {
 public:
  using Ptr = std::shared_ptr<Banner>;
  static constexpr double kDefaultDuration = 2.0;

  // Shows over `view` (the key window when null); seconds 0 = until tapped.
  static Ptr show(const View::Ptr& view, BannerStyle style, BannerPosition position, std::string title,
                  std::string subtitle = "", double seconds = kDefaultDuration,
                  std::function<void()> tapped = nullptr);
  static void hideAll();
  static std::vector<Ptr> visibleBanners();

  Banner(BannerStyle style, BannerPosition position, std::string title, std::string subtitle);
  std::string className() const override { return "Banner"; }
  BannerStyle style() const { return style_; }
  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  bool isShowing() const { return showing_; }
  void hide();

  void touchesEnded(const Touches& touches) override;

 private:
  BannerStyle style_;
  BannerPosition position_;
  std::string title_, subtitle_;
  bool showing_ = false;
  double seconds_ = kDefaultDuration;
  std::function<void()> tapped_;
  uint64_t timer_ = 0;
  friend struct BannerQueue;
  void present(const View::Ptr& host);
};

}  // namespace platform
