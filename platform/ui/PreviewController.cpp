/*
 * Shows one file of a data source's list under a bar with its name and a button that closes the
 * screen. Each change of item runs through showItem, which empties the content area, asks the data
 * source for the item, reads the file and picks a view for it. PDF, text and HTML are built at
 * once; any other readable file goes to a background picture decode that ends in showPicture or in
 * a message. loadSerial_ ties each decode to the load that began it, so a late result cannot land
 * on another item.
 */
#include "platform/ui/PreviewController.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pdf.h"
#include "platform/net/Charset.h"
#include "platform/ui/ControllerParts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"

namespace platform {

namespace {

const Color kBarColor = Color::rgb255(247, 247, 247);
const Color kBarLine = Color::rgb255(178, 178, 178);
const Color kPageGround = Color::rgb255(204, 204, 204);
const Color kBlue = Color::rgb255(0, 122, 255);

// Anything that does not parse as a file URL is taken as a path unchanged.
std::string pathOfItem(const std::string& item) {
  if (auto path = url::filePath(item)) return *path;
  return item;
}

// The PDF signature is tested before the extension, so a file named notes.txt that starts with
// %PDF- opens as a PDF. Unsupported is not final here: showItem still tries such a file as a
// picture.
PreviewController::Kind kindOf(const std::string& path, const std::string& bytes) {
  using Kind = PreviewController::Kind;
  const std::string ext = toLower(fs::extension(path));
  if (startsWith(bytes, "%PDF-")) return Kind::Pdf;
  if (ext == "html" || ext == "htm") return Kind::Html;
  if (ext == "txt" || ext == "text") return Kind::Text;
  // Pictures are told by their content (the caller decodes them).
  return Kind::Unsupported;
}

}  // namespace

// ---- Pages ----

PdfPageView::PdfPageView(std::shared_ptr<const PdfDocument> document, int page, const Rect& frame)
    : View(frame), document_(std::move(document)), page_(page) {
  setBackgroundColor(Color::white());
}

void PdfPageView::draw(Context& context, const Rect&) {
  if (!document_) return;
  Size page = document_->pageSize(page_);
  // Guards the division below; a page without a usable size keeps its white background.
  if (page.width <= 0 || page.height <= 0) return;
  // Only the width sets the scale, because showItem has already given the frame the page's
  // proportions. A page 608 wide in a view 304 wide is drawn at 0.5.
  double scale = bounds().width() / page.width;
  context.save();
  context.scaleBy(scale, scale);
  (void)document_->renderPage(page_, context);  // a page that fails stays white
  context.restore();
}

// ---- Controller ----

PreviewController::PreviewController() = default;
PreviewController::~PreviewController() = default;

void PreviewController::loadView() { setView(std::make_shared<View>(Screen::bounds())); }

void PreviewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::white());
  const double w = root->bounds().width();

  bar_ = std::make_shared<View>(Rect(0, 0, w, kBarHeight));
  bar_->setBackgroundColor(kBarColor);
  bar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
  auto line = std::make_shared<View>(Rect(0, kBarHeight - 0.5, w, 0.5));
  line->setBackgroundColor(kBarLine);
  line->setAutoresizingMask(Autoresizing::FlexibleWidth);
  bar_->addSubview(line);
  title_ = parts::label(Rect(70, Screen::statusBarHeight(), w - 140, 44), "", Font::boldSystemFont(17),
                        Color::black());
  title_->setLineBreakMode(LineBreakMode::TruncateMiddle);
  title_->setAutoresizingMask(Autoresizing::FlexibleWidth);
  bar_->addSubview(title_);
  // The button is held by done_, so a shared pointer in its action would keep the controller alive
  // through its own button.
  std::weak_ptr<ViewController> weak = weak_from_this();
  done_ = parts::textButton(Rect(w - 64, Screen::statusBarHeight(), 56, 44), "Done", Font::boldSystemFont(17),
                            kBlue, [weak] {
                              if (auto self = std::static_pointer_cast<PreviewController>(weak.lock())) self->done();
                            });
  done_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
  bar_->addSubview(done_);

  content_ = std::make_shared<View>(contentFrame());
  content_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  root->addSubview(content_);
  root->addSubview(bar_);
  // Must come last: showItem uses content_ and title_. An index or data source set before the view
  // loaded takes effect here.
  showItem();
}

Rect PreviewController::contentFrame() const {
  Rect b = isViewLoaded() ? const_cast<PreviewController*>(this)->view()->bounds() : Screen::bounds();
  // A view 40 high would leave -24 under the bar; the height stops at 0 instead.
  return Rect(0, kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight));
}

void PreviewController::setCurrentPreviewItemIndex(int index) {
  // Stored without a range check; showItem leaves the content empty for an index outside the list.
  // Before the view is loaded, storing is all that happens.
  index_ = index;
  if (isViewLoaded()) showItem();
}

void PreviewController::reloadData() {
  if (isViewLoaded()) showItem();
}

void PreviewController::refreshCurrentPreviewItem() { reloadData(); }

int PreviewController::pageCount() const { return document_ ? document_->pageCount() : 0; }

void PreviewController::done() {
  // The delegate may let go of the controller during the call below, so it is held until this
  // method returns.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->previewControllerWillDismiss(*this);
  std::weak_ptr<ViewController> weak = weak_from_this();
  std::weak_ptr<PreviewControllerDelegate> delegate = delegate_;
  // The completion holds neither object alive: previewControllerDidDismiss is sent only if both
  // the controller and the delegate still exist by then.
  dismissViewController(true, [weak, delegate] {
    auto self = std::static_pointer_cast<PreviewController>(weak.lock());
    auto d = delegate.lock();
    if (self && d) d->previewControllerDidDismiss(*self);
  });
}

// The byte-order mark decides and is cut off before conversion: FF FE 41 00 reads as "A". UTF-16
// that fails to convert gives an empty string, and text without a mark is taken as UTF-8.
std::string PreviewController::decodeText(const std::string& bytes) {
  auto fromUtf16 = [&](const char* charset) {
    return charset::toUtf8(std::string_view(bytes).substr(2), charset).value_or("");
  };
  // The casts matter where char is signed: there the byte 0xFF is -1 and would never equal 0xFF.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    return fromUtf16("UTF-16LE");
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
    return fromUtf16("UTF-16BE");
  if (startsWith(bytes, "\xEF\xBB\xBF")) return toValidUtf8(std::string_view(bytes).substr(3));
  return toValidUtf8(bytes);
}

void PreviewController::clearContent() {
  loading_ = false;
  // Makes any decode still running stale, even when the same item is about to be loaded again.
  ++loadSerial_;
  // Walks a copy, since each removal changes the content view's own list.
  for (const auto& v : std::vector<View::Ptr>(content_->subviews())) v->removeFromSuperview();
  document_.reset();
  pages_.clear();
  scroller_.reset();
  image_.reset();
  text_.reset();
  if (web_) web_->stopLoading();
  web_.reset();
  message_.reset();
  kind_ = Kind::None;
  path_.clear();
  title_->setText("");
}

void PreviewController::showItem() {
  // Clearing first means that a missing data source or an index out of range leaves an empty area
  // and Kind::None, not the former item.
  clearContent();
  auto source = dataSource_.lock();
  if (!source) return;
  const int count = source->numberOfPreviewItems(*this);
  if (index_ < 0 || index_ >= count) return;
  // Set before the file is read, because showUnsupported takes the name in its message from path_.
  path_ = pathOfItem(source->previewItemAtIndex(*this, index_));
  title_->setText(fs::lastComponent(path_));
  const Rect area(0, 0, content_->bounds().width(), content_->bounds().height());
  const auto fill = Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight;
  auto unsupported = [this](const std::string& why) { showUnsupported(why); };

  auto bytes = fs::readFile(path_);
  if (!bytes) {
    unsupported("The file cannot be read.");
    return;
  }
  kind_ = kindOf(path_, *bytes);
  if (kind_ == Kind::Unsupported) {
    // An attachment from the server may be a picture: it decodes off the
    // main thread, within the budgets of pictures from outside, and shows
    // (or the preview says there is none) when the decode is done.
    kind_ = Kind::None;
    loading_ = true;
    const uint64_t load = loadSerial_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The bytes are moved into the task, so nothing after this may read them; the return below
    // keeps the switch from doing so. A failed decode comes back as a null picture.
    postTaskAndReply(
        nullptr,
        [bytes = std::move(*bytes)] {
          DecodeLimits limits;
          limits.shared = &PixelBudget::pictures();
          auto decoded = Image::decode(bytes, limits);
          return decoded.ok() ? *decoded : Image::Ptr();
        },
        [weak, load](Image::Ptr picture) {
          auto self = std::static_pointer_cast<PreviewController>(weak.lock());
          // The controller may be gone, or may have started another load, by the time the decode
          // replies.
          if (!self || self->loadSerial_ != load) return;
          self->loading_ = false;
          self->showPicture(picture);
        });
    return;
  }
  switch (kind_) {
    case Kind::Pdf: {
      std::shared_ptr<const PdfDocument> document = PdfDocument::fromData(*bytes);
      if (!document || document->pageCount() == 0) {
        unsupported("The document cannot be opened.");
        return;
      }
      document_ = document;
      scroller_ = std::make_shared<ScrollView>(area);
      scroller_->setBackgroundColor(kPageGround);
      scroller_->setAutoresizingMask(fill);
      const double width = area.width() - 2 * kPageMargin;
      double y = kPageMargin;
      for (int i = 0; i < document->pageCount(); ++i) {
        Size size = document->pageSize(i);
        // With an area 320 wide, pages are 304 wide; a 600 by 800 page becomes 405 high, and the
        // next starts at 8 + 405 + 8 = 421. A page without a width gets a square.
        double height = size.width > 0 ? std::round(width * size.height / size.width) : width;
        auto page = std::make_shared<PdfPageView>(document, i, Rect(kPageMargin, y, width, height));
        scroller_->addSubview(page);
        pages_.push_back(page);
        y += height + kPageMargin;
      }
      // y already includes the margin under the last page.
      scroller_->setContentSize(Size(area.width(), y));
      content_->addSubview(scroller_);
      break;
    }
    case Kind::Text: {
      text_ = std::make_shared<TextView>(area);
      text_->setEditable(false);
      text_->setFont(Font::systemFont(15));
      text_->setText(decodeText(*bytes));
      text_->setAutoresizingMask(fill);
      content_->addSubview(text_);
      break;
    }
    case Kind::Html: {
      web_ = std::make_shared<WebView>(area);
      web_->scalesPageToFit = true;
      web_->setBackgroundColor(Color::white());
      web_->setAutoresizingMask(fill);
      content_->addSubview(web_);
      // The file's own URL goes along as the base for relative links in the page.
      web_->loadHTMLString(decodeText(*bytes), url::fileURL(path_));
      break;
    }
    // Not reached by what kindOf returns: Unsupported has left the method above.
    default:
      break;
  }
}

// Runs from the decode's reply, after the serial check, so the content area is still the one
// cleared for this item.
void PreviewController::showPicture(const Image::Ptr& picture) {
  if (!picture) {
    showUnsupported("No preview is available for this file.");
    return;
  }
  kind_ = Kind::Image;
  image_ = std::make_shared<ImageView>(Rect(0, 0, content_->bounds().width(), content_->bounds().height()));
  image_->setImage(picture);
  image_->setContentMode(ContentMode::ScaleAspectFit);
  image_->setBackgroundColor(Color::white());
  image_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
  content_->addSubview(image_);
}

void PreviewController::showUnsupported(const std::string& why) {
  kind_ = Kind::Unsupported;
  const Rect area(0, 0, content_->bounds().width(), content_->bounds().height());
  // Centred by hand: in an area 416 high the label spans 148 to 268. The flexible margins keep it
  // in the middle when the area changes.
  message_ = parts::label(Rect(20, area.height() / 2 - 60, area.width() - 40, 120),
                          fs::lastComponent(path_) + "\n" + why, Font::systemFont(17),
                          Color::rgb255(142, 142, 147), TextAlignment::Center, 0);
  message_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin |
                                Autoresizing::FlexibleBottomMargin);
  content_->addSubview(message_);
}

}  // namespace platform
