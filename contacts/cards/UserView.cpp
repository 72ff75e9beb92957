/*
 * Lays out a person card as four bordered boxes in a scroll view and turns its buttons into links
 * or a contact export. showView() is the way in: it builds at once when person_ already holds a
 * person, otherwise it covers the card with the loading view and fetches, and fetched() then
 * builds, stays quiet or shows an alert. build() can run again for another person, so the scroll
 * view, boxes and buttons are made once and kept, while labels, lines and the photo view are made
 * anew. The callbacks hold the card weakly and do nothing once it is gone.
 */
#include "contacts/cards/UserView.h"

#include "contacts/cards/ContactExport.h"
#include "core/Session.h"
#include "home/services/Home.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"
#include "widgets/ServerImage.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Rect;
using platform::Value;
using platform::View;

namespace {

// The look the four boxes share.
void styleBox(const View::Ptr& box) {
  box->setBackgroundColor(Color::white(1, 0.65));
  box->layer().cornerRadius = 6;
  box->layer().borderWidth = 2;
  box->layer().borderColor = Color::white(0.2, 0.15);
  // Clipping keeps the full-width row lines and the buttons that overhang the edge by a point
  // inside the rounded corners.
  box->setClipsToBounds(true);
}

// The origin is provisional: build() gives the button its place on every run.
std::shared_ptr<platform::Button> makeButton(const char* picture) {
  auto button = std::make_shared<platform::Button>(Rect(0, 0, 41, 41));
  button->setBackgroundColor(Color::clear());
  button->setImage(platform::Image::named(picture));
  return button;
}

}  // namespace

// No view is touched here, so a card already on screen keeps its old text until showView() runs
// again.
void UserView::setUserData(const Value& person) {
  if (person.is_null()) person_.clearPerson();
  else person_.setPerson(personOf(person));
}

// The loading view has to exist before either branch: build() inserts the scroll view beneath it,
// and fetch() shows it.
void UserView::showView() {
  const Rect bounds = view()->bounds();
  buildLoadingView(bounds.width(), bounds.height());
  // Made once, however often showView() is called; a second recognizer would post the go-back
  // notification twice for one swipe.
  if (!pan) {
    pan = platform::PanGestureRecognizer::make();
    std::weak_ptr<UserView> weak = std::static_pointer_cast<UserView>(shared_from_this());
    panAction_ = pan->addTarget([weak](platform::GestureRecognizer& r) {
      if (auto card = weak.lock()) card->handlePan(static_cast<platform::PanGestureRecognizer&>(r));
    });
    // The aliasing constructor yields a pointer to the card's delegate base that shares ownership
    // with the card itself.
    pan->setDelegate(std::shared_ptr<platform::GestureRecognizerDelegate>(shared_from_this(), this));
    platform::addGestureRecognizer(view(), pan);
  }
  if (person_.person()) {
    // The host gave the person (a fetch still out ended unheard then).
    loadingView->setHidden(true);
    build();
  } else {
    fetch();
  }
}

// A repeated call resizes just the outer view; the flexible margins set on the inner box keep it
// centred. At a width of 320 the box starts at (320 - 250) / 2 = 35.
void UserView::buildLoadingView(double w, double h) {
  if (loadingView) {
    loadingView->setFrame(Rect(0, 0, w, h));
    return;
  }
  loadingView = std::make_shared<View>(Rect(0, 0, w, h));
  loadingView->setBackgroundColor(Color::black().withAlpha(0.15));
  loadingView->setHidden(true);
  auto box = std::make_shared<platform::ImageView>(Rect((w - 250) / 2, (h - 65) / 2, 250, 65));
  box->setImage(platform::Image::named("loading_bg.png"));
  box->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin | platform::Autoresizing::FlexibleRightMargin |
                           platform::Autoresizing::FlexibleTopMargin |
                           platform::Autoresizing::FlexibleBottomMargin);
  auto label = std::make_shared<platform::Label>(Rect(30, 0, 220, 60));
  label->setFont(platform::Font::named("Helvetica-Bold", 14));
  label->setTextColor(Color::black());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  label->setText(platform::localizedString("Loading"));
  box->addSubview(label);
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  spinner->setFrame(Rect(26, 18, 24, 24));
  spinner->startAnimating();
  box->addSubview(spinner);
  loadingView->addSubview(box);
  view()->addSubview(loadingView);
}

// The width is cut into fifths after a 10 point gap is taken off: three for the name box, two for
// the photo. For a view 320 wide, cw is 300 and u is 58, so view11 covers 0 to 174 and view12
// covers 184 to 300.
void UserView::build() {
  const Rect bounds = view()->bounds();
  const double cw = bounds.width() - 20;
  const double s = platform::Screen::height();
  const double u = (cw - 10) / 5;
  // Read on every build, and before the rows, because addRow() takes the title size from metrics.
  metrics = metricsFor(Session::current().identity().clientLanguage());
  // The row tables below refer to strings of this local copy, so it has to live until the rows are
  // added. Without a person the rows come out empty.
  const Person person = person_.person().value_or(Person{});

  if (!scrollView) {
    scrollView = std::make_shared<platform::ScrollView>(Rect(10, 10, cw, s - 120));
    scrollView->setBackgroundColor(Color::clear());
    scrollView->pagingEnabled = false;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->indicatorStyle = platform::ScrollIndicatorStyle::White;
    scrollView->scrollEnabled = true;
    scrollView->setClipsToBounds(true);
    scrollView->canCancelContentTouches = false;
    // Placed under the loading view, so a card built while that is still showing stays covered.
    view()->insertSubviewBelow(scrollView, loadingView);
  }
  scrollView->setFrame(Rect(10, 10, cw, s - 120));
  // The content is 100 points taller than the frame, so the lowest box can be scrolled into view.
  // On a screen 480 high the frame is 360 and the content 460, while view31 ends at 440.
  scrollView->setContentSize(platform::Size(cw, s - 20));

  auto box = [&](View::Ptr& b, Rect frame) {
    if (!b) {
      b = std::make_shared<View>(frame);
      styleBox(b);
      scrollView->addSubview(b);
    }
    b->setFrame(frame);
    // On a rebuild this drops the old labels, lines and photo, and takes the buttons out too. The
    // buttons survive because the card's members own them, and they are added back further down.
    b->removeAllSubviews();
  };
  box(view11, Rect(0, 0, 3 * u, 160));
  box(view12, Rect(cw - 2 * u, 0, 2 * u, 160));
  box(view21, Rect(0, 180, cw, 120));
  box(view31, Rect(0, 320, cw, 120));
  // The entries still point at labels just taken off the card; addRow() fills the map again.
  valueLabels.clear();

  // The five buttons are made together, so testing one is enough. Wiring them again on a rebuild
  // would lose the old buttons and pile up subscriptions.
  if (!doImpButton) {
    auto self = std::static_pointer_cast<UserView>(shared_from_this());
    std::weak_ptr<UserView> weak = self;
    auto wire = [&](std::shared_ptr<platform::Button>& b, const char* picture, void (UserView::*action)()) {
      b = makeButton(picture);
      // The card owns both the button and this subscription, so a strong capture could keep the
      // card alive through itself.
      buttonActions_ += b->addTarget(
          [weak, action](platform::Control&) {
            if (auto card = weak.lock()) ((*card).*action)();
          },
          platform::ControlEvent::TouchUpInside);
    };
    wire(doImpButton, "icon_import.png", &UserView::importButtonPressed);
    wire(doTelButton, "icon_dial.png", &UserView::telButtonPressed);
    wire(doSmsButton, "icon_sms.png", &UserView::smsButtonPressed);
    wire(doMobileButton, "icon_dial.png", &UserView::mobileButtonPressed);
    wire(doEmailButton, "icon_email.png", &UserView::mailButtonPressed);
  }

  const double tw = metrics.titleWidth, vc = metrics.valueColumn, ts = metrics.textSize;
  // The name box.
  // Each row: its title, the server's key of its value, and the value.
  struct Row {
    const char* title;
    const char* key;
    const std::string& value;
  };
  const Row nameRows[] = {{"Lastname", "lastname", person.shownName()},
                          {"Duty", "jobtitle", person.duty},
                          {"Subsection", "subcom", person.subCompany},
                          {"Department", "dept", person.department}};
  // The value label runs from the value column to the box's right edge: with 3 * u = 174 and a
  // column at 90 it is 84 wide.
  for (int i = 0; i < 4; ++i) {
    const Row& r = nameRows[i];
    addRow(view11, i, r.title, r.key, r.value, 10, tw, vc, 3 * u - vc, ts);
  }
  // Added after the rows so that it lies over the end of the first value, where it can be seen and
  // tapped. It sticks out one point at the top and right, which the box clips.
  doImpButton->setFrame(Rect(3 * u - 40, -1, 41, 41));
  view11->addSubview(doImpButton);

  // The organisation box.
  const Row orgRows[] = {{"Direct supervisor", "manager", person.supervisor},
                         {"Work mode", "status", person.workMode},
                         {"Office space", "location", person.office}};
  // The full-width boxes have room for longer titles, so title width and value column both grow by
  // 20. The value still ends at the edge: (vc + 20) + (cw - vc - 20) = cw.
  for (int i = 0; i < 3; ++i) {
    const Row& r = orgRows[i];
    addRow(view21, i, r.title, r.key, r.value, 10, tw + 20, vc + 20, cw - vc - 20, ts);
  }

  // The contact box.
  addRow(view31, 0, "Office phone", "telephone", person.officePhone, 10, tw + 20, vc + 20, cw - vc - 20, ts);
  // The value stops at cw - 80, where the SMS button begins, since this row carries two buttons.
  addRow(view31, 1, "Mobile Phone", "mobile", person.mobile, 10, tw + 20, vc + 20, cw - vc - 100, ts);
  // One button here, so the value may run to cw - 40. The type is a point smaller than in the
  // other rows.
  addRow(view31, 2, "Email", "email", person.email, 10, tw + 20, vc + 20, cw - vc - 60, ts - 1);
  // The button tops -1, 39 and 79 keep the 40 point step of addRow(), so a change to the row
  // height must be made in both places.
  doTelButton->setFrame(Rect(cw - 40, -1, 41, 41));
  doSmsButton->setFrame(Rect(cw - 80, 39, 41, 41));
  doMobileButton->setFrame(Rect(cw - 40, 39, 41, 41));
  doEmailButton->setFrame(Rect(cw - 40, 79, 41, 41));
  for (const auto& b : {doTelButton, doSmsButton, doMobileButton, doEmailButton}) view31->addSubview(b);

  // The photo.
  photoView = std::make_shared<platform::ImageView>(Rect(0, 0, 2 * u, 160));
  photoView->setContentMode(platform::ContentMode::ScaleAspectFill);
  photoView->setBackgroundColor(Color::clear());
  photoView->layer().cornerRadius = 5;
  photoView->layer().borderWidth = 5;
  photoView->layer().borderColor = Color::white(1, 0.75);
  // ScaleAspectFill lets the picture spill over the frame; clipping cuts it to the rounded border.
  photoView->setClipsToBounds(true);
  view12->addSubview(photoView);
  photo = photoOf(person, module_, scope_);
  // A server photo is first turned into text by the session, a web photo is passed on as it is,
  // and a bundled one is set directly. None leaves an empty frame.
  switch (photo.kind) {
    case CardPhoto::Kind::Web:
      setImageWithURL(photoView, photo.web, nullptr, true, true);
      break;
    case CardPhoto::Kind::Server:
      setImageWithURL(photoView, Session::current().textOf(*photo.server), nullptr, true, true);
      break;
    case CardPhoto::Kind::Bundle:
      photoView->setImage(platform::Image::named(photo.bundle));
      break;
    case CardPhoto::Kind::None:
      break;
  }
}

void UserView::addRow(const View::Ptr& box, int row, const char* title, const char* key, const std::string& value,
                      double titleX, double titleWidth, double valueX, double valueWidth, double fontSize) {
  // Rows are 40 apart: the tops are 8, 48, 88 and 128, and four rows of 26 point labels end at
  // 154, inside the 160 point name box.
  const double top = 8 + 40 * row;
  auto label = [&](Rect frame, const std::string& text, double size) {
    auto l = std::make_shared<platform::Label>(frame);
    l->setBackgroundColor(Color::clear());
    l->setTextAlignment(platform::TextAlignment::Left);
    l->setFont(platform::Font::systemFont(size));
    l->setText(text);
    box->addSubview(l);
    return l;
  };
  label(Rect(titleX, top, titleWidth, 26), platform::localizedString(title), metrics.textSize);
  // One map serves all the boxes, so keys must be unique across the card; a repeated key would
  // replace the earlier entry although its label stays visible.
  valueLabels[key] = label(Rect(valueX, top, valueWidth, 26), value, fontSize);
  // The first row needs no line because the box border is above it. The others get theirs 9 above
  // the label, for example at 39 for row 1.
  if (row > 0) {
    auto line = std::make_shared<View>(Rect(0, top - 9, box->bounds().width(), 2));
    line->setBackgroundColor(Color::white(0.2, 0.15));
    line->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin |
                              platform::Autoresizing::FlexibleRightMargin);
    box->addSubview(line);
  }
}

// ---- the person request -------------------------------------------------------------

void UserView::fetch() {
  // Shown before the request starts: if the outcome came at once, showing it afterwards would
  // leave the card covered.
  loadingView->setHidden(false);
  view()->bringSubviewToFront(loadingView);
  std::weak_ptr<UserView> weak = std::static_pointer_cast<UserView>(shared_from_this());
  person_.fetch([weak](const PersonCardModel::Outcome& outcome) {
    if (auto card = weak.lock()) card->fetched(outcome);
  });
}

// The loading view is hidden on all three outcomes. Fill builds first so the finished card is what
// appears; Silent and Failure leave the boxes as they were.
void UserView::fetched(const PersonCardModel::Outcome& outcome) {
  switch (outcome.kind) {
    case PersonCardModel::Outcome::Kind::Fill:
      build();
      loadingView->setHidden(true);
      return;
    case PersonCardModel::Outcome::Kind::Silent:
      loadingView->setHidden(true);
      return;
    case PersonCardModel::Outcome::Kind::Failure:
      loadingView->setHidden(true);
      platform::AlertView::make(platform::localizedString("Failedserver"), outcome.words, {},
                                platform::localizedString("Dismiss"))
          ->show();
      return;
  }
}

// ---- gestures and buttons --------------------------------------------------------------

void UserView::handlePan(platform::PanGestureRecognizer& recognizer) {
  // A pan reports many states while the finger moves; acting on the end alone posts once per
  // swipe.
  if (recognizer.state() != platform::GestureState::Ended) return;
  // Negative x is leftward. A release at rest or moving right, 0 or more, is ignored.
  if (recognizer.velocityInView(view().get()).x >= 0) return;
  platform::NotificationCenter::defaultCenter().post(services::notification::kLeftBtnCall, this);
}

// Does nothing before there is a person, or when contactLink() gives no URL for this one.
void UserView::openLink(ContactLink link) {
  if (!person_.person()) return;
  if (auto url = contactLink(link, *person_.person())) platform::Application::shared().openURL(*url);
}

void UserView::telButtonPressed() { openLink(ContactLink::DialOffice); }
void UserView::mobileButtonPressed() { openLink(ContactLink::DialMobile); }
void UserView::smsButtonPressed() { openLink(ContactLink::Sms); }
void UserView::mailButtonPressed() { openLink(ContactLink::Mail); }

void UserView::importButtonPressed() {
  exportPerson(person_.person().value_or(Person{}), platform::ActivityIndicatorStyle::WhiteLarge);
}

}  // namespace nimbra::contacts
