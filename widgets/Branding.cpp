// The server's branding in views.
#include "widgets/Branding.h"

#include <string>

#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra {

namespace {

// The session is looked up on each call, not cached, so a setter reads whatever session is current
// when it runs.
Session& data() { return Session::current(); }

// The 0.3 s cross-fade that the branding setters put on a view.
void addFade(const std::shared_ptr<platform::ImageView>& view) {
  // The fade goes on under one fixed key, "animation", whichever setter asks for it. The callers
  // add it after the picture has been set or handed to the loader.
  auto fade = platform::Transition::make(platform::TransitionType::Fade);
  fade->duration = 0.3;
  fade->timing = platform::MediaTiming::EaseInEaseOut;
  platform::LayerAnimations::add(view, fade, "animation");
}

}  // namespace

// Paints twice: the whole rectangle in the border colour, then the inset part over it, so the
// order of the two fills is what leaves a frame visible. With a 25 by 25 rectangle at the origin
// and a border of 1, the second fill covers (1, 1, 23, 23). A border of 0 hides the first fill
// completely. The bitmap has scale 1.0, and the result is null when no context can be made.
std::shared_ptr<platform::Image> Branding::getImageFromColor(const platform::Color& fill,
                                                               const platform::Rect& rect,
                                                               int border,
                                                               const platform::Color& borderColor) {
  auto context = platform::Context::bitmap(rect.size, 1.0);
  if (!context) return nullptr;
  context->setFillColor(borderColor);
  context->fillRect(rect);
  context->setFillColor(fill);
  context->fillRect(platform::Rect(rect.origin.x + border, rect.origin.y + border,
                                   rect.size.width - 2.0 * border,
                                   rect.size.height - 2.0 * border));
  return context->makeImage();
}

namespace {

// The built-in picture has two roles. With a URL and a registered loader it is only the
// placeholder handed to the loader; with an empty URL or no loader it is set at once, so the view
// never depends on the loader being registered.
void showServerImage(const std::shared_ptr<platform::ImageView>& view, const std::string& url,
                     const char* builtIn) {
  auto placeholder = platform::Image::named(builtIn);
  auto loader = services::Registry::get<services::ServerImageLoading>();
  if (!url.empty() && loader) {
    loader->setImageWithURL(view, url, placeholder, false, false);
  } else {
    view->setImage(placeholder);
  }
}

}  // namespace

// The thread check comes before the null check, so a call from the wrong thread is reported even
// without a view. A null view is otherwise ignored.
void Branding::setBackground(const std::shared_ptr<platform::ImageView>& view) {
  platform::assertMainThread("Branding::setBackground");
  if (!view) return;
  showServerImage(view, data().config().resultServerBgUrl(), Session::kDefaultBackground);
  addFade(view);
}

void Branding::setLogo(const std::shared_ptr<platform::ImageView>& view) {
  platform::assertMainThread("Branding::setLogo");
  if (!view) return;
  showServerImage(view, data().config().resultServerLogoUrl(), Session::kDefaultLogo);
  addFade(view);
}

// An empty configured text counts as not configured. The fallback is "Nimbra " followed by the
// client version from the session's identity.
void Branding::setHeaderText(const std::shared_ptr<platform::Label>& label) {
  platform::assertMainThread("Branding::setHeaderText");
  if (!label) return;
  label->setText(!data().viewSettings().resultConfigHeadText().empty()
                     ? data().viewSettings().resultConfigHeadText()
                     : "Nimbra " + data().identity().clientVersion());
}

void Branding::setFooterText(const std::shared_ptr<platform::Label>& label) {
  platform::assertMainThread("Branding::setFooterText");
  if (!label) return;
  label->setText(!data().viewSettings().resultConfigFootText().empty()
                     ? data().viewSettings().resultConfigFootText()
                     : Session::builtInFooterText());
}

// The fallback is translated at each call, so a label already set keeps its old text until this is
// called again.
void Branding::setWelcomeText(const std::shared_ptr<platform::Label>& label) {
  platform::assertMainThread("Branding::setWelcomeText");
  if (!label) return;
  label->setText(!data().viewSettings().resultConfigWelcomeText().empty()
                     ? data().viewSettings().resultConfigWelcomeText()
                     : platform::localizedString("Welcome", ""));
}

void Branding::updateBg(const std::shared_ptr<platform::ImageView>& view, bool animated,
                          bool allow) {
  platform::assertMainThread("Branding::updateBg");
  if (!view) return;
  view->setHidden(false);
  if (allow && !data().settings().clientBackgroundImageName().empty()) {
    // The user's own choice comes first.
    view->setImage(platform::Image::named(data().settings().clientBackgroundImageName()));
  } else {
    // Reached when `allow` is false or no skin is chosen. A chosen skin still matters here: it
    // takes the default's place as the built-in picture, so it shows as placeholder, or for good
    // when the server names no background.
    const std::string builtIn = data().settings().clientBackgroundImageName().empty()
                                    ? Session::kDefaultBackground
                                    : data().settings().clientBackgroundImageName();
    showServerImage(view, data().config().resultServerBgUrl(), builtIn.c_str());
  }
  if (animated) addFade(view);
}

}  // namespace nimbra
