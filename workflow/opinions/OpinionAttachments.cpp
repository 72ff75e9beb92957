// The opinion panel's attachments (see OpinionAttachments.h).
#include "workflow/opinions/OpinionAttachments.h"

#include <cmath>

#include "core/Registry.h"
#include "home/services/Home.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "widgets/SpeechView.h"
#include "widgets/ZoomingScrollView.h"
#include "workflow/parts/BinaryValue.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/ProcessHost.h"
#include "workflow/parts/WorkflowNotifications.h"

namespace nimbra::workflow::opinions {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {

const Color kAccentBlue = Color::rgba(1 / 255.0, 122 / 255.0, 253 / 255.0, 1);
// The wobble is added and removed under this key; with two different keys endEditing could not
// stop it.
constexpr const char* kShake = "shakeAnimation";
constexpr double kSlideSeconds = 0.2;

// A missing image counts as zero size, which the layout turns into a block of height 0.
platform::Size sizeOf(const std::shared_ptr<platform::Image>& image) {
  return image ? image->size() : platform::Size();
}

}  // namespace

// Instances start life inside a shared_ptr because observe() and the view builders call
// shared_from_this. The caller still has to call observe(): before that nothing is subscribed and
// `voice` is null.
std::shared_ptr<OpinionAttachments> OpinionAttachments::make(std::weak_ptr<platform::ViewController> panel,
                                                             std::shared_ptr<platform::ScrollView> sheet,
                                                             std::weak_ptr<ProcessHost> host, double width,
                                                             double textHeight, double coverHeight) {
  auto made = std::shared_ptr<OpinionAttachments>(new OpinionAttachments);
  made->panel_ = std::move(panel);
  made->scrollerView = std::move(sheet);
  made->host_ = std::move(host);
  // The sheet's full height goes in, not the scroll view's; the layout subtracts header and button
  // band itself.
  made->layout.emplace(width, textHeight, coverHeight);
  return made;
}

// Null once the panel has gone, so callers need a fallback.
std::shared_ptr<platform::View> OpinionAttachments::panelView() const {
  auto panel = panel_.lock();
  return panel ? panel->view() : nullptr;
}

void OpinionAttachments::post(const char* name, Value userInfo) {
  auto parent = host_.lock();
  if (auto channel = parent ? parent->channel() : nullptr) channel->post(name, std::move(userInfo));
}

void OpinionAttachments::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  // The handlers are stored in this object's own subscriptions, so they hold it weakly and do
  // nothing once it has gone. They are plain function pointers and can't capture, which is why the
  // object is passed to them as an argument.
  std::weak_ptr<OpinionAttachments> weak = shared_from_this();
  using Handler = void (*)(OpinionAttachments&, const Value&);
  // What the palette and the recorder (other subsystems) say: on the bus.
  auto on = [&](const char* name, Handler handler) {
    observers_ += center.observe(name, [weak, handler](const platform::Notification& n) {
      if (auto s = weak.lock()) handler(*s, n.userInfo);
    });
  };
  // What its own process screen and form say: on the screen's channel.
  auto parent = host_.lock();
  // The channel is looked up once. If the process screen has none at this moment, the two
  // signature messages are not subscribed at all, so the channel has to exist before the panel's
  // view loads.
  auto channel = parent ? parent->channel() : nullptr;
  auto fromScreen = [&](const char* name, Handler handler) {
    if (!channel) return;
    observers_ += channel->observe(name, [weak, handler](const Value& info) {
      if (auto s = weak.lock()) handler(*s, info);
    });
  };
  fromScreen(note::kShowSignatureView, [](OpinionAttachments& s, const Value& i) { s.showSignatureView(i); });
  fromScreen(note::kDeleteSignatureView, [](OpinionAttachments& s, const Value&) { s.deleteSignatureView(); });
  on(services::notification::kProcessPaletteView,
     [](OpinionAttachments& s, const Value& i) { s.processPaletteView(i); });
  // (The palette hands its state back through keepPaletteState: the main
  // screen's palette hands its own to the main screen.)
  // The voice row comes and goes with the recorder's clip.
  voice = std::make_shared<OpinionVoiceClip>(panel_, scrollerView, host_, [weak](bool shown) {
    // The block height is set before relayout, which reads it. The sheet then moves to its end
    // only when a clip appears while a signature is present; a clip that goes away doesn't scroll
    // it.
    auto s = weak.lock();
    if (!s || !s->layout) return;
    s->layout->setVoice(shown);
    s->relayout();
    if (shown && s->signatureView) s->scrollToBottom();
  });
  // Starts only after `voice` has been assigned, because the callback above leads to relayout,
  // which places the clip's button and track through that pointer.
  voice->observe();
}

// ---------------------------------------------------------------------------
// Layout

void OpinionAttachments::relayout() {
  // Moves the views that exist and creates none. Callers first change the block in `layout`, then
  // call this; a view set without its block would overlap the next one.
  if (!layout) return;
  const AttachmentLayout& l = *layout;
  if (signatureView) signatureView->setFrame(l.signatureFrame());
  if (postilView) postilView->setFrame(l.markedUpFrame());
  if (handWrittenView) handWrittenView->setFrame(l.handwritingFrame());
  if (voice && voice->playBtn) voice->playBtn->setFrame(l.playButtonFrame());
  if (voice && voice->view1) voice->view1->setFrame(l.trackFrame());
  if (imageScroller) imageScroller->setFrame(l.stripFrame());
  // The view is as high as its rows, without the gap: 3 documents give a frame of 60 in a block of
  // 70.
  if (pdfsView) pdfsView->setFrame(l.documentsFrame(documents.size()));
  setContentHeight();
}

void OpinionAttachments::setContentHeight() {
  if (layout && scrollerView) scrollerView->setContentSize(platform::Size(Screen::width(), layout->contentHeight()));
}

void OpinionAttachments::scrollToBottom() {
  if (!layout || !scrollerView) return;
  // Brings the content's end to the lower edge: with a sheet of 516.5 the visible part is 419.5,
  // so content of 600 scrolls to 180.5. The height must be up to date, so this comes after
  // relayout.
  scrollerView->setContentOffset(platform::Point(scrollerView->contentOffset().x, layout->bottomOffset()), true);
}

// Returns the view already on the sheet but with an empty frame; the caller sets the block and
// calls relayout to make it visible. `style` travels to the zoom view and comes back when that
// closes, where it selects the thumbnail to animate.
std::shared_ptr<platform::ImageView> OpinionAttachments::fullWidthPicture(
    const std::shared_ptr<platform::Image>& image, const std::string& style) {
  auto v = std::make_shared<platform::ImageView>(Rect());
  std::weak_ptr<OpinionAttachments> weak = shared_from_this();
  platform::addGestureRecognizer(v, platform::TapGestureRecognizer::make([weak, image, style](auto&) {
                                   if (auto s = weak.lock()) s->openFullScreen(image, style);
                                 }));
  v->setImage(image);
  v->layer().cornerRadius = 5;
  v->setClipsToBounds(true);
  v->setUserInteractionEnabled(true);
  scrollerView->addSubview(v);
  return v;
}

// ---------------------------------------------------------------------------
// Pictures

void OpinionAttachments::showUIImagePickerController() {
  if (auto parent = host_.lock())
    parent->showPanelPicker(platform::ImagePickerSourceType::PhotoLibrary, "image", panel_.lock());
}

void OpinionAttachments::showCameraPickerController() {
  if (auto parent = host_.lock())
    parent->showPanelPicker(platform::ImagePickerSourceType::Camera, "camera", panel_.lock());
}

void OpinionAttachments::showSelectImages(const std::shared_ptr<platform::Image>& image,
                                                   const std::string& type, const std::string& uploadKey) {
  // "typeImage" is the single marked-up picture, which replaces the one before it. Every other
  // type is added to the strip.
  if (type == "typeImage") {
    if (postilView) postilView->removeFromSuperview();
    postilImage = image;
    postilKey = uploadKey;
    post(note::kReceivePDFPicIndex, Value{{"index", "0"}, {"uploadkey", uploadKey}});
    postilView = std::make_shared<platform::ImageView>(Rect());
    postilView->setImage(image);
    postilView->setUserInteractionEnabled(true);
    std::weak_ptr<OpinionAttachments> weak = shared_from_this();
    platform::addGestureRecognizer(postilView, platform::TapGestureRecognizer::make([weak](auto&) {
                                     if (auto s = weak.lock()) s->checkPostilView();
                                   }));
    // A long press brings up the delete button; the next tap on the picture hides it again in
    // checkPostilView instead of opening the picture.
    platform::addGestureRecognizer(postilView, platform::LongPressGestureRecognizer::make([weak](auto& press) {
                                     auto s = weak.lock();
                                     if (s && press.state() == platform::GestureState::Began && s->deletePostilBtn)
                                       s->deletePostilBtn->setHidden(false);
                                   }));
    // Hangs over the corner of the 100 × 100 picture, 10 points above and 15 to the right (80 + 35
    // = 115). The picture view therefore isn't clipped to its bounds, unlike those in the strip.
    deletePostilBtn = std::make_shared<platform::Button>(Rect(80, -10, 35, 35));
    deletePostilBtn->setBackgroundImage(platform::Image::named("icon_micro_cancel.png"));
    deletePostilBtn->setHidden(true);
    controls_ += deletePostilBtn->addTarget(
        [weak](platform::Control&) {
          if (auto s = weak.lock()) s->deletePostilView();
        },
        platform::ControlEvent::TouchUpInside);
    postilView->addSubview(deletePostilBtn);
    scrollerView->addSubview(postilView);
    // The order matters: the block changes the content height, relayout applies it, and only then
    // is the offset of the bottom right.
    layout->setMarkedUp(true);
    relayout();
    scrollToBottom();
    return;
  }
  // The view pointers stay null until rebuildStrip fills them on the next line. Other methods use
  // them without a test, so nothing may come between the two.
  pictures.push_back({image, uploadKey, nullptr, nullptr, nullptr});
  rebuildStrip();
}

// Builds the whole strip again from `pictures`, replacing the views of the earlier pictures too.
// The strip gets its frame from relayout at the end.
void OpinionAttachments::rebuildStrip() {
  if (imageScroller) imageScroller->removeFromSuperview();
  imageScroller = std::make_shared<platform::View>(Rect());
  std::weak_ptr<OpinionAttachments> weak = shared_from_this();
  for (size_t i = 0; i < pictures.size(); ++i) {
    Picture& p = pictures[i];
    const Rect frame = AttachmentLayout::pictureFrame(i);
    p.view = std::make_shared<platform::ImageView>(frame);
    p.view->setImage(p.image);
    p.view->layer().cornerRadius = 5;
    p.view->setClipsToBounds(true);
    p.view->setUserInteractionEnabled(true);
    imageScroller->addSubview(p.view);
    // A clear button over the picture with the same frame takes taps and long presses. It is a
    // sibling of the picture, so whatever moves or shakes one has to do so to both.
    p.button = std::make_shared<platform::Button>(frame);
    p.button->setBackgroundColor(Color::clear());
    // The tag is the picture's index, and the handlers read it at the moment of the tap.
    // deletePicture can therefore renumber the buttons without attaching new handlers.
    p.button->setTag(static_cast<int64_t>(i));
    controls_ += p.button->addTarget(
        [weak](platform::Control& c) {
          if (auto s = weak.lock()) s->checkBigPicture(static_cast<size_t>(c.tag()));
        },
        platform::ControlEvent::TouchUpInside);
    platform::addGestureRecognizer(p.button, platform::LongPressGestureRecognizer::make([weak](auto& press) {
                                     auto s = weak.lock();
                                     if (!s) return;
                                     // Set in every state of the press, while the wobble is
                                     // started once, at Began.
                                     s->isEditing = true;
                                     if (press.state() == platform::GestureState::Began) s->longPressPicture();
                                   }));
    // Belongs to the button and not to the picture view: it sticks out 5 points at the top and
    // right (30 + 25 = 55 of 50), and the picture view clips its content.
    p.deleteButton = std::make_shared<platform::Button>(Rect(30, -5, 25, 25));
    p.deleteButton->setBackgroundImage(platform::Image::named("icon_micro_cancel.png"));
    p.deleteButton->setTag(static_cast<int64_t>(i));
    p.deleteButton->setHidden(true);
    controls_ += p.deleteButton->addTarget(
        [weak](platform::Control& c) {
          if (auto s = weak.lock()) s->deletePicture(static_cast<size_t>(c.tag()));
        },
        platform::ControlEvent::TouchUpInside);
    p.button->addSubview(p.deleteButton);
    imageScroller->addSubview(p.button);
  }
  scrollerView->addSubview(imageScroller);
  layout->setPictures(pictures.size());
  relayout();
}

void OpinionAttachments::checkBigPicture(size_t index) {
  // While the pictures wobble, a tap ends that mode and opens nothing.
  if (isEditing) {
    endEditing();
    return;
  }
  // Remembered so that showhandWrittenViewIn can find the thumbnail when the full-screen view
  // closes.
  select = index;
  if (index < pictures.size()) openFullScreen(pictures[index].image, "picture");
}

void OpinionAttachments::openFullScreen(const std::shared_ptr<platform::Image>& image,
                                                 const std::string& style) {
  platform::Window::Ptr window;
  // The picture goes into the window and not into the panel's view, so that it covers the whole
  // screen. The application delegate's window comes first, the key window is the fallback.
  if (auto delegate = platform::Application::shared().delegate()) window = delegate->window();
  if (!window) window = platform::Window::keyWindow();
  if (!window || !image) return;
  // A zoom view that is still there is reused with the picture it has; the new image is loaded
  // only into a new one. The closing message is subscribed before the view appears.
  if (!zoomView) {
    std::weak_ptr<OpinionAttachments> weak = shared_from_this();
    zoomClosed_ = platform::NotificationCenter::defaultCenter().observe(
        "showhandWrittenViewIn", [weak](const platform::Notification& n) {
          if (auto s = weak.lock()) s->showhandWrittenViewIn(platform::stringOf(n.userInfo, "style"));
        });
    auto zoom = ZoomingScrollView::initWithFrame(window->frame());
    zoom->setAlpha(0.5);
    zoom->displayImage(image, style);
    zoomView = zoom;
  }
  // The animation gets its own pointer, so the view stays valid in the block even if zoomView is
  // reset while it runs.
  auto zoom = zoomView;
  window->addSubview(zoomView);
  platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseInOut, [zoom] { zoom->setAlpha(1); }, nullptr,
                               {zoom});
}

void OpinionAttachments::showhandWrittenViewIn(const std::string& style) {
  if (zoomView) zoomView->removeFromSuperview();
  zoomView.reset();
  std::shared_ptr<platform::View> thumbnail;
  // These names must match the styles given to fullWidthPicture and openFullScreen. The index is
  // checked because the picture may have been removed since it was opened; an unknown style just
  // closes without an animation.
  if (style == "writtensign") thumbnail = handWrittenView;
  else if (style == "signature") thumbnail = signatureView;
  else if (style == "picture" && select < pictures.size()) thumbnail = pictures[select].view;
  if (thumbnail) {
    // The thumbnail shrinks from double size to its own in half a second, as if the full-screen
    // picture fell back into place.
    auto pop = platform::KeyframeAnimation::make("transform");
    pop->values = {platform::AffineTransform::scale(2, 2), platform::AffineTransform::identity()};
    pop->duration = 0.5;
    platform::LayerAnimations::add(thumbnail, pop, "pop");
  }
  // Left to the end because this method runs inside the handler of that very subscription. The
  // next openFullScreen makes a new one.
  zoomClosed_ = platform::Subscription();
}

void OpinionAttachments::longPressPicture() {
  isEditing = true;
  for (const Picture& p : pictures) {
    // Picture and button lie side by side in the strip, so both need the animation; the delete
    // button moves along as a child of the button.
    for (const platform::View::Ptr& v : {platform::View::Ptr(p.view), platform::View::Ptr(p.button)}) {
      auto wobble = platform::BasicAnimation::make("transform");
      auto sheet = panelView();
      const platform::AffineTransform base = sheet ? sheet->transform() : platform::AffineTransform::identity();
      // Swings 0.03 radians, about 1.7 degrees, to either side of the panel's own rotation. With
      // autoreverse and endless repetition it goes on until endEditing removes it by its key.
      wobble->fromValue = base.rotated(-0.03);
      wobble->toValue = base.rotated(0.03);
      wobble->duration = 0.13;
      wobble->autoreverses = true;
      wobble->repeatCount = HUGE_VALF;
      wobble->removedOnCompletion = false;
      platform::LayerAnimations::add(v, wobble, kShake);
    }
    p.deleteButton->setHidden(false);
  }
}

// Does not ask whether editing is on, so it can be called at any time, as when the panel closes or
// the function menu opens.
void OpinionAttachments::endEditing() {
  for (const Picture& p : pictures) {
    if (p.view) platform::LayerAnimations::remove(p.view.get(), kShake);
    if (p.button) platform::LayerAnimations::remove(p.button.get(), kShake);
    if (p.deleteButton) p.deleteButton->setHidden(true);
  }
  isEditing = false;
}

void OpinionAttachments::deletePicture(size_t index) {
  if (index >= pictures.size()) return;
  // Sent before the entry is erased, since index and key describe the list as it was until now.
  post(note::kEditPictureData, Value{{"index", std::to_string(index)}, {"uploadkey", pictures[index].key}});
  // The copy keeps the views reachable after the erase, so that they can be taken off the strip
  // below.
  Picture gone = pictures[index];
  pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(index));
  // The pictures behind the gap, copied with shared pointers to their views. Deleting index 1 of 4
  // leaves the former 2 and 3 here, which slide to places 1 and 2; place 5 would slide up to 4,
  // from the second row to the end of the first.
  std::vector<Picture> moving(pictures.begin() + static_cast<std::ptrdiff_t>(index), pictures.end());
  platform::Animation::animate(kSlideSeconds, [moving, index] {
    for (size_t j = 0; j < moving.size(); ++j) {
      const Rect frame = AttachmentLayout::pictureFrame(index + j);
      moving[j].view->setFrame(frame);
      moving[j].button->setFrame(frame);
    }
  });
  gone.view->removeFromSuperview();
  gone.button->removeFromSuperview();
  // Tags must equal positions again. Otherwise the next tap on a later picture would open or
  // delete its neighbour, or be refused as out of range.
  for (size_t j = 0; j < pictures.size(); ++j) {
    pictures[j].button->setTag(static_cast<int64_t>(j));
    pictures[j].deleteButton->setTag(static_cast<int64_t>(j));
  }
  layout->setPictures(pictures.size());
  // The strip keeps its pictures' frames while they slide; only its own
  // size and what lies below follow.
  relayout();
}

// ---------------------------------------------------------------------------
// Marked-up picture

void OpinionAttachments::checkPostilView() {
  // A tap while the delete button is showing only hides it; the mark-up view opens on the tap
  // after that.
  if (deletePostilBtn && !deletePostilBtn->isHidden()) {
    deletePostilBtn->setHidden(true);
    return;
  }
  if (!postilImage) return;
  // PNG comes first because it loses nothing; JPEG at full quality steps in when no PNG data
  // results.
  std::string bytes = postilImage->pngData();
  if (bytes.empty()) bytes = postilImage->jpegData(1.0);
  post(note::kLoadPostilView, Value{{"data", binaryValue(bytes)}});
}

void OpinionAttachments::deletePostilView() {
  // The key is needed for this message, so it goes out before postilKey is cleared. The index is
  // "0" because there is at most one marked-up picture.
  post(note::kEditPictureData, Value{{"index", "0"}, {"uploadkey", postilKey}});
  if (postilView) postilView->removeFromSuperview();
  postilView.reset();
  deletePostilBtn.reset();
  postilImage.reset();
  postilKey.clear();
  layout->setMarkedUp(false);
  relayout();
}

// ---------------------------------------------------------------------------
// Documents

void OpinionAttachments::showPdfFiles(const std::string& data, const std::string& pdfName,
                                               const std::string& type, const std::string& uploadKey,
                                               const std::string& pdfEditName) {
  // A document back from review under a listed name takes its place.
  for (size_t i = 0; i < documents.size();) {
    // An empty pdfEditName marks a new document and replaces nothing. Every entry with the name is
    // removed, not just the first. After an erase `i` stays put, because the next document has
    // moved into that place.
    if (!pdfEditName.empty() && documents[i].name == pdfEditName) {
      // The index counts in the list as it is at this moment. With the names A, B, A and an edited
      // A, the messages carry 0 and then 1, so a receiver has to apply them one after the other.
      post(note::kEditPictureData, Value{{"index", std::to_string(i)}, {"uploadkey", documents[i].key}});
      documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  pdfData = data;
  isPostil = type;
  // Joins at the end, whatever row the replaced document had. The null views are filled by
  // rebuildDocuments.
  documents.push_back({pdfName, data, uploadKey, nullptr, nullptr, nullptr, nullptr});
  rebuildDocuments();
}

// Builds all rows again: a name of 190 points and a "Delete" of 35, each a label with a button
// over it that takes the tap. As in the strip, the tag holds the index.
void OpinionAttachments::rebuildDocuments() {
  if (pdfsView) pdfsView->removeFromSuperview();
  pdfsView = std::make_shared<platform::View>(Rect());
  std::weak_ptr<OpinionAttachments> weak = shared_from_this();
  const platform::Font font = platform::Font::named("MicrosoftYaHei", 13);
  for (size_t i = 0; i < documents.size(); ++i) {
    Document& d = documents[i];
    d.nameLabel = std::make_shared<platform::Label>(AttachmentLayout::documentNameFrame(i));
    d.nameLabel->setBackgroundColor(Color::clear());
    d.nameLabel->setFont(font);
    d.nameLabel->setText(d.name);
    d.nameLabel->setUserInteractionEnabled(true);
    pdfsView->addSubview(d.nameLabel);
    d.button = std::make_shared<platform::Button>(AttachmentLayout::documentNameFrame(i));
    d.button->setTag(static_cast<int64_t>(i));
    controls_ += d.button->addTarget(
        [weak](platform::Control& c) {
          if (auto s = weak.lock()) s->checkPDFiles(static_cast<size_t>(c.tag()));
        },
        platform::ControlEvent::TouchUpInside);
    pdfsView->addSubview(d.button);
    d.deleteLabel = std::make_shared<platform::Label>(AttachmentLayout::documentDeleteFrame(i));
    d.deleteLabel->setBackgroundColor(Color::clear());
    d.deleteLabel->setFont(font);
    d.deleteLabel->setTextColor(kAccentBlue);
    d.deleteLabel->setText(platform::localizedString("Delete"));
    d.deleteLabel->setAdjustsFontSizeToFitWidth(true);
    pdfsView->addSubview(d.deleteLabel);
    d.deleteButton = std::make_shared<platform::Button>(AttachmentLayout::documentDeleteFrame(i));
    d.deleteButton->setTag(static_cast<int64_t>(i));
    controls_ += d.deleteButton->addTarget(
        [weak](platform::Control& c) {
          if (auto s = weak.lock()) s->deletePdfFiles(static_cast<size_t>(c.tag()));
        },
        platform::ControlEvent::TouchUpInside);
    pdfsView->addSubview(d.deleteButton);
  }
  scrollerView->addSubview(pdfsView);
  layout->setDocuments(documents.size());
  relayout();
}

void OpinionAttachments::checkPDFiles(size_t index) {
  // Guards against a tag that no longer matches a row.
  if (index >= documents.size()) return;
  const Document& d = documents[index];
  // The marked-up picture uses the same message with `data` alone; the name and "typePDF" are what
  // set a document apart.
  post(note::kLoadPostilView, Value{{"data", binaryValue(d.data)}, {"pdfName", d.name}, {"isPostil", "typePDF"}});
}

void OpinionAttachments::deletePdfFiles(size_t index) {
  if (index >= documents.size()) return;
  // Goes out before the erase, while index and key still belong to the document being removed.
  post(note::kEditPictureData, Value{{"index", std::to_string(index)}, {"uploadkey", documents[index].key}});
  Document gone = documents[index];
  documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(index));
  std::vector<Document> moving(documents.begin() + static_cast<std::ptrdiff_t>(index), documents.end());
  // Only the labels slide. The buttons get their final frames at once in the loop below, so a tap
  // during the animation already counts for the new row.
  platform::Animation::animate(kSlideSeconds, [moving, index] {
    for (size_t j = 0; j < moving.size(); ++j) {
      moving[j].nameLabel->setFrame(AttachmentLayout::documentNameFrame(index + j));
      moving[j].deleteLabel->setFrame(AttachmentLayout::documentDeleteFrame(index + j));
    }
  });
  for (const platform::View::Ptr& v : {platform::View::Ptr(gone.nameLabel), platform::View::Ptr(gone.deleteLabel),
                                       platform::View::Ptr(gone.button), platform::View::Ptr(gone.deleteButton)})
    v->removeFromSuperview();
  // Renumbers and moves the buttons together: frame and tag must name the same row, or a tap would
  // act on another document.
  for (size_t j = 0; j < documents.size(); ++j) {
    documents[j].button->setTag(static_cast<int64_t>(j));
    documents[j].button->setFrame(AttachmentLayout::documentNameFrame(j));
    documents[j].deleteButton->setTag(static_cast<int64_t>(j));
    documents[j].deleteButton->setFrame(AttachmentLayout::documentDeleteFrame(j));
  }
  layout->setDocuments(documents.size());
  relayout();
}

// ---------------------------------------------------------------------------
// Signature and handwriting

void OpinionAttachments::showSignatureView(const Value& info) {
  if (!layout) return;
  // The old signature goes before the new data is looked at, so unreadable data leaves no
  // signature showing.
  if (signatureView) signatureView->removeFromSuperview();
  signatureView.reset();
  std::shared_ptr<platform::Image> image;
  const std::string bytes = bytesOf(info, "signatureView");
  if (!bytes.empty()) image = platform::Image::fromData(bytes);
  // Without a picture the space stays until the next signature or its removal.
  if (!image) return;
  signatureView = fullWidthPicture(image, "signature");
  // The view has an empty frame until the block is set from the picture's proportions and relayout
  // has run. The scrolling after that puts the signature at the top of the sheet, not the end of
  // the content.
  layout->setSignature(sizeOf(image));
  relayout();
  if (scrollerView)
    scrollerView->setContentOffset(platform::Point(scrollerView->contentOffset().x, layout->signatureOffset()), true);
}

void OpinionAttachments::deleteSignatureView() {
  if (!layout) return;
  if (signatureView) signatureView->removeFromSuperview();
  signatureView.reset();
  // Frees the space, so everything below moves up by the height of the block.
  layout->clearSignature();
  relayout();
}

void OpinionAttachments::goToPaletteVC() {
  // The palette is created by its registered name, so this code needs just its interface. If no
  // class is registered under that name, nothing opens.
  auto palette = platform::ClassRegistry::shared().create<services::Palette>(services::classname::kDYPaletteViewController);
  if (!palette) return;
  paletteVC = palette;
  palette->setDelegate(std::static_pointer_cast<services::PaletteDelegate>(shared_from_this()));
  palette->setIsShowPaletteView(isShowPaletteView);
  // Hands back what keepPaletteState stored from the last time. Values that were never stored are
  // null and are left out, so the palette keeps its own.
  if (!paletteDic.is_null()) palette->setPaletteDic(paletteDic);
  if (!setDic.is_null()) palette->setSetDic(setDic);
  if (!wordImgArray.is_null()) palette->setWordImgArray(wordImgArray);
  palette->setUploadKey(paletteUploadKey);
  // The palette's results go to this request, not to the home.
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  (void)defaults.setObject(Value("1"), services::kStyleDefaultsKey);
  // Written before the palette is presented, so the setting is in place by the time it can deliver
  // a result.
  defaults.synchronize();
  if (auto panel = panel_.lock()) (void)panel->presentViewController(palette->viewController(), true);
}

// Takes over only the keys that are present; the others keep their earlier values. A visibility
// flag that isn't a boolean is ignored.
void OpinionAttachments::keepPaletteState(const Value& i) {
  if (!i.is_object()) return;
  if (i.contains("isShowPaletteView") && i["isShowPaletteView"].is_boolean())
    isShowPaletteView = i["isShowPaletteView"].get<bool>();
  if (i.contains("paletteDic")) paletteDic = i["paletteDic"];
  if (i.contains("setDic")) setDic = i["setDic"];
  if (i.contains("wordImgArray")) wordImgArray = i["wordImgArray"];
  if (i.contains("uploadkey")) paletteUploadKey = platform::stringOf(i, "uploadkey");
}

void OpinionAttachments::processDataFinished(const std::string&) {
  // The picture and its key come with "processPaletteView".
}

void OpinionAttachments::show(const std::shared_ptr<platform::Image>&) {}

void OpinionAttachments::processPaletteView(const Value& info) {
  if (!layout) return;
  const std::string key = platform::stringOf(info, "uploadkey");
  std::shared_ptr<platform::Image> image;
  const std::string bytes = bytesOf(info, "handImage");
  if (!bytes.empty()) image = platform::Image::fromData(bytes);
  // Whatever arrives, the earlier handwriting goes. Without a readable picture its space is freed
  // as well, unlike with the signature, whose space stays.
  if (handWrittenView) handWrittenView->removeFromSuperview();
  handWrittenView.reset();
  if (image) {
    handWrittenView = fullWidthPicture(image, "writtensign");
    layout->setHandwriting(sizeOf(image));
    relayout();
    scrollToBottom();
  } else {
    layout->clearHandwriting();
    relayout();
  }
  // Sent on both paths, so that the loading view also goes away when no picture could be read.
  post(note::kHideLoadingView);
  // The key is passed on only together with a picture that is now showing. In every other case an
  // empty key is sent, so the receiver isn't left with one for handwriting the panel doesn't show.
  post(note::kSendPalette, image && !key.empty() ? Value{{"uploadkey", key}} : Value{{"uploadkey", ""}});
}

}  // namespace nimbra::workflow::opinions
