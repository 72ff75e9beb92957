#include "content/DocumentsViewController.h"

#include <utility>

#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/net/Charset.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "core/text/DYUtility.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

const Color kBarBlue = Color::rgb255(1, 122, 253);

std::string tr(const std::string& key) { return platform::localizedString(key); }

// Address endings that name a file without "&filename=".
constexpr const char* kNamedKinds[] = {".pdf", ".html", ".rtf", ".doc", ".docx", ".xls", ".xlsx",
                                       ".ppt", ".pptx", ".png", ".jpg", ".jpeg", ".bmp", ".gif"};

// A text or HTML file the preview cannot read (neither UTF-8 nor UTF-16
// with its mark) is taken as GB 18030, the encoding of Chinese office
// texts, and rewritten in place as UTF-16 (with its mark), which the
// preview reads. Bytes that are not GB 18030 either are left as they are.
void makeTextReadable(const std::string& path) {
  auto bytes = platform::fs::readFile(path);
  if (!bytes) return;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes->data());
  const bool utf16 = bytes->size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
  if (utf16 || platform::isValidUtf8(*bytes)) return;
  auto text = platform::decodeText(*bytes, platform::TextEncoding::Gb18030);
  if (!text) return;
  auto utf16le = platform::charset::fromUtf8(*text, "UTF-16LE");
  if (!utf16le) return;
  // A failed write leaves the file as it came; the preview then shows what
  // it can of it.
  (void)platform::fs::writeFileAtomic(path, "\xFF\xFE" + *utf16le);
}

}  // namespace

DocumentsViewController::DocumentsViewController() { setTitle(tr("File Preview")); }

DocumentsViewController::~DocumentsViewController() {
  stopTimer();
  if (openTimer_) platform::cancelDispatch(openTimer_);
  // The download ends with the screen (its model), unheard.
}

std::shared_ptr<DocumentsViewController> DocumentsViewController::self() {
  return std::static_pointer_cast<DocumentsViewController>(shared_from_this());
}

// ---- Names ----------------------------------------------------------------

std::optional<std::string> DocumentsViewController::safeFileName(const std::string& name) {
  const size_t slash = name.rfind('/');
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (!platform::fs::isSafeName(last)) return std::nullopt;
  return last;
}

std::optional<std::string> DocumentsViewController::getFileName(const std::string& address) {
  auto decoded = DYUtility::URLDecodedString(address);
  if (!decoded || decoded->empty()) return std::nullopt;
  const std::string& text = *decoded;
  static const std::string kMarker = "&filename=";
  // The query is cut into fields where the address itself has "&": a
  // name's own "&" arrives as "%26" (the server escapes each value), so the
  // value is taken from the address as it came and decoded on its own, and
  // "R%26D.png" names "R&D.png", not "R".
  if (size_t at = address.rfind(kMarker); at != std::string::npos) {
    std::string value = address.substr(at + kMarker.size());
    if (size_t amp = value.find('&'); amp != std::string::npos) value.resize(amp);
    auto name = DYUtility::URLDecodedString(value);
    if (!name) return std::nullopt;
    return safeFileName(*name);
  }
  // A marker that only appears once decoded (the whole query escaped as
  // one value) has no field bounds of its own to go by.
  if (size_t at = text.rfind(kMarker); at != std::string::npos) {
    std::string name = text.substr(at + kMarker.size());
    if (size_t amp = name.find('&'); amp != std::string::npos) name.resize(amp);
    return safeFileName(name);
  }
  const std::string lower = platform::toLower(text);
  for (const char* kind : kNamedKinds) {
    if (!platform::endsWith(lower, kind)) continue;
    size_t cut = text.rfind('/');
    if (cut == std::string::npos) cut = text.rfind('&');
    if (cut == std::string::npos) return std::nullopt;
    return safeFileName(text.substr(cut + 1));
  }
  return std::string();
}

std::string DocumentsViewController::attachmentsFolder() { return DYUtility::getFilePath(kAttachmentsFolder); }

std::string DocumentsViewController::filePath() const {
  return filePathURL_ ? platform::url::filePath(*filePathURL_).value_or("") : "";
}

// ---- Screen ---------------------------------------------------------------

void DocumentsViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::white());

  std::weak_ptr<DocumentsViewController> weak = self();
  navigationItem().leftBarButtonItem = platform::BarButtonItem::withTitle(tr("Cancel"), [weak](platform::BarButtonItem&) {
    if (auto s = weak.lock()) s->dismissSelf();
  });
  exportButton = std::make_shared<platform::Button>(Rect(platform::Screen::width() - 44, 0, 22, 22));
  exportButton->setBackgroundColor(Color::clear());
  exportButton->setImage(platform::Image::named("daochu.png"));
  exportAction_ = exportButton->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->openFileWithOtherApp();
      },
      platform::ControlEvent::TouchUpInside);
  navigationItem().rightBarButtonItem = platform::BarButtonItem::withCustomView(exportButton);
  setExportEnabled(false);

  // The address: a string; anything else (or nothing) is no address.
  std::string address;
  if (downloadDict.is_object() && downloadDict.contains("url") && downloadDict["url"].is_string())
    address = downloadDict["url"].get<std::string>();
  if (!address.empty()) {
    // Escaped once for the request; escapes already in it stay as they are.
    const std::string escaped = platform::url::escapeUrl(address, platform::TextEncoding::Utf8, true);
    if (platform::url::parse(escaped)) downloadURL_ = escaped;
    fileName_ = getFileName(address);
  }

  if (!fileName_ || !downloadURL_) {
    initErrorView(tr("File address anomaly"));
  } else if (!fileName_->empty()) {
    initOpenView();
    downloadFile(*downloadURL_);
  } else {
    initWebView();
    openWithWeb(*downloadURL_);
  }
}

void DocumentsViewController::viewWillAppear(bool) {
  if (auto nav = navigationController()) {
    auto bar = nav->navigationBar();
    bar->barTintColor = kBarBlue;
    bar->translucent = false;
    bar->titleColor = Color::white();
    bar->setTintColor(Color::white());
    nav->updateNavigationBar();
  }
}

void DocumentsViewController::viewDidDisappear(bool) {
  // Back from the preview: the file can be opened again.
  if (!openFileBtn) return;
  openFileBtn->setBackgroundColor(kBarBlue);
  openFileBtn->setEnabled(true);
}

void DocumentsViewController::setIconImage(const std::string& fileName) {
  struct Icon {
    std::vector<const char*> suffixes;
    const char* image;
  };
  static const Icon kIcons[] = {
      {{".png", ".jpg", ".jpeg", ".bmp", ".gif"}, "file_jpg.png"},
      {{".html"}, "file_html.png"},
      {{".txt", ".rtf"}, "file_txt.png"},
      {{".doc", ".docx"}, "file_doc.png"},
      {{".xls", ".xlsx"}, "file_xls.png"},
      {{".ppt", ".pptx"}, "file_ppt.png"},
      {{".pdf"}, "file_pdf.png"},
      {{".rar", ".zip"}, "file_zip.png"},
      {{".mp3"}, "file_mp3.png"},
  };
  const std::string lower = platform::toLower(fileName);
  const char* image = "file_unknow.png";
  for (const Icon& icon : kIcons) {
    for (const char* suffix : icon.suffixes) {
      if (platform::endsWith(lower, suffix)) {
        image = icon.image;
        break;
      }
    }
    if (image != std::string_view("file_unknow.png")) break;
  }
  if (iconImgView) iconImgView->setImage(platform::Image::named(image));
}

void DocumentsViewController::initOpenView() {
  auto root = view();
  const double w = root->frame().width();
  iconImgView = std::make_shared<platform::ImageView>(Rect((w - 100) / 2, 100, 100, 100));
  setIconImage(fileName_.value_or(""));
  root->addSubview(iconImgView);

  nameLab = std::make_shared<platform::Label>(Rect((w - 300) / 2, 230, 300, 40));
  nameLab->setBackgroundColor(Color::clear());
  nameLab->setTextAlignment(platform::TextAlignment::Center);
  nameLab->setFont(platform::Font::boldSystemFont(20));
  nameLab->setLineBreakMode(platform::LineBreakMode::TruncateMiddle);
  nameLab->setText(fileName_.value_or(""));
  root->addSubview(nameLab);

  openFileBtn = std::make_shared<platform::Button>(Rect((w - 250) / 2, 320, 250, 50));
  openFileBtn->setBackgroundColor(Color::white(0.8));
  openFileBtn->setTitle(tr("Open"));
  openFileBtn->layer().cornerRadius = 5;
  std::weak_ptr<DocumentsViewController> weak = self();
  openAction_ = openFileBtn->addTarget(
      [weak](platform::Control&) {
        if (auto s = weak.lock()) s->openFile();
      },
      platform::ControlEvent::TouchUpInside);
  openFileBtn->setEnabled(false);
  root->addSubview(openFileBtn);

  progressView = std::make_shared<platform::ProgressView>(Rect((w - 250) / 2, 400, 250, 5));
  progressView->setProgress(0);
  root->addSubview(progressView);
}

void DocumentsViewController::initWebView() {
  docsWebView = std::make_shared<platform::WebView>(view()->bounds());
  docsWebView->setDelegate(std::static_pointer_cast<platform::WebViewDelegate>(self()));
  docsWebView->scalesPageToFit = true;
  docsWebView->setBackgroundColor(Color::white());
  docsWebView->setMultipleTouchEnabled(true);
  docsWebView->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  view()->addSubview(docsWebView);
}

void DocumentsViewController::initErrorView(const std::string& text) {
  if (!errorLab) {
    const double w = view()->frame().width();
    errorLab = std::make_shared<platform::Label>(Rect((w - 300) / 2, 80, 300, 50));
    errorLab->setBackgroundColor(Color::white(0.333));
    errorLab->setTextAlignment(platform::TextAlignment::Center);
    errorLab->setTextColor(Color::white());
    errorLab->setFont(platform::Font::boldSystemFont(20));
    errorLab->layer().cornerRadius = 5;
    errorLab->setClipsToBounds(true);
  }
  errorLab->setText(text);
  view()->addSubview(errorLab);  // on top of whatever is shown
}

void DocumentsViewController::openWithWeb(const std::string& url) {
  if (!docsWebView) initWebView();
  // Escapes already in the address stay: it is never escaped twice.
  docsWebView->loadRequest(
      platform::HttpRequest::get(platform::url::escapeUrl(url, platform::TextEncoding::Utf8, true)));
}

void DocumentsViewController::didFailLoad(platform::WebView&, int code, const std::string&) {
  if (code == platform::kWebErrorCancelled) return;
  initErrorView(tr("Please check file format"));
}

// ---- Download -------------------------------------------------------------

std::optional<std::string> DocumentsViewController::attachmentPath() {
  // The name once more decoded, and again kept to its last component: a
  // name escaped twice must not climb out of the folder either.
  std::string name = fileName_.value_or("");
  if (auto again = DYUtility::URLDecodedString(name)) name = *again;
  fileName_ = safeFileName(name);
  if (!fileName_) return std::nullopt;
  return platform::fs::join(attachmentsFolder(), *fileName_);
}

void DocumentsViewController::downloadFile(const std::string& url) {
  const auto path = attachmentPath();
  if (!path) {
    initErrorView(tr("File address anomaly"));
    return;
  }
  auto weak = weakFactory_.weak();
  download_.download(url, *path, [weak](platform::Result<ContentServer::Attachment> file) {
    auto* s = weak.get();
    if (!s) return;
    if (file) s->downloadFileDone(*file);
    else if (file.error().is(platform::Error::Code::Storage)) s->downloadFileDone(std::nullopt);
    else s->downloadFileFailed(file.error());
  });
  downloadProcessTimer = platform::Timer::scheduled(kProgressInterval, true, [weak](platform::Timer&) {
    if (auto* s = weak.get()) s->downloadFileProgress();
  });
}

void DocumentsViewController::downloadFileProgress() {
  // Without a length (chunked replies) the bar stays where it is.
  const int64_t length = download_.expectedLength();
  if (length <= 0 || !progressView) return;
  const float ratio = static_cast<float>(download_.bytesRead()) / static_cast<float>(length);
  if (ratio <= 1.0f) progressView->setProgress(ratio);
}

void DocumentsViewController::stopTimer() {
  if (downloadProcessTimer) downloadProcessTimer->invalidate();
  downloadProcessTimer.reset();
}

void DocumentsViewController::downloadFileDone(const std::optional<ContentServer::Attachment>& file) {
  stopTimer();
  if (progressView) {
    progressView->setProgress(1);
    progressView->removeFromSuperview();
  }
  // A file that could not be put in place is no file.
  if (!file) {
    saved("", false);
    return;
  }
  if (file->file.empty()) {
    initErrorView(tr("Read error"));  // the preview says it too, after the alert
    showAlert("Read error");
    return;
  }
  saved(file->file, true);
}

void DocumentsViewController::saved(const std::string& path, bool written) {
  // An older file of that name is no success: only a write that worked
  // counts.
  if (!written || !platform::fs::exists(path)) {
    filePathURL_.reset();
    initErrorView(tr("File not exist"));
    return;
  }
  filePathURL_ = platform::url::fileURL(path);
  setupDocumentControllerWithURL(*filePathURL_);
  setExportEnabled(true);
  canDownload();
}

void DocumentsViewController::downloadFileFailed(const platform::Error& failure) {
  stopTimer();
  if (progressView) progressView->removeFromSuperview();
  if (failure.is(platform::Error::Code::Cancelled)) return;
  initErrorView(tr("Load error"));  // the preview says it too, after the alert
  showAlert("Load error", failure.message());
}

void DocumentsViewController::showAlert(const std::string& titleKey, const std::string& message) {
  auto alert = platform::AlertView::make(tr(titleKey), message.empty() ? tr("CheckConnectSet") : message, {},
                                         tr("Dismiss"));
  alert->show();
}

void DocumentsViewController::setExportEnabled(bool enabled) {
  if (auto& item = navigationItem().rightBarButtonItem) item->enabled = enabled;
  if (!exportButton) return;
  exportButton->setEnabled(enabled);
  // Dimmed while there is nothing to export, as a disabled bar button is.
  exportButton->setAlpha(enabled ? 1.0 : 0.4);
}

void DocumentsViewController::setupDocumentControllerWithURL(const std::string& fileURL) {
  if (!docInteractionController) {
    docInteractionController = platform::DocumentInteractionController::interactionControllerWithURL(fileURL);
    docInteractionController->setDelegate(std::static_pointer_cast<platform::DocumentInteractionControllerDelegate>(self()));
  } else {
    docInteractionController->setURL(fileURL);
  }
}

void DocumentsViewController::canDownload() {
  if (!DYUtility::getFileType(fileName_.value_or("")).empty()) {
    auto weak = weakFactory_.weak();
    openTimer_ = platform::dispatchAfter(kOpenDelay, [weak] {
      if (auto* s = weak.get()) {
        s->openTimer_ = 0;
        s->openFileAutomatic();
      }
    });
    return;
  }
  if (!openFileBtn) return;
  openFileBtn->setTitle(tr("Open with other App"));
  openFileBtn->setBackgroundColor(kBarBlue);
  openFileBtn->setEnabled(true);
}

// ---- Opening --------------------------------------------------------------

void DocumentsViewController::openFileAutomatic() {
  const std::string name = fileName_.value_or("");
  auto delegate = myDelegate.lock();
  if (delegate && delegate->respondsToShowPDFView() &&
      (platform::endsWith(name, ".pdf") || platform::endsWith(name, ".PDF"))) {
    hintsAlert_ = platform::AlertView::make(tr("Hints"), "",
                                            std::static_pointer_cast<platform::AlertViewDelegate>(self()),
                                            std::nullopt, {tr("Check"), tr("Edit")});
    hintsAlert_->show();
    return;
  }
  if (platform::endsWith(name, ".txt") || platform::endsWith(name, ".html")) {
    auto weak = weakFactory_.weak();
    platform::postTaskAndReply(
        nullptr, weak, [path = filePath()] { makeTextReadable(path); },
        [](DocumentsViewController& s) { s.openFileWithQLPreviewController(); });
    return;
  }
  openFileWithQLPreviewController();
}

void DocumentsViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  if (&alert != hintsAlert_.get()) return;
  hintsAlert_.reset();
  if (index == 0) {
    openFileWithQLPreviewController();
  } else if (index == 1) {
    auto delegate = myDelegate.lock();
    if (!delegate || !delegate->respondsToShowPDFView()) return;
    std::weak_ptr<DocumentsViewControllerDelegate> weakDelegate = delegate;
    const std::string url = filePathURL_.value_or("");
    dismissViewController(true, [weakDelegate, url] {
      if (auto d = weakDelegate.lock(); d && d->respondsToShowPDFView()) d->showPDFView(url);
    });
  }
}

void DocumentsViewController::openFileWithQLPreviewController() {
  auto weak = weakFactory_.weak();
  platform::dispatchMain([weak] {
    auto* s = weak.get();
    if (!s || !s->filePathURL_) return;
    auto preview = std::make_shared<platform::PreviewController>();
    preview->view()->setBackgroundColor(Color::white());
    auto me = s->self();
    preview->setDataSource(std::static_pointer_cast<platform::PreviewControllerDataSource>(me));
    preview->setDelegate(std::static_pointer_cast<platform::PreviewControllerDelegate>(me));
    preview->setCurrentPreviewItemIndex(0);
    // Refused only while something else is presented over the viewer.
    (void)s->presentViewController(preview, false);
  });
}

std::string DocumentsViewController::previewItemAtIndex(platform::PreviewController&, int) {
  return filePathURL_.value_or("");
}

platform::ViewController::Ptr DocumentsViewController::viewControllerForPreview(
    platform::DocumentInteractionController&) {
  return shared_from_this();
}

void DocumentsViewController::openFile() {
  if (openFileBtn && openFileBtn->currentTitle() == tr("Open with other App")) {
    openFileWithOtherApp();
    return;
  }
  openFileAutomatic();
}

void DocumentsViewController::openFileWithOtherApp() {
  if (!docInteractionController) return;
  // False when the file has gone meanwhile: there is nothing to offer.
  (void)docInteractionController->presentOptionsMenuFromRect(view()->frame(), view(), true);
}

void DocumentsViewController::cancelRequest() { download_.cancel(); }

void DocumentsViewController::dismissSelf() {
  dismissViewController(true);
  stopTimer();
  cancelRequest();
  // An opening still to come would show the preview over a screen that
  // has gone.
  if (openTimer_) platform::cancelDispatch(std::exchange(openTimer_, 0));
}

}  // namespace nimbra
