#pragma once
// The full-screen container in which chat screens slide in from the right
// over everything in the key window (the chat drawer's screens, the chat
// history). It joins the window while it shows a screen and leaves it when
// closed, so no empty layer stays over the application. One screen at a
// time: a new one replaces the one shown at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class ViewController;
}  // namespace platform

namespace nimbra::im {

class SlideInContainer {
 public:
  static constexpr double kSlide = 0.3;

  // A container `width` × `height`, waiting just right of the screen.
  SlideInContainer(double width, double height);
  ~SlideInContainer();
  SlideInContainer(const SlideInContainer&) = delete;
  SlideInContainer& operator=(const SlideInContainer&) = delete;

  const platform::View::Ptr& view() const { return view_; }
  // The screen shown, if any.
  const std::shared_ptr<platform::ViewController>& shown() const { return shown_; }

  // Shows `screen` and slides it in. The chat history and the broadcast
  // composer ("chatRegister", "broadcast") stand below the status bar and
  // end with the container.
  void show(std::shared_ptr<platform::ViewController> screen, const std::string& style);
  // Slides out; when it is out, and no other screen was shown meanwhile,
  // `closed` runs and the screen goes.
  void close(std::function<void()> closed);

 private:
  void dropShown();

  platform::View::Ptr view_;
  std::shared_ptr<platform::ViewController> shown_;
  double width_, height_;
  // Counts the screens shown, so a close finds whether another came since.
  std::shared_ptr<uint64_t> serial_ = std::make_shared<uint64_t>(0);
};

}  // namespace nimbra::im
