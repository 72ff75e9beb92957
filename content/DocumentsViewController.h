#pragma once
// The attachment viewer: one file that a server page, a workflow request or
// a chat points at. It downloads the file with a progress bar, saves it in
// the attachments folder of the app's documents and shows it in the
// platform's preview; a kind the preview does not know goes to another app
// through the document-interaction menu, and a PDF can be handed to the
// opening screen for handwritten review when that screen offers it. An
// address that names no file is shown in a web view instead.
//
// Openers create it (by class name as a services::DocumentViewer, or
// directly), put the address into `downloadDict` under "url", may set
// `myDelegate`, wrap it in a new navigation controller and present that
// modally.
//
// File names come from the server ("&filename=" or the address's last
// part), so only their last component is used, and names that are empty,
// "." or ".." are refused: a download never lands outside the attachments
// folder, whatever the address says.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "content/AttachmentModel.h"
#include "home/services/Content.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class ProgressView;
class Timer;
}  // namespace platform

namespace nimbra {

// The opening screen, asked for handwritten review of downloaded PDFs.
class DocumentsViewControllerDelegate {
 public:
  virtual ~DocumentsViewControllerDelegate() = default;
  // Whether the screen reviews PDFs (answers showPDFView); the viewer offers
  // "Edit" only then.
  virtual bool respondsToShowPDFView() const { return false; }
  // The PDF's file URL, once the viewer has gone.
  virtual void showPDFView(const std::string& fileURL) {}
};

class DocumentsViewController : public platform::ViewController,
                                public services::DocumentViewer,
                                public platform::WebViewDelegate,
                                public platform::AlertViewDelegate,
                                public platform::PreviewControllerDataSource,
                                public platform::PreviewControllerDelegate,
                                public platform::DocumentInteractionControllerDelegate {
 public:
  static constexpr const char* kClassName = "DocumentsViewController";
  // Where downloads are saved, inside the documents folder.
  static constexpr const char* kAttachmentsFolder = "attachments";
  static constexpr double kProgressInterval = 0.1;
  static constexpr double kOpenDelay = 1.0;

  DocumentsViewController();
  ~DocumentsViewController() override;
  std::string className() const override { return kClassName; }

  // services::DocumentViewer: how openers that only know the interface
  // (created by class name) reach the screen and give it its address.
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setDownloadDict(const platform::Value& dict) override { downloadDict = dict; }

  // Input: "url", the address (a string).
  platform::Value downloadDict = platform::Value::object();
  std::weak_ptr<DocumentsViewControllerDelegate> myDelegate;
  // The open-in menu of the saved file, made after the download.
  platform::DocumentInteractionController::Ptr docInteractionController;

  // The file name an address names: the value after the last "&filename="
  // (up to the next "&" of the address, then decoded, so an escaped "&"
  // stays in the name), else, for an address of a known kind, its last
  // "/" part (or "&" part); "" when the address is to be shown as a web
  // page; nullopt when it has no usable name (empty, undecodable, a known
  // kind without "/" or "&", or a name that is empty, "." or "..").
  static std::optional<std::string> getFileName(const std::string& address);
  // The last path component of a name from the server, or nullopt when it
  // is empty, "." or "..", or holds a NUL.
  static std::optional<std::string> safeFileName(const std::string& name);
  // Documents/attachments.
  static std::string attachmentsFolder();
  // The largest attachment downloaded: far above any office document, and
  // refused with its reason rather than filling the disk. It arrives on
  // disk as it comes, never whole in memory.
  static constexpr size_t kMostAttachmentBytes = AttachmentModel::kMostBytes;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void setIconImage(const std::string& fileName);
  void initOpenView();
  void initWebView();
  // Shows the error label with `text` (the first call makes it).
  void initErrorView(const std::string& text);
  void downloadFile(const std::string& url);
  void downloadFileProgress();
  void canDownload();
  void openFileAutomatic();
  void openFileWithQLPreviewController();
  void openFile();
  void openFileWithOtherApp();
  void openWithWeb(const std::string& url);
  void dismissSelf();
  void setupDocumentControllerWithURL(const std::string& fileURL);

  // ---- State (hosts and tests read it) ----
  const std::optional<std::string>& downloadURL() const { return downloadURL_; }
  const std::optional<std::string>& fileName() const { return fileName_; }
  const std::optional<std::string>& filePathURL() const { return filePathURL_; }
  // The saved file's path, "" before.
  std::string filePath() const;
  bool isDownloading() const { return download_.isDownloading(); }
  // What the transfer reported last: bytes so far and the expected length
  // (-1 while unknown, as for a reply without a length).
  int64_t bytesRead() const { return download_.bytesRead(); }
  int64_t expectedLength() const { return download_.expectedLength(); }
  std::shared_ptr<platform::ImageView> iconImgView;
  std::shared_ptr<platform::Label> nameLab;
  std::shared_ptr<platform::Button> openFileBtn;
  std::shared_ptr<platform::ProgressView> progressView;
  std::shared_ptr<platform::WebView> docsWebView;
  std::shared_ptr<platform::Label> errorLab;
  std::shared_ptr<platform::Button> exportButton;  // the right bar button
  std::shared_ptr<platform::Timer> downloadProcessTimer;

  // ---- Delegates ----
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override;
  int numberOfPreviewItems(platform::PreviewController& controller) override { return 1; }
  std::string previewItemAtIndex(platform::PreviewController& controller, int index) override;
  platform::ViewController::Ptr viewControllerForPreview(platform::DocumentInteractionController& c) override;

 private:
  std::shared_ptr<DocumentsViewController> self();
  // Where the attachment goes: the name from the address decoded once more
  // and kept to its last component; nullopt when no name is left.
  std::optional<std::string> attachmentPath();
  // The file written, or none when it could not be put in place.
  void downloadFileDone(const std::optional<ContentServer::Attachment>& file);
  void downloadFileFailed(const platform::Error& failure);
  void saved(const std::string& path, bool written);
  void stopTimer();
  void cancelRequest();
  // `message` "" asks the user to check the network and settings.
  void showAlert(const std::string& titleKey, const std::string& message = "");
  void setExportEnabled(bool enabled);

  std::optional<std::string> downloadURL_;
  std::optional<std::string> fileName_;
  std::optional<std::string> filePathURL_;
  // The download and its call.
  AttachmentModel download_;
  uint64_t openTimer_ = 0;
  platform::Subscription openAction_, exportAction_;
  std::shared_ptr<platform::AlertView> hintsAlert_;
  platform::WeakPtrFactory<DocumentsViewController> weakFactory_{this};
};

}  // namespace nimbra
