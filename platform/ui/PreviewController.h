#pragma once
// The system's file preview, as the phone offers it to apps: a screen that
// shows one file of a list the data source names (file URLs), under a bar
// with the file's name and "Done". What it can show: PDF pages (drawn by
// poppler, fitted to the width, one under the other), pictures, plain text
// (UTF-8, or UTF-16 with its byte-order mark) and HTML pages (in a web
// view). Any other file gets its name and a line saying there is no
// preview.
//
// Presented modally by the app; "Done" dismisses it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class Label;
class Image;
class ImageView;
class PdfDocument;
class PreviewController;
class ScrollView;
class TextView;
class WebView;
namespace parts {
class TextButton;
}

class PreviewControllerDataSource {
 public:
  virtual ~PreviewControllerDataSource() = default;
  virtual int numberOfPreviewItems(PreviewController& controller) = 0;
  // The file URL ("file:///...") of item `index`; a plain absolute path is
  // taken as well.
  virtual std::string previewItemAtIndex(PreviewController& controller, int index) = 0;
};

class PreviewControllerDelegate {
 public:
  virtual ~PreviewControllerDelegate() = default;
  virtual void previewControllerWillDismiss(PreviewController& controller) {}
  virtual void previewControllerDidDismiss(PreviewController& controller) {}
};

// One page of a PDF drawn into its bounds.
class PdfPageView : public View {
 public:
  PdfPageView(std::shared_ptr<const PdfDocument> document, int page, const Rect& frame);
  std::string className() const override { return "PdfPageView"; }
  int page() const { return page_; }
  void draw(Context& context, const Rect& rect) override;

 private:
  std::shared_ptr<const PdfDocument> document_;
  int page_;
};

class PreviewController : public ViewController {
 public:
  using Ptr = std::shared_ptr<PreviewController>;
  enum class Kind { None, Pdf, Image, Text, Html, Unsupported };
  // Height of the bar (status strip included).
  static constexpr double kBarHeight = 64;
  static constexpr double kPageMargin = 8;

  PreviewController();
  ~PreviewController() override;
  std::string className() const override { return "PreviewController"; }

  void setDataSource(std::weak_ptr<PreviewControllerDataSource> d) { dataSource_ = std::move(d); }
  void setDelegate(std::weak_ptr<PreviewControllerDelegate> d) { delegate_ = std::move(d); }

  int currentPreviewItemIndex() const { return index_; }
  // Shows item `index` (once the view is loaded).
  void setCurrentPreviewItemIndex(int index);
  // Asks the data source again.
  void reloadData();
  void refreshCurrentPreviewItem();

  // As "Done": tells the delegate and dismisses the preview.
  void done();

  void loadView() override;
  void viewDidLoad() override;

  // ---- What is shown (the host and tests read it) ----
  Kind kind() const { return kind_; }
  // A file that may be a picture is being decoded (off the main thread);
  // kind() is None until it is done.
  bool isLoading() const { return loading_; }
  // The path of the file shown, "" when none.
  const std::string& itemPath() const { return path_; }
  int pageCount() const;
  const std::vector<std::shared_ptr<PdfPageView>>& pageViews() const { return pages_; }
  std::shared_ptr<Label> titleLabel() const { return title_; }
  std::shared_ptr<parts::TextButton> doneButton() const { return done_; }
  std::shared_ptr<ScrollView> pageScroller() const { return scroller_; }
  std::shared_ptr<ImageView> imageView() const { return image_; }
  std::shared_ptr<TextView> textView() const { return text_; }
  std::shared_ptr<WebView> webView() const { return web_; }
  std::shared_ptr<Label> messageLabel() const { return message_; }

  // Reads text as a preview does: UTF-16 with a byte-order mark, else
  // UTF-8 (a UTF-8 mark dropped); invalid bytes show as U+FFFD.
  static std::string decodeText(const std::string& bytes);

 private:
  void showItem();
  // Shows a decoded picture, or says there is no preview when null.
  void showPicture(const std::shared_ptr<Image>& picture);
  void showUnsupported(const std::string& why);
  void clearContent();
  Rect contentFrame() const;

  std::weak_ptr<PreviewControllerDataSource> dataSource_;
  std::weak_ptr<PreviewControllerDelegate> delegate_;
  int index_ = 0;
  Kind kind_ = Kind::None;
  std::string path_;
  // The picture decode of the item shown; one of an item left is dropped.
  bool loading_ = false;
  uint64_t loadSerial_ = 0;
  View::Ptr bar_;
  std::shared_ptr<Label> title_;
  std::shared_ptr<parts::TextButton> done_;
  View::Ptr content_;
  std::shared_ptr<const PdfDocument> document_;
  std::shared_ptr<ScrollView> scroller_;
  std::vector<std::shared_ptr<PdfPageView>> pages_;
  std::shared_ptr<ImageView> image_;
  std::shared_ptr<TextView> text_;
  std::shared_ptr<WebView> web_;
  std::shared_ptr<Label> message_;
};

}  // namespace platform
