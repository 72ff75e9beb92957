#pragma once
// The result of a scanned code that no server page is waiting for.
//
// A text holding the QR-login marker "lumbraelogin:" is a login code that
// the server's web client shows on a computer: the screen asks the person
// to confirm, then tells the server to complete that login (the key is the
// text after the marker) and says whether it did. Any other text is shown
// in a box, with a button that copies it and one that opens it as a link.
// Back returns to the code reader ("showGetQRCode").
//
// The login answer always comes from the server: a login key is good once,
// and a stored answer could report a login that never happened.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "home/VerticallyAlignedLabel.h"
#include "home/hub/CodeLogin.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

class ScanQRcodeViewController : public platform::ViewController, public MyNavBarDelegate {
 public:
  static constexpr const char* kLoginMarker = "lumbraelogin:";
  enum Tag { kLoginTag = 1, kCopyTag = 2, kOpenTag = 3 };

  ScanQRcodeViewController();
  ~ScanQRcodeViewController() override;
  std::string className() const override { return "ScanQRcodeViewController"; }

  // The scanned text, set before the view loads.
  void setQRcodeString(std::string text) { qRcodeString_ = std::move(text); }
  const std::string& qRcodeString() const { return qRcodeString_; }

  // Whether `text` is a login code, and the login key it carries (the
  // text after the first marker).
  static bool isLoginCode(const std::string& text);
  static std::string loginKey(const std::string& text);

  void viewDidLoad() override;

  // The buttons, by tag.
  void btnClick(platform::Button& sender);
  // Asks the server to complete the login of the scanned code.
  void loginOAsystem();
  void qrcodeRequestsuccessed(const std::string& body);
  void qrcodeRequestFailed(const std::string& reason);
  // Back: the screen goes and the reader opens again.
  void navBarButtonclick();

  // A plain button with `frame` and `tag`, grey 0.85 while pressed, the
  // title white; `backgroundColor` and `image` when given.
  std::shared_ptr<platform::Button> createButtonWithFrame(const platform::Rect& frame,
                                                         const std::optional<platform::Color>& backgroundColor,
                                                         platform::Image::Ptr image, const std::string& title,
                                                         int tag);

  // The parts (tests and renders).
  std::shared_ptr<MyNavBar> navBar;
  std::shared_ptr<VerticallyAlignedLabel> textLabel;  // text layout
  std::shared_ptr<platform::Label> loginLabel;        // login layout
  std::shared_ptr<platform::ImageView> pcImage;       // login layout
  std::shared_ptr<platform::Button> loginButton, copyButton, openButton;
  // The login request in flight (0: none).
  uint64_t loginRequest() const { return login_.call(); }

 private:
  void buildTextLayout(double y0);
  void buildLoginLayout(double y0);
  void close(bool animated);

  std::string qRcodeString_;
  // The confirmation of a login code and its call.
  hub::CodeLogin login_;
  std::vector<platform::Subscription> actions_;
  platform::WeakPtrFactory<ScanQRcodeViewController> weakFactory_{this};
};

}  // namespace nimbra
