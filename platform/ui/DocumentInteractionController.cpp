/*
 * Offers a menu of actions on one file and carries out the one picked. setURL() settles the
 * address, from which path() derives the file anew for each check. presentOptionsMenuFromRect()
 * builds the sheet with this object as its delegate and notes which button is which;
 * clickedButtonAtIndex() turns the index back into an action, and didDismissWithButtonIndex() lets
 * the sheet go.
 */
#include "platform/ui/DocumentInteractionController.h"

#include "platform/base/Files.h"
#include "platform/base/Url.h"
#include "platform/ui/Application.h"
#include "platform/ui/PreviewController.h"

namespace platform {

// The preview's data source: the one file of the menu.
struct DocumentInteractionController::PreviewSource : PreviewControllerDataSource {
  std::string url;
  int numberOfPreviewItems(PreviewController&) override { return 1; }
  std::string previewItemAtIndex(PreviewController&, int) override { return url; }
};

DocumentInteractionController::Ptr DocumentInteractionController::interactionControllerWithURL(
    const std::string& fileUrl) {
  Ptr controller(new DocumentInteractionController());
  controller->setURL(fileUrl);
  return controller;
}

void DocumentInteractionController::setURL(const std::string& fileUrl) {
  // An argument that already yields a file path is kept unchanged; anything else is taken as a
  // plain path and converted.
  url_ = url::filePath(fileUrl) ? fileUrl : url::fileURL(fileUrl);
}

std::string DocumentInteractionController::path() const { return url::filePath(url_).value_or(""); }

std::string DocumentInteractionController::name() const { return fs::lastComponent(path()); }

bool DocumentInteractionController::fileExists() const {
  const std::string p = path();
  return !p.empty() && fs::exists(p) && !fs::isDirectory(p);
}

bool DocumentInteractionController::presentOptionsMenuFromRect(const Rect&, const View::Ptr& view, bool) {
  if (!fileExists()) return false;
  if (menu_ && menu_->isVisible()) return true;
  auto self = shared_from_this();
  std::vector<std::string> titles{kOpenInTitle};
  openIndex_ = 0;
  previewIndex_ = -1;
  // Quick Look is listed only if the delegate names a presenter now; it follows the open title at
  // 0, hence index 1.
  if (auto d = delegate(); d && d->viewControllerForPreview(*this)) {
    titles.push_back(kQuickLookTitle);
    previewIndex_ = 1;
  }
  // The sheet gets a weak pointer: menu_ already owns the sheet, and a strong pointer back would
  // form a cycle. The caller must therefore keep the controller alive while the menu is up.
  menu_ = ActionSheet::make(name(), std::weak_ptr<ActionSheetDelegate>(std::shared_ptr<ActionSheetDelegate>(self, this)),
                            std::string(kCancelTitle), std::nullopt, titles);
  if (auto d = delegate()) d->willPresentOptionsMenu(*this);
  menu_->showInView(view);
  return true;
}

void DocumentInteractionController::dismissMenu(bool animated) {
  if (menu_ && menu_->isVisible()) menu_->dismissWithClickedButtonIndex(menu_->cancelButtonIndex(), animated);
}

void DocumentInteractionController::clickedButtonAtIndex(ActionSheet&, int index) {
  // Holds the controller for the whole call, since a delegate callback may drop the last outside
  // reference.
  auto keep = shared_from_this();
  if (index == openIndex_) {
    (void)openInOtherApp();  // a refused URL leaves the file where it is; nothing else to do
  } else if (index == previewIndex_) {
    (void)presentPreview(true);  // the delegate may have withdrawn its controller meanwhile
  }
}

void DocumentInteractionController::didDismissWithButtonIndex(ActionSheet&, int) {
  auto keep = shared_from_this();
  // Cleared before the delegate is told, so optionsMenu() is already null in the callback and a
  // new menu can be presented from there.
  menu_.reset();
  if (auto d = delegate()) d->didDismissOptionsMenu(*this);
}

bool DocumentInteractionController::presentPreview(bool animated) {
  if (!fileExists()) return false;
  auto d = delegate();
  auto presenter = d ? d->viewControllerForPreview(*this) : nullptr;
  if (!presenter) return false;
  source_ = std::make_shared<PreviewSource>();
  // A copy, so a later setURL() does not change the file this source hands out.
  source_->url = url_;
  preview_ = std::make_shared<PreviewController>();
  preview_->setDataSource(source_);
  return presenter->presentViewController(preview_, animated);
}

bool DocumentInteractionController::openInOtherApp() {
  if (!fileExists()) return false;
  if (!Application::shared().openURL(url_)) return false;
  if (auto d = delegate()) d->didSendToApplication(*this, url_);
  return true;
}

}  // namespace platform
