#include "shell/WelcomeView.h"

#include <cstdio>

#include "core/Session.h"
#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImagePreload.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/ShellDefaults.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

// The built-in splash picture, decoded when the splash is first drawn
// rather than in the launch: a start whose splash is never drawn (headless,
// or the login pushed before a frame) never decodes its 640 x 1136 pixels,
// and a drawn one finds it decoded already when an earlier start of this
// process did so.
class BuiltInSplashView : public platform::ImageView {
 public:
  explicit BuiltInSplashView(const Rect& frame) : ImageView(frame) {
    setImage(platform::Image::namedIfDecoded(WelcomeView::kBuiltInImage));
  }
  void draw(platform::Context& context, const Rect& rect) override {
    if (!image()) setImage(platform::Image::named(WelcomeView::kBuiltInImage));
    ImageView::draw(context, rect);
  }
};

}  // namespace

WelcomeView::~WelcomeView() {
  if (pushCall_) platform::cancelDispatch(pushCall_);
}

void WelcomeView::viewDidLoad() {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);

  const double W = platform::Screen::width();
  const double H = platform::Screen::height();
  if (platform::Screen::systemMajorVersion() >= 7) {
    view()->setFrame(Rect(0, 0, W, H));
    bg_ = std::make_shared<platform::ImageView>(Rect(0, 0, W, H));
  } else {
    bg_ = std::make_shared<platform::ImageView>(Rect(0, -20, W, H));
  }

  Session& data = Session::current();
  auto stored = platform::UserDefaults::standardUserDefaults().dataForKey(data.welcomeImageKey());
  if (stored) {
    // Data that decodes to no picture shows nothing rather than a stale one.
    // It came from the server: it decodes within the budgets of pictures
    // from outside, at most to the size of the screen, and off the main
    // thread, which goes on drawing the splash meanwhile.
    platform::DecodeLimits limits;
    limits.fit = platform::Size(W * platform::Screen::scale(), H * platform::Screen::scale());
    limits.shared = &platform::PixelBudget::pictures();
    std::weak_ptr<platform::ImageView> view = bg_;
    platform::postTaskAndReply(
        nullptr,
        [bytes = platform::stringFromBytes(*stored), limits] {
          auto picture = platform::Image::decode(bytes, limits);
          return picture ? *picture : nullptr;
        },
        [view](platform::Image::Ptr picture) {
          if (auto shown = view.lock()) shown->setImage(picture);
        });
  } else {
    bg_ = std::make_shared<BuiltInSplashView>(bg_->frame());
  }
  bg_->setBackgroundColor(Color::clear());
  view()->addSubview(bg_);

  footerLabel_ = std::make_shared<platform::Label>(Rect(0, H - 40, W, 20));
  footerLabel_->setBackgroundColor(Color::clear());
  footerLabel_->setTextAlignment(platform::TextAlignment::Center);
  footerLabel_->setText(data.config().resultServerFootText());
  footerLabel_->setTextColor(Color::black());
  footerLabel_->setFont(platform::Font::named("Helvetica", 10));
  footerLabel_->setOpaque(true);
  footerLabel_->setShadowColor(Color::rgb255(94, 103, 135));
  footerLabel_->setShadowOffset(platform::Size(1, 1));
  view()->addSubview(footerLabel_);
}

void WelcomeView::viewDidAppear(bool) {
  Session::current().analysisWithLoginJsonString(
      platform::UserDefaults::standardUserDefaults().stringForKey(Session::kDefaultsJsonString));
  if (pushCall_) return;  // one hand-over at a time
  // The login screen's pictures decode in the background during the
  // splash's second, not on the main thread when that screen is built.
  preloadLoginArtwork();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  pushCall_ = platform::dispatchAfter(kPushDelay, [weak] {
    if (auto self = std::static_pointer_cast<WelcomeView>(weak.lock())) {
      self->pushCall_ = 0;
      self->pushToView();
    }
  });
}

void WelcomeView::preloadLoginArtwork(std::function<void()> done) {
  platform::preloadNamedImages(
      {"bg_1", "loginlogo", "loginserver", "loginuser", "loginpassword", "login_down", "loading_bg"}, std::move(done));
}

void WelcomeView::pushToView() {
  const std::string& version = Session::current().config().resultServerVersion();
  if (version.empty()) {
    ShellDefaults::remove(Session::kDefaultsServerVersion);
  } else {
    ShellDefaults::setString(Session::kDefaultsServerVersion, version);
  }
  ShellDefaults::synchronize();

  auto login = platform::ClassRegistry::shared().create<platform::ViewController>(services::classname::kLoginView);
  if (!login) {
    std::fprintf(stderr, "WelcomeView: no \"%s\" screen is registered; the splash stays\n",
                 services::classname::kLoginView);
    return;
  }
  if (auto nav = navigationController()) nav->pushViewController(login, true);
}

}  // namespace nimbra
