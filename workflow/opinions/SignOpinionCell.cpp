/*
 * Shows one earlier opinion as a card in a table and handles the taps on it. setItemData is the
 * way in: it decides whether the record is new, starts the picture loads if so, and lays the card
 * out. Each layout pass strips the card and stacks the blocks the record has from top to bottom,
 * moving a running height along. Pictures arrive later through weak callbacks and cause another
 * pass. Link taps become messages on the process screen's channel, while stopping a voice clip and
 * closing a full-screen picture travel over the application-wide notification centre.
 */
#include "workflow/opinions/SignOpinionCell.h"

#include <algorithm>
#include <cmath>

#include "core/Session.h"
#include "core/text/CommonFunc.h"
#include "platform/base/Crypto.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "widgets/ServerImage.h"
#include "widgets/ZoomingScrollView.h"
#include "workflow/WorkflowServer.h"
#include "workflow/parts/ProcessChannel.h"
#include "workflow/parts/WorkflowNotifications.h"

namespace nimbra::workflow::opinions {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;
namespace note = workflow::notification;

namespace {

// The values index the block names in addLinks and choose the method a tap calls, so their order
// and that array must stay in step.
enum LinkKind { kDocuments = 0, kWorkflows = 1, kAttachments = 2 };

// Posted on the application-wide centre, where every cell listens from its construction on, the
// sender included.
constexpr const char* kStopPlayer = "stopPlayer";

platform::Font textFont() { return platform::Font::named("MicrosoftYaHei", 13); }

// Drops one trailing slash, because the callers append a record's url directly behind the result.
std::string serverBase() {
  std::string base = Session::current().getBaseServerURL();
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string sessionKey() { return Session::current().login().resultServerSessionKey(); }

// The pixels a picture view of `points` shows.
platform::Size pixels(const platform::Size& points) {
  // Rounded up so that a fraction of a pixel is not lost: 200 by 75 points at scale 2 asks for 400
  // by 150 pixels.
  const double scale = Screen::scale();
  return platform::Size(std::ceil(points.width * scale), std::ceil(points.height * scale));
}

// A one-line label placed at `place`, which is lower than its font's line
// (15 points for 13-point text, 13 for 12.5): the frame grows to the line
// about the same middle, so the text stands where the place puts it and no
// part of its glyphs is cut off at the frame's edge.
void placeLine(platform::Label& line, const Rect& place) {
  // For a place at y 10 with height 15 and a line height of 17.2, the frame becomes 18 high and
  // starts at 17.5 - 9 = 8.5, so the middle stays at 17.5.
  const double height = std::max(place.height(), std::ceil(line.font().lineHeight()));
  line.setFrame(Rect(place.x(), place.midY() - height / 2, place.width(), height));
}

std::shared_ptr<platform::Label> label(const Rect& frame, double size) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setTextColor(Color::darkGray());
  l->setFont(platform::Font::named("MicrosoftYaHei", size));
  return l;
}

}  // namespace

// Creates the views once; layoutSubviews later places them and puts back those the record needs.
// No shared_ptr owns the cell yet, so shared_from_this() cannot be used here, and the two handlers
// registered at the end capture the plain pointer. Their subscriptions are members of the cell.
SignOpinionCell::SignOpinionCell() : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  const double W = Screen::width();
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  contentView()->setBackgroundColor(Color::rgba(244 / 255.0, 244 / 255.0, 244 / 255.0, 1));
  backView = std::make_shared<platform::View>();
  backView->setUserInteractionEnabled(true);
  backView->setBackgroundColor(Color::white());
  backView->layer().cornerRadius = 8;
  contentView()->addSubview(backView);
  manView = std::make_shared<platform::ImageView>();
  contentView()->addSubview(manView);
  titleLabel = label(Rect(), 13);
  nameLab = label(Rect(), 13);
  timeLabel = label(Rect(), 12.5);
  contentView()->addSubview(titleLabel);
  contentView()->addSubview(nameLab);
  contentView()->addSubview(timeLabel);
  detailLable = std::make_shared<platform::Label>();
  detailLable->setBackgroundColor(Color::clear());
  detailLable->setFont(platform::Font::systemFont(13));
  detailLable->setNumberOfLines(0);
  backView->addSubview(detailLable);
  // These four get no parent here; layoutSubviews adds the ones whose record field is filled.
  for (auto* view : {&handView, &signatureView, &remarkSignatureView, &customSignatureView}) {
    *view = std::make_shared<platform::ImageView>();
    (*view)->setUserInteractionEnabled(true);
  }
  moreView = std::make_shared<platform::View>();
  moreView->setBackgroundColor(Color::white());
  palyBtn = std::make_shared<platform::Button>();
  view1 = std::make_shared<platform::View>();
  view2 = std::make_shared<platform::View>();
  auto line = std::make_shared<platform::ImageView>(Rect(0, 0, W - 14, 1));
  line->setBackgroundColor(Color::rgba(0.7644, 0.7644, 0.7644, 1));
  moreView->addSubview(line);
  hintView = std::make_shared<platform::ImageView>(Rect(280, 45, 14, 14));
  hintView->setImage(platform::Image::named("12.png"));
  backView->addSubview(hintView);
  // Three rows at y 7, 27 and 47. Their order fixes the meaning of moreArr: layoutSubviews writes
  // the node, the operator and the receivers to indexes 0, 1 and 2.
  int i = 0;
  for (const char* key : {"Node:", "Controller:", "Receiver:"}) {
    const double y = 7 + 20.0 * i++;
    const std::string title = platform::localizedString(key);
    const double w = std::ceil(platform::measureText(title, textFont()).width);
    auto titleView = label(Rect(2, y, w, 15), 13);
    titleView->setTextColor(Color::black());
    titleView->setText(title);
    moreView->addSubview(titleView);
    // The value starts 15 points after the measured title and stops 10 short of the screen width:
    // with a 40 point title on a 375 point screen it runs from 55 for 310 points.
    auto value = label(Rect(w + 15, y, W - (w + 15) - 10, 15), 13);
    value->setTextColor(Color::black());
    moreView->addSubview(value);
    moreArr.push_back(value);
  }
  moreView->setHidden(true);
  backView->addSubview(moreView);
  controls_ += palyBtn->addTarget(
      [this](platform::Control&) {
        // Holds the cell until playSpeech returns, whatever the tap sets off.
        auto keep = shared_from_this();
        playSpeech();
      },
      platform::ControlEvent::TouchUpInside);
  observers_ += platform::NotificationCenter::defaultCenter().observe(
      kStopPlayer, [this](const platform::Notification&) { stopPlayer(); });
}

// The timer's closure holds the cell only weakly, so a repeating timer could outlive the cell and
// tick for nothing; this ends it.
SignOpinionCell::~SignOpinionCell() {
  if (timer) timer->invalidate();
}

// ---------------------------------------------------------------------------
// The voice clip

void SignOpinionCell::playSpeech() {
  // The flag flips first and then tells which way to go. When a clip was playing, the broadcast
  // also reaches this cell, and its stopPlayer puts the button, bar and flag back.
  isPlay = !isPlay;
  if (!isPlay) {
    // A clip was playing: every cell's stops, this one's too.
    platform::NotificationCenter::defaultCenter().post(kStopPlayer);
    return;
  }
  palyBtn->setBackgroundImage(platform::Image::named("play2.png"));
  // The clip travels inside the record as Base64 text, so playing needs no download.
  const platform::Bytes bytes = VQBase64::dataWithBase64EncodedString(std::string_view(itemData_.speechAttachment));
  auto made = platform::AudioPlayer::create(std::string(bytes.begin(), bytes.end()));
  if (!made.ok() || !made.value() || made.value()->duration() <= 0) {
    // Nothing to play: the button is back at once and no timer starts
    // (an interval of 0.1 / 0 seconds would never end).
    stopPlayer();
    return;
  }
  player = made.value();
  duration = player->duration();
  pValue = 0;
  // Replaces a timer left from an earlier start, so that only one advances pValue.
  if (timer) timer->invalidate();
  std::weak_ptr<platform::View> weak = shared_from_this();
  // progressRun adds the same 0.1 / duration that is the interval here, so pValue counts seconds.
  // A 5 second clip ticks every 0.02 seconds and needs 250 ticks to reach 5. Changing one of the
  // two alone would put the bar out of step with the sound.
  timer = platform::Timer::scheduled(0.1 / duration, true, [weak](platform::Timer&) {
    if (auto cell = std::static_pointer_cast<SignOpinionCell>(weak.lock())) cell->progressRun();
  });
  (void)player->play();
}

// Moves the bar by one tick, and at the end of the clip returns the row to rest so that the next
// tap starts again from the beginning.
void SignOpinionCell::progressRun() {
  pValue += 0.1 / duration;
  if (pValue < duration) {
    // 245 is the width layoutSubviews gives the track. Halfway through a clip the bar is 122.5
    // points, cut to 122.
    view2->setFrame(Rect(1, 0.5, static_cast<double>(static_cast<int>(pValue / duration * 245)), 4));
    return;
  }
  if (timer) timer->invalidate();
  timer.reset();
  palyBtn->setBackgroundImage(platform::Image::named("pause2.png"));
  view2->setFrame(Rect(1, 0.5, 0, 4));
  isPlay = false;
}

// Runs on every cell that hears the broadcast, also on one that never played, hence the tests for
// the timer and the player. Calling it twice does no more than calling it once.
void SignOpinionCell::stopPlayer() {
  if (timer) timer->invalidate();
  timer.reset();
  if (player) player->stop();
  view2->setFrame(Rect(1, 0.5, 0, 4));
  palyBtn->setBackgroundImage(platform::Image::named("pause2.png"));
  isPlay = false;
}

// These seven fields decide whether two records count as the same opinion. The rest, such as the
// links, the department and the voice clip, are taken over only when one of the seven differs. A
// new field that must refresh the card by itself has to be added here.
bool SignOpinionCell::sameRecord(const SignOpinionRecord& o) const {
  const auto& r = itemData_;
  return r.name == o.name && r.date == o.date && r.detail == o.detail && r.eletriSignature == o.eletriSignature &&
         r.remarkSignature == o.remarkSignature && r.customSignature == o.customSignature &&
         r.handWrittenSign == o.handWrittenSign;
}

void SignOpinionCell::setItemData(const SignOpinionRecord& record) {
  // The flag covers the very first record: if its seven fields were all empty, it would equal the
  // blank record the cell starts with, and its avatar would never be requested.
  if (!sameRecord(record) || !shownOnce_) {
    // Another person's opinion: nothing of the last one may show on it.
    shownOnce_ = true;
    // Old loads end before the images are cleared, so a late answer cannot fill a view again. The
    // record is stored before loadPictures, which reads from it.
    pictureLoads_.cancelAll();
    for (auto* view : {&handView, &signatureView, &remarkSignatureView, &customSignatureView}) (*view)->setImage(nullptr);
    itemData_ = record;
    loadPictures();
  } else {
    // Opening or closing the same card changes only this flag, so pictures already loaded stay and
    // nothing is fetched again.
    itemData_.isExpand = record.isExpand;
  }
  setNeedsLayout();
  // Called directly, so that textHeight, blockTops and linkButtons match the record as soon as
  // setItemData returns.
  layoutSubviews();
}

void SignOpinionCell::loadPictures() {
  // Starts the loads for the stored record. Signatures and handwriting come back through
  // showPicture; the avatar goes straight into its view.
  std::weak_ptr<platform::View> weakCell = shared_from_this();
  // Makes one callback per picture view. Cell and view are both held weakly, so an answer for a
  // cell that is gone does nothing.
  auto shown = [weakCell](const std::shared_ptr<platform::ImageView>& view) {
    std::weak_ptr<platform::ImageView> weakView = view;
    return [weakCell, weakView](const platform::Image::Ptr& image) {
      auto cell = std::static_pointer_cast<SignOpinionCell>(weakCell.lock());
      if (auto picture = weakView.lock(); cell && picture) cell->showPicture(picture, image);
    };
  };
  // The signatures on the server; one that cannot be had leaves its block
  // empty.
  auto& pictures = ServerImageManager::shared();
  const std::pair<const std::string*, std::shared_ptr<platform::ImageView>> signatures[] = {
      {&itemData_.eletriSignature, signatureView},
      {&itemData_.remarkSignature, remarkSignatureView},
      {&itemData_.customSignature, customSignatureView}};
  for (const auto& [path, view] : signatures) {
    // An empty path means the record has no such signature; layoutSubviews skips the same ones.
    if (path->empty()) continue;
    const ServerUrl url = WorkflowServer::opinionPictureUrl(*path);
    // All three are requested at 200 by 75 points. The custom signature is shown at 150 by 56.25,
    // which has the same 8 to 3 proportions.
    pictureLoads_ += pictures.load(url, url.cacheKey(), pixels(platform::Size(200, 75)), shown(view));
  }
  // The author's avatar through the server's picture page, with its
  // waiting indicator; the default one when it cannot be had.
  manView->setImage(platform::Image::named(kDefaultAvatarImage));
  if (!itemData_.imageUrl.empty())
    pictureLoads_ += loadImageWithURL(
        manView, Session::current().textOf(WorkflowServer::avatarUrl(itemData_.imageUrl)), nullptr, true);
  else
    cancelCurrentImageLoad(manView);
  // The handwriting came with the record, as Base64.
  if (auto data = itemData_.handwritingData()) {
    const platform::Bytes bytes = VQBase64::dataWithBase64EncodedString(std::string_view(*data));
    std::string picture(bytes.begin(), bytes.end());
    // Handwriting has no address to be cached under, so its key comes from a hash of its bytes:
    // equal pictures share one key. It must be computed before the next statement moves the bytes
    // away.
    const std::string key = "opinion-handwriting:" + platform::md5Hex(picture);
    pictureLoads_ += pictures.decode(std::move(picture), key, pixels(platform::Size(200, 80)), shown(handView));
  }
}

void SignOpinionCell::showPicture(const std::shared_ptr<platform::ImageView>& view,
                                  const std::shared_ptr<platform::Image>& image) {
  // A picture that cannot be had changes nothing.
  if (!image) return;
  view->setImage(image);
  // The new pass matters for the signatures: layoutSubviews gives them a button only once their
  // image is there. The heights do not depend on the picture, so nothing on the card shifts.
  setNeedsLayout();
  layoutSubviews();
}

// Adds one block of links, 20 points a row, and moves `top` past it for the caller. Three entries
// at top 100 stand at 100, 120 and 140 and leave top at 160. Without entries nothing is added and
// top stays.
void SignOpinionCell::addLinks(const Value& list, const char* icon, double& top, double clampedX, int kind) {
  if (!list.is_array() || list.empty()) return;
  const double W = Screen::width();
  for (size_t i = 0; i < list.size(); ++i) {
    const double y = top + 20.0 * static_cast<double>(i);
    auto image = std::make_shared<platform::ImageView>(Rect(5, y, 20, 20));
    image->setImage(platform::Image::named(icon));
    backView->addSubview(image);
    const std::string name = platform::stringOf(list[i], "name");
    auto text = std::make_shared<platform::Label>(Rect(30, y, W - 60, 20));
    text->setBackgroundColor(Color::clear());
    text->setUserInteractionEnabled(true);
    text->setFont(textFont());
    text->setText(name);
    backView->addSubview(text);
    const double wL = platform::measureText(name, textFont()).width;
    // The tap area is as wide as the text, up to the screen width less 60. On a 375 point screen a
    // 200 point name gets a button 200 wide at x 30, and a 400 point name one 315 wide at
    // clampedX.
    const Rect frame = wL > W - 60 ? Rect(clampedX, y, W - 60, 20) : Rect(30, y, wL, 20);
    auto button = std::make_shared<platform::Button>(frame);
    button->setTag(static_cast<int64_t>(i));
    std::weak_ptr<platform::View> weak = shared_from_this();
    // Kept apart from controls_, because these handlers are thrown away with their buttons at each
    // layout, while the play button's handler lasts as long as the cell.
    rowControls_ += button->addTarget(
        [weak, kind, i](platform::Control&) {
          auto cell = std::static_pointer_cast<SignOpinionCell>(weak.lock());
          if (!cell) return;
          if (kind == kDocuments) cell->checkDocuments(i);
          else if (kind == kWorkflows) cell->checkProcess(i);
          else cell->checkAffixs(i);
        },
        platform::ControlEvent::TouchUpInside);
    // Added after the label so that it lies above it and receives the touch.
    backView->addSubview(button);
    linkButtons.push_back(button);
  }
  const char* names[] = {"documents", "workflows", "attachments"};
  blockTops.emplace_back(names[kind], top);
  top += 20.0 * static_cast<double>(list.size());
}

// Rebuilds the card from the record. It may run any number of times for one record, so it first
// removes what the last pass added. The blocks follow in a fixed order, each placed at `top` and
// then adding its own height.
void SignOpinionCell::layoutSubviews() {
  platform::TableViewCell::layoutSubviews();
  if (!backView) return;
  const double W = Screen::width();
  const SignOpinionRecord& r = itemData_;
  // Loops over a copy, since removing a view changes the list being read. The opinion text and the
  // arrow stay because only the constructor adds them.
  for (const auto& sub : std::vector<platform::View::Ptr>(backView->subviews()))
    if (sub != detailLable && sub != hintView) sub->removeFromSuperview();
  rowControls_.cancelAll();
  linkButtons.clear();
  blockTops.clear();

  manView->setFrame(Rect(10, 10, 30, 30));
  manView->layer().cornerRadius = 15;
  manView->setClipsToBounds(true);

  // The slash belongs to the department's label, and the name starts where that label ends: with a
  // department 60 points wide, at 45 + 60 = 105.
  const std::string department = r.department + "/";
  const double wT = platform::measureText(department, titleLabel->font()).width;
  titleLabel->setText(department);
  placeLine(*titleLabel, Rect(45, 10, wT, 15));
  const double wN = platform::measureText(r.name, nameLab->font()).width;
  nameLab->setText(r.name);
  placeLine(*nameLab, Rect(45 + wT, 10, wN, 15));
  timeLabel->setText(r.date);
  placeLine(*timeLabel, Rect(45, 27, W - 55, 13));

  // Measured at W - 35, the same width the label gets below; with different widths the text could
  // wrap into more lines than its height allows.
  textHeight = opinionTextHeight(r.detail, W - 35);
  detailLable->setText(r.detail);
  detailLable->setFrame(Rect(5, 40, W - 35, textHeight));

  double top = 40 + textHeight;
  addLinks(r.signDocHtmls, "a.png", top, 30, kDocuments);
  addLinks(r.signWorkFlowHtmls, "b.png", top, 25, kWorkflows);
  addLinks(r.annexDocHtmls, "c.png", top, 30, kAttachments);
  // Lays a button exactly over a picture. The picture must already have its frame and be on the
  // card, because the button copies the frame and has to lie above it. The style key travels
  // through checkPicture to the zoom view and comes back when that is closed.
  auto pictureButton = [this](const std::shared_ptr<platform::ImageView>& view, const char* style) {
    auto button = std::make_shared<platform::Button>(view->frame());
    std::weak_ptr<platform::View> weak = shared_from_this();
    std::weak_ptr<platform::ImageView> picture = view;
    const std::string key = style;
    rowControls_ += button->addTarget(
        [weak, picture, key](platform::Control&) {
          auto cell = std::static_pointer_cast<SignOpinionCell>(weak.lock());
          if (auto p = picture.lock(); cell && p) cell->checkPicture(p, key);
        },
        platform::ControlEvent::TouchUpInside);
    backView->addSubview(button);
  };
  if (r.handwritingData()) {
    handView->setFrame(Rect(30, top, 200, 80));
    backView->addSubview(handView);
    // This button is there even before the picture is decoded; checkPicture ignores taps until the
    // view has an image.
    pictureButton(handView, "writtensign");
    blockTops.emplace_back("handwriting", top);
    top += 80;
  }
  if (!r.speechAttachment.empty()) {
    palyBtn->setFrame(Rect(5, top, 28, 28));
    palyBtn->setBackgroundImage(platform::Image::named("pause2.png"));
    backView->addSubview(palyBtn);
    view1->setFrame(Rect(33, top + 12, 245, 5));
    view1->layer().cornerRadius = 3;
    view1->setBackgroundColor(Color::rgba(0.7733, 0.7733, 0.7733, 1));
    // Done on the first pass only. Later passes leave the bar's frame alone, so a layout during
    // playback does not throw it back to zero.
    if (view2->superview() != view1) {
      view2->setFrame(Rect(1, 0.5, 0, 4));
      view2->layer().cornerRadius = 3;
      view2->setBackgroundColor(Color::rgb255(1, 122, 253));
      view1->addSubview(view2);
    }
    backView->addSubview(view1);
    blockTops.emplace_back("voice", top);
    top += 30;
  }
  // One row of the table below. It refers to the record and to the cell's members, so it must not
  // outlive this pass. `height` is how far the next block moves down, a little more than the
  // frame: 77 for a picture of 75.
  struct Signature {
    const std::string& path;
    std::shared_ptr<platform::ImageView>& view;
    Rect frame;
    double height;
    const char* name;
    const char* style;
  };
  // The last strings must match those compared in showhandWrittenViewIn letter for letter,
  // "reamrkSignature" included. The y of each frame is a placeholder that the loop replaces with
  // `top`.
  const Signature signatures[] = {
      {r.eletriSignature, signatureView, Rect(30, 0, 200, 75), 77, "electronic", "signature"},
      {r.remarkSignature, remarkSignatureView, Rect(30, 0, 200, 75), 77, "remark", "reamrkSignature"},
      {r.customSignature, customSignatureView, Rect(80, 0, 150, 56.25), 60, "custom", "customSignature"},
  };
  for (const Signature& s : signatures) {
    if (s.path.empty()) continue;
    s.view->setFrame(Rect(s.frame.origin.x, top, s.frame.width(), s.frame.height()));
    backView->addSubview(s.view);
    // Only a picture that arrived can be opened.
    if (s.view->image()) pictureButton(s.view, s.style);
    blockTops.emplace_back(s.name, top);
    top += s.height;
  }
  moreArr[0]->setText(r.node);
  moreArr[1]->setText(r.operatorName);
  moreArr[2]->setText(r.receivedPerson);
  // B is the height of all blocks under the text, and F comes out equal to `top`. With text 36
  // high and two links, top is 116, B is 40 and F is 116, so the closed card is 118 high and the
  // arrow sits at y 51.
  const double B = top - 40 - textHeight;
  const double F = 40 + textHeight + B;
  backView->setFrame(Rect(5, 2, W - 10, F + 2));
  hintView->setFrame(Rect(290, F / 2 - 7, 14, 14));
  if (r.isExpand) {
    hintView->setImage(platform::Image::named("11.png"));
    // Starts 5 points below F. In the example with F at 116 it runs from 121 to 181, inside the
    // expanded card's height of 188.
    moreView->setFrame(Rect(2, textHeight + 45 + B, W - 14, 60));
    moreView->setHidden(false);
    backView->addSubview(moreView);
    backView->setFrame(Rect(5, 2, W - 10, F + 72));
  } else {
    hintView->setImage(platform::Image::named("12.png"));
    moreView->setHidden(true);
  }
}

// ---------------------------------------------------------------------------
// Full-screen pictures

void SignOpinionCell::checkPicture(const std::shared_ptr<platform::ImageView>& view, const std::string& style) {
  // The application delegate's window is preferred, the key window is the fallback. Without a
  // window or an image the tap does nothing.
  platform::Window::Ptr window;
  if (auto delegate = platform::Application::shared().delegate()) window = delegate->window();
  if (!window) window = platform::Window::keyWindow();
  if (!window || !view->image()) return;
  if (!zoomView) {
    std::weak_ptr<platform::View> weak = shared_from_this();
    // Listens only while a picture is open. The closing notice goes to the whole application, so a
    // cell that listened all the time would also react to pictures opened from other cells.
    zoomClosed_ = platform::NotificationCenter::defaultCenter().observe(
        "showhandWrittenViewIn", [weak](const platform::Notification& n) {
          if (auto cell = std::static_pointer_cast<SignOpinionCell>(weak.lock()))
            cell->showhandWrittenViewIn(platform::stringOf(n.userInfo, "style"));
        });
    auto zoom = ZoomingScrollView::initWithFrame(window->frame());
    // Starts half transparent; the animation below takes it to full in 0.3 seconds.
    zoom->setAlpha(0.5);
    zoom->displayImage(view->image(), style);
    zoomView = zoom;
  }
  // The closure gets its own pointer, so the fade does not depend on the zoomView member, which
  // closing the picture empties.
  auto zoom = zoomView;
  // On the window first: a fade of a view nothing shows would end at once.
  window->addSubview(zoomView);
  platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseInOut, [zoom] { zoom->setAlpha(1); }, nullptr,
                               {zoom});
}

void SignOpinionCell::showhandWrittenViewIn(const std::string& style) {
  // Emptying the member makes the next checkPicture build a new view with the picture then tapped.
  if (zoomView) zoomView->removeFromSuperview();
  zoomView.reset();
  std::shared_ptr<platform::ImageView> picture;
  // Finds the small picture the closed one came from. An unknown style matches none, and the view
  // then closes without the shrinking effect.
  if (style == "writtensign") picture = handView;
  else if (style == "signature") picture = signatureView;
  else if (style == "reamrkSignature") picture = remarkSignatureView;
  else if (style == "customSignature") picture = customSignatureView;
  if (picture) {
    // The small picture grows back from double size.
    picture->setTransform(platform::AffineTransform::scale(2, 2));
    platform::Animation::animate(
        0.5, 0, platform::AnimationCurve::EaseInOut,
        [picture] { picture->setTransform(platform::AffineTransform::identity()); }, nullptr, {picture});
  }
  // Ends the listening that checkPicture started; the next opening subscribes again.
  zoomClosed_ = platform::Subscription();
}

void SignOpinionCell::post(const char* name, Value info) {
  if (auto c = channel.lock()) c->post(name, std::move(info));
}

// The index was fixed when the button was made, so it is tested against the list now held. An
// entry without a url is still posted, with its name alone.
void SignOpinionCell::checkDocuments(size_t index) {
  const Value& list = itemData_.signDocHtmls;
  if (!list.is_array() || index >= list.size()) return;
  Value info = Value::object();
  const std::string url = platform::stringOf(list[index], "url");
  // The document page's path ends with the session parameter's name.
  if (!url.empty()) info["webURL"] = serverBase() + url + "=" + sessionKey();
  info["name"] = platform::stringOf(list[index], "name");
  post(note::kLoadDocuments, info);
}

void SignOpinionCell::checkProcess(size_t index) {
  const Value& list = itemData_.signWorkFlowHtmls;
  if (!list.is_array() || index >= list.size()) return;
  // Swaps the page within the link and keeps the rest: "/a/view.jsp?id=7" becomes
  // "/a/client.jsp?id=7". Unlike the document link, no session key is added.
  const std::string url = platform::replaceAll(platform::stringOf(list[index], "url"), "view.jsp", "client.jsp");
  Value info = Value::object();
  if (!url.empty()) info["webURL"] = serverBase() + url;
  post(note::kShowNextProcess, info);
}

void SignOpinionCell::checkAffixs(size_t index) {
  const Value& list = itemData_.annexDocHtmls;
  if (!list.is_array() || index >= list.size()) return;
  const std::string url = platform::stringOf(list[index], "url");
  // Nothing is posted without a url, where the other two link methods still send their message.
  if (url.empty()) return;
  // The address is escaped after joining, as a whole and in UTF-8, so that file names outside
  // ASCII survive.
  const std::string address = platform::url::escapeUrl(serverBase() + url, platform::TextEncoding::Utf8, true);
  post(note::kDownloadAnnex, Value{{"url", address}});
}

}  // namespace nimbra::workflow::opinions
