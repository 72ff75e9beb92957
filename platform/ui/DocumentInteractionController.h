#pragma once
// The system's document-interaction menu for a file the app holds: an
// options menu (an action sheet over the window) whose "Open in Another
// App" hands the file's URL to the URL opener (Application::openURL, which
// passes it to the desktop's file handler), whose "Quick Look" presents
// the file preview from the controller the delegate names, and "Cancel".
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace platform {

class DocumentInteractionController;
class PreviewController;

class DocumentInteractionControllerDelegate {
 public:
  virtual ~DocumentInteractionControllerDelegate() = default;
  // The controller that presents the preview; null leaves "Quick Look" out
  // of the menu.
  virtual ViewController::Ptr viewControllerForPreview(DocumentInteractionController& controller) {
    return nullptr;
  }
  virtual void willPresentOptionsMenu(DocumentInteractionController& controller) {}
  virtual void didDismissOptionsMenu(DocumentInteractionController& controller) {}
  // The file went to another app.
  virtual void didSendToApplication(DocumentInteractionController& controller, const std::string& url) {}
};

class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController>,
                                      public ActionSheetDelegate {
 public:
  using Ptr = std::shared_ptr<DocumentInteractionController>;
  static constexpr const char* kOpenInTitle = "Open in Another App";
  static constexpr const char* kQuickLookTitle = "Quick Look";
  static constexpr const char* kCancelTitle = "Cancel";

  // `fileUrl`: a "file:" URL (a plain absolute path is taken too).
  static Ptr interactionControllerWithURL(const std::string& fileUrl);

  const std::string& URL() const { return url_; }
  void setURL(const std::string& fileUrl);
  // The file's name, the menu's title.
  std::string name() const;
  void setDelegate(std::weak_ptr<DocumentInteractionControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const { return delegate_.lock(); }

  // Shows the options menu over `view`'s window. False (and nothing shown)
  // when the file does not exist.
  bool presentOptionsMenuFromRect(const Rect& rect, const View::Ptr& view, bool animated);
  void dismissMenu(bool animated);
  // The menu on screen, or null.
  ActionSheet::Ptr optionsMenu() const { return menu_; }

  // Presents the preview from the delegate's controller; false when it
  // names none or the file does not exist.
  bool presentPreview(bool animated);
  // Hands the file to the URL opener; false when it refused.
  bool openInOtherApp();

  void clickedButtonAtIndex(ActionSheet& sheet, int index) override;
  void didDismissWithButtonIndex(ActionSheet& sheet, int index) override;

 private:
  DocumentInteractionController() = default;
  std::string path() const;
  bool fileExists() const;

  std::string url_;
  std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
  ActionSheet::Ptr menu_;
  int openIndex_ = -1, previewIndex_ = -1;
  std::shared_ptr<PreviewController> preview_;
  struct PreviewSource;
  std::shared_ptr<PreviewSource> source_;
};

}  // namespace platform
