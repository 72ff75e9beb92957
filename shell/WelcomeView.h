#pragma once
// The splash screen, root of the navigation stack the application delegate
// builds at launch. It shows the server's welcome image (the built-in one
// when the server used last gave none) with the server's footer line, reads
// the previous session's login reply back into the session, and one
// second after it appears stores the server version and pushes the login
// screen (created by its class name, "LoginView").
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace nimbra {

class WelcomeView : public platform::ViewController {
 public:
  static constexpr double kPushDelay = 1.0;
  static constexpr const char* kBuiltInImage = "bg_welcome.png";

  WelcomeView() = default;
  ~WelcomeView() override;
  std::string className() const override { return "WelcomeView"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // Stores the server version and pushes the login screen.
  void pushToView();
  // Decodes the login screen's pictures in the background (during the
  // splash's second), so that screen is not built decoding them; `done`,
  // when given, runs on the main thread once they are in.
  static void preloadLoginArtwork(std::function<void()> done = nullptr);

  const std::shared_ptr<platform::ImageView>& bg() const { return bg_; }
  const std::shared_ptr<platform::Label>& footerLabel() const { return footerLabel_; }

 private:
  std::shared_ptr<platform::ImageView> bg_;
  std::shared_ptr<platform::Label> footerLabel_;
  uint64_t pushCall_ = 0;
};

}  // namespace nimbra
