#pragma once
// The window: the root of a view tree that the host shows (or, headless,
// that tests render and touch). It holds a root view controller whose view
// fills it; views added directly (full-screen overlays, alerts, HUDs) lie
// above that. One window is the key window.
#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform {

enum class WindowLevel { Normal = 0, StatusBar = 1000, Alert = 2000 };

class Window : public View {
 public:
  using Ptr = std::shared_ptr<Window>;
  // The screen's bounds when no frame is given.
  static Ptr make();
  static Ptr make(const Rect& frame);
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;
  std::string className() const override { return "Window"; }

  ViewController::Ptr rootViewController() const { return root_; }
  // The controller's view fills the window, below every other subview. In a
  // visible window the old root disappears and the new one appears.
  void setRootViewController(ViewController::Ptr controller);

  // Shows the window (its root appears) and makes it the key window.
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  bool isVisible() const { return visible_ && !isHidden(); }
  void setHidden(bool hidden) override;
  WindowLevel windowLevel() const { return level_; }
  void setWindowLevel(WindowLevel level) { level_ = level; }

  // The key window, or null.
  static Ptr keyWindow();
  // Every visible window, lowest level first.
  static std::vector<Ptr> visibleWindows();

  // The top-most presented controller over the root (the root when none).
  ViewController::Ptr topViewController() const;

 private:
  void appearRoot(bool appearing);
  ViewController::Ptr root_;
  bool visible_ = false;
  WindowLevel level_ = WindowLevel::Normal;
};

}  // namespace platform
