// Show-content codes, the push badge and the server's branding in views.
#include "core/MobileData.h"
#include "core/ModuleCodes.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace nimbra {

namespace {

// The 0.3 s cross-fade that the branding setters put on a view.
void addFade(const std::shared_ptr<platform::ImageView>& view) {
  auto fade = platform::Transition::make(platform::TransitionType::Fade);
  fade->duration = 0.3;
  fade->timing = platform::MediaTiming::EaseInEaseOut;
  platform::LayerAnimations::add(view, fade, "animation");
}

}  // namespace

// Maps a module code and item id to a show-content code; the first matching test wins, so the
// workflow test goes before the literal codes. `detail` has three states here: empty, a number of
// at least 1, and anything else. For module "6", "" gives 11, "0" gives 12 and "7" gives 13.
int MobileData::getShowContent(const std::string& module, const std::string& /*scope*/,
                               const std::string& detail) const {
  const bool positive = platform::intValue(detail) >= 1;
  const bool empty = detail.empty();
  if (modules::isWorkflow(module)) {
    if (!positive) return empty ? 2 : 3;
    // Only a workflow item with a positive id depends on the view setting; without one the result
    // is 2 or 3 whatever the setting says.
    return viewSettings_.resultConfigWorkflowView() == "1" ? 5 : 4;
  }
  // Only emptiness counts for these two modules: "0" gives 7, just as "25" does.
  if (module == "2" || module == "3") return empty ? 6 : 7;
  if (module == "4") return viewSettings_.resultConfigScheduleView() == "1" ? 9 : 8;
  if (module == "5") return 10;
  if (module == "6") {
    if (positive) return 13;
    return empty ? 11 : 12;
  }
  if (module == "11") return 14;
  if (module == "12") return positive ? 16 : 15;
  if (module == "13") return 17;
  if (module == "14") return 18;
  if (module == "15" || module == "16") return 20;
  if (module == "-1") return 19;
  if (module == "-2") return 20;
  // Any code not matched above, an empty one included, ends here.
  return 1;
}

// The icon's number is set without waiting for the server's reply. On a server below 4.59, or with
// no badge service registered, this call leaves the icon as it is.
void MobileData::clearPushBadge() {
  platform::assertMainThread("MobileData::clearPushBadge");
  // The server's badge: fire and forget. It takes no part in the session
  // recovery (it is sent right after one, and a refusal changes nothing).
  ServerCall::shared().send(
      requestWith(clearPushServerURL()),
      nullptr, nullptr, /*recover=*/false);
  // The icon's badge, on servers that clear it themselves from 4.59 on.
  if (serverVersionAtLeast(config_.resultServerVersion(), 4.59))
    if (auto badge = services::Registry::get<services::IconBadge>())
      badge->setApplicationIconBadgeNumber(0);
}

// Draws a bordered rectangle as two fills, the larger one first. A 100 x 40 rect at 0,0 with
// border 2 is filled whole in `borderColor`, then from 2,2 over 96 x 36 in `fill`, which leaves a
// 2-unit frame. Keep `border` below half the shorter side, or the inner size drops to zero or
// less. The result is null when no bitmap context can be made.
std::shared_ptr<platform::Image> MobileData::getImageFromColor(const platform::Color& fill,
                                                               const platform::Rect& rect,
                                                               int border,
                                                               const platform::Color& borderColor) {
  auto context = platform::Context::bitmap(rect.size, 1.0);
  if (!context) return nullptr;
  context->setFillColor(borderColor);
  context->fillRect(rect);
  // Must follow the border fill: in the other order the border colour would cover the inner area.
  context->setFillColor(fill);
  context->fillRect(platform::Rect(rect.origin.x + border, rect.origin.y + border,
                                   rect.size.width - 2.0 * border,
                                   rect.size.height - 2.0 * border));
  return context->makeImage();
}

namespace {

// The built-in image serves both paths: it is the loader's placeholder, or the image itself when
// the server names no address or no loader is registered.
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

void MobileData::setBackground(const std::shared_ptr<platform::ImageView>& view) {
  platform::assertMainThread("MobileData::setBackground");
  if (!view) return;
  showServerImage(view, config_.resultServerBgUrl(), kDefaultBackground);
  // Added as soon as the image call returns; it does not wait for the loader to finish.
  addFade(view);
}

void MobileData::setLogo(const std::shared_ptr<platform::ImageView>& view) {
  platform::assertMainThread("MobileData::setLogo");
  if (!view) return;
  showServerImage(view, config_.resultServerLogoUrl(), kDefaultLogo);
  addFade(view);
}

// The server's configured text wins; an empty one falls back to the client's name and version.
void MobileData::setHeaderText(const std::shared_ptr<platform::Label>& label) {
  platform::assertMainThread("MobileData::setHeaderText");
  if (!label) return;
  label->setText(!viewSettings_.resultConfigHeadText().empty()
                     ? viewSettings_.resultConfigHeadText()
                     : "Nimbra " + clientVersion);
}

void MobileData::setFooterText(const std::shared_ptr<platform::Label>& label) {
  platform::assertMainThread("MobileData::setFooterText");
  if (!label) return;
  label->setText(!viewSettings_.resultConfigFootText().empty()
                     ? viewSettings_.resultConfigFootText()
                     : builtInFooterText());
}

void MobileData::setWelcomeText(const std::shared_ptr<platform::Label>& label) {
  platform::assertMainThread("MobileData::setWelcomeText");
  if (!label) return;
  label->setText(!viewSettings_.resultConfigWelcomeText().empty()
                     ? viewSettings_.resultConfigWelcomeText()
                     : platform::localizedString("Welcome", ""));
}

void MobileData::updateBg(const std::shared_ptr<platform::ImageView>& view, bool animated,
                          bool allow) {
  platform::assertMainThread("MobileData::updateBg");
  if (!view) return;
  view->setHidden(false);
  if (allow && !settings_.clientBackgroundImageName().empty()) {
    // The user's own choice comes first.
    view->setImage(platform::Image::named(settings_.clientBackgroundImageName()));
  } else {
    // Held in a local string so that the pointer from c_str() stays valid throughout the call
    // below.
    const std::string builtIn = settings_.clientBackgroundImageName().empty()
                                    ? kDefaultBackground
                                    : settings_.clientBackgroundImageName();
    showServerImage(view, config_.resultServerBgUrl(), builtIn.c_str());
  }
  if (animated) addFade(view);
}

}  // namespace nimbra
