#include "schedule/ScheduleNewView.h"

#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Banner.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

using platform::Color;
using platform::Rect;
using Chooser = ScheduleForm::Chooser;
using Row = ScheduleForm::Row;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key); }

constexpr Chooser kChoosers[] = {Chooser::Type, Chooser::Urgency, Chooser::AlarmWay};

// The person picker off the form.
void detach(services::PersonPicker& picker) {
  auto controller = picker.viewController();
  controller->view()->removeFromSuperview();
  controller->removeFromParentViewController();
}

}  // namespace

ScheduleNewView::ScheduleNewView() = default;

std::shared_ptr<ScheduleNewView> ScheduleNewView::self() {
  return std::static_pointer_cast<ScheduleNewView>(shared_from_this());
}

// A callback that does nothing once the form is gone.
template <typename F>
std::function<void()> ScheduleNewView::weakly(F f) {
  return [weak = std::weak_ptr<ScheduleNewView>(self()), f] {
    if (auto me = weak.lock()) f(*me);
  };
}

// ---------------------------------------------------------------------------
// Building and showing

void ScheduleNewView::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::clear());
  // Under the status bar.
  auto strip = std::make_shared<platform::View>(Rect(0, -20, view()->bounds().width(), 20));
  strip->setBackgroundColor(Color::rgb255(1, 122, 253));
  view()->addSubview(strip);
  initView();
  // Types offered and the defaults, once per form.
  form_.loadData(ScheduleStore::current().scheduleTypes());
  showView();
  std::weak_ptr<ScheduleNewView> weak = self();
  auto& centre = platform::NotificationCenter::defaultCenter();
  keyboardShow_ = centre.observe(platform::kKeyboardWillShowNotification, [weak](const platform::Notification&) {
    if (auto me = weak.lock()) me->keyboardWillShow();
  });
  keyboardHide_ = centre.observe(platform::kKeyboardWillHideNotification, [weak](const platform::Notification&) {
    if (auto me = weak.lock()) me->keyboardWillHide();
  });
}

void ScheduleNewView::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  keyboardShow_ = {};
  keyboardHide_ = {};
}

void ScheduleNewView::initView() {
  rows_.buildFixed(*view());
  const double W = platform::Screen::width(), H = platform::Screen::height();
  pickerMask_ = std::make_shared<platform::View>(Rect(0, -20, W, H));
  pickerMask_->setBackgroundColor(Color::rgb255(0, 0, 0, 0.15));
  pickerMask_->setHidden(true);
  view()->addSubview(pickerMask_);
  // The wheels' panels, parked below the screen.
  dates_ = std::make_unique<FormWheelPanel>(FormWheelPanel::Kind::Dates, *view(),
                                            weakly([](ScheduleNewView& me) { me.datePickerCancelBtnPressed(); }));
  leads_ = std::make_unique<FormWheelPanel>(FormWheelPanel::Kind::Leads, *view(),
                                            weakly([](ScheduleNewView& me) { me.timePickerCancelBtnPressed(); }));
}

void ScheduleNewView::showView() {
  if (!isViewLoaded()) return;  // the view's loading builds it
  std::weak_ptr<ScheduleNewView> weak = self();
  ScheduleFormRows::Actions actions;
  actions.back = weakly([](ScheduleNewView& me) { me.backBtnPressed(); });
  actions.save = weakly([](ScheduleNewView& me) { me.rightBtnPressed(); });
  actions.finish = weakly([](ScheduleNewView& me) { me.formFinishBtnPressed(); });
  actions.remove = weakly([](ScheduleNewView& me) { me.formDeleteBtnPressed(); });
  actions.notesDone = weakly([](ScheduleNewView& me) { me.btnClicked(); });
  actions.time = [weak](ScheduleForm::DateField field) {
    if (auto me = weak.lock()) me->formTimeBtnPressed(field);
  };
  actions.row = [weak](Row which) {
    if (auto me = weak.lock()) me->rowPressed(which);
  };
  rows_.build(*view(), actions, std::static_pointer_cast<platform::TextFieldDelegate>(self()),
              std::static_pointer_cast<platform::TextViewDelegate>(self()));
  // Recipients by their directory names; the preset person of a new entry
  // goes to this form only.
  form_.refreshRecipients();
  rows_.refresh(tr(form_.titleKey()), form_, form_.refresh([](const char* key) { return tr(key); }));
  // The choosers' lists are those of the first build.
  for (Chooser which : kChoosers) {
    auto& panel = choosers_[static_cast<int>(which)];
    if (panel) continue;
    FormChooserPanel::Actions act;
    act.back = weakly([which](ScheduleNewView& me) { me.chooserBackPressed(which); });
    act.ok = weakly([which](ScheduleNewView& me) { me.chooserOkPressed(which); });
    act.row = [weak, which](int row) {
      if (auto me = weak.lock()) me->chooserRowPressed(which, row);
    };
    panel = std::make_unique<FormChooserPanel>(*view(), tr(ScheduleForm::chooserTitleKey(which)),
                                               form_.chooserTexts(which), act);
  }
  // The mask and the panels over everything the form built.
  view()->bringSubviewToFront(pickerMask_);
  for (const auto& p : {dates_->view, leads_->view, choosers_[0]->view, choosers_[1]->view, choosers_[2]->view})
    view()->bringSubviewToFront(p);
  rows_.setLook(form_.look());
}

void ScheduleNewView::rowPressed(Row which) {
  switch (which) {
    case Row::Recipient: formUserBtnPressed(); return;
    case Row::Type: openChooser(Chooser::Type); return;
    case Row::Urgency: openChooser(Chooser::Urgency); return;
    case Row::AlarmWay: openChooser(Chooser::AlarmWay); return;
    case Row::Alarm: formAlarmBtnPressed(); return;
    case Row::BeforeStart: formAlarmBeginBtnPressed(); return;
    case Row::BeforeEnd: formAlarmEndBtnPressed(); return;
  }
}

// ---------------------------------------------------------------------------
// Keyboard and editing

void ScheduleNewView::keyboardWillShow() {
  rows_.keepFrame();
  // The notes view keeps its own, deeper cut.
  if (activeField_ == rows_.notesField && rows_.notesView->isEditing()) return;
  rows_.shorten(ScheduleForm::kFieldKeyboardCut, rows_.inForm(activeField_, 15));
}

void ScheduleNewView::keyboardWillHide() {
  if (!rows_.restore()) return;
  rows_.notesBar->setHidden(true);
}

bool ScheduleNewView::textFieldShouldBeginEditing(platform::TextField& field) {
  activeField_ = field.shared_from_this();
  const bool ours = &field == rows_.titleField.get() || &field == rows_.notesField.get();
  if (ours && !cancelGesture_) {
    auto touched = weakly([](ScheduleNewView& me) { me.cancelGestureTouched(); });
    cancelGesture_ = platform::TapGestureRecognizer::make([touched](platform::GestureRecognizer&) { touched(); });
    cancelGesture_->cancelsTouchesInView = false;
    platform::addGestureRecognizer(view(), cancelGesture_);
  }
  return true;
}

void ScheduleNewView::cancelGestureTouched() {
  if (cancelGesture_) platform::removeGestureRecognizer(view(), cancelGesture_);
  cancelGesture_.reset();
  if (activeField_) activeField_->resignFirstResponder();
}

bool ScheduleNewView::textFieldShouldReturn(platform::TextField& field) {
  activeField_ = field.shared_from_this();
  if (&field == rows_.titleField.get()) {
    form_.entry().title = rows_.titleField->text();
    rows_.notesView->becomeFirstResponder();
  } else if (&field == rows_.notesField.get()) {
    form_.entry().notes = rows_.notesView->text();
    rows_.notesView->resignFirstResponder();
    rows_.notesField->resignFirstResponder();
  }
  return true;
}

// The notes view: a deeper cut, and "Completed" above the keyboard. Its
// begin may come before or after the keyboard's notice; the frame kept is
// always the one from before the first cut.
void ScheduleNewView::textViewDidBeginEditing(platform::TextView&) {
  activeField_ = rows_.notesField;
  rows_.keepFrame();
  rows_.shorten(ScheduleForm::kNotesKeyboardCut, rows_.inForm(rows_.notesField, 15));
  rows_.showNotesBar(view()->bounds().height());
}

void ScheduleNewView::btnClicked() {
  rows_.notesView->resignFirstResponder();
  rows_.notesField->resignFirstResponder();
  rows_.notesBar->setHidden(true);
}

// ---------------------------------------------------------------------------
// The date wheel and the lead-time wheels

void ScheduleNewView::formTimeBtnPressed(ScheduleForm::DateField field) {
  dates_->showDates(form_.dateOpening(field, platform::Clock::now()));
  dates_->slideIn(pickerMask_, weakly([field](ScheduleNewView& me) {
    // Only now does a turn of the wheel count.
    me.datePickerCallBack_ = [&me, field](double date) {
      me.form_.pickDate(field, date);
      const ScheduleData& e = me.form_.entry();
      me.rows_.showDate(field, field == ScheduleForm::DateField::Start ? e.startdate : e.enddate);
    };
    auto changed = me.weakly([](ScheduleNewView& form) { form.datePickerChanged(); });
    me.datePickerTarget_ = me.dates_->datePicker->addTarget([changed](platform::Control&) { changed(); },
                                                            platform::ControlEvent::ValueChanged);
  }));
}

void ScheduleNewView::datePickerChanged() {
  if (datePickerCallBack_) datePickerCallBack_(dates_->datePicker->date());
}

void ScheduleNewView::datePickerCancelBtnPressed() {
  dates_->slideOut(pickerMask_, weakly([](ScheduleNewView& me) {
    me.datePickerTarget_ = {};
    me.datePickerCallBack_ = nullptr;
  }));
}

void ScheduleNewView::editLead(ScheduleForm::LeadField field) {
  const bool start = field == ScheduleForm::LeadField::Start;
  // The form gets shorter by the wheel's height and shows the row above it
  // (the wheel covers the status bar's height of the shortened form too).
  rows_.keepFrame();
  const auto& row = rows_.row(start ? Row::BeforeStart : Row::BeforeEnd);
  rows_.shorten(kWheelHeight, rows_.inForm(row.button, 0, platform::Screen::statusBarHeight()));
  leads_->showLead(ScheduleForm::splitLead(form_.leadOf(field)));
  leads_->slideIn(pickerMask_, weakly([field, start](ScheduleNewView& me) {
    me.timePickerCallBack_ = [&me, field, start](const ScheduleForm::Lead& lead) {
      me.rows_.restore();
      if (!me.form_.closeLead(field, lead, me.leads_->turned())) return;
      me.rows_.row(start ? Row::BeforeStart : Row::BeforeEnd)
          .value->setText(ScheduleForm::leadLabel(lead, [](const char* key) { return tr(key); }));
    };
  }));
}

// The tap above the wheels closes them and reports what they show.
void ScheduleNewView::timePickerCancelBtnPressed() {
  if (timePickerCallBack_) timePickerCallBack_(leads_->lead());
  leads_->slideOut(pickerMask_, weakly([](ScheduleNewView& me) { me.timePickerCallBack_ = nullptr; }));
}

// ---------------------------------------------------------------------------
// Choosers: type, urgency, reminder way; the reminder section's fold

void ScheduleNewView::openChooser(Chooser which) {
  auto& panel = *choosers_[static_cast<int>(which)];
  form_.openChooser(which);
  panel.mark(form_.chooser(which).marked);
  panel.slideIn(weakly([which](ScheduleNewView& me) { me.form_.chooserSlidIn(which); }));
}

void ScheduleNewView::chooserRowPressed(Chooser which, int row) {
  form_.tapChooserRow(which, row);
  choosers_[static_cast<int>(which)]->mark(form_.chooser(which).marked);
}

void ScheduleNewView::chooserOkPressed(Chooser which) {
  const bool applied = form_.chooserOk(which);
  hideChooser(which);
  if (applied) rows_.showChosen(which, form_);
}

void ScheduleNewView::chooserBackPressed(Chooser which) {
  form_.chooserBack(which);
  hideChooser(which);
}

void ScheduleNewView::hideChooser(Chooser which) {
  choosers_[static_cast<int>(which)]->slideOut(
      weakly([which](ScheduleNewView& me) { me.form_.chooserSlidOut(which); }));
}

void ScheduleNewView::formAlarmBtnPressed() {
  form_.toggleAlarm();
  rows_.foldReminder(form_.reminderLayout(), form_.alarmShow(), weakly([](ScheduleNewView& me) {
                       // The header names the way only while the section is shut.
                       me.rows_.reminderFolded(me.form_.reminderHeaderText(), me.form_.alarmShow());
                     }));
}

// ---------------------------------------------------------------------------
// Recipients

void ScheduleNewView::removePicker() {
  if (browserView_) detach(*std::exchange(browserView_, nullptr));
}

void ScheduleNewView::formUserBtnPressed() {
  removePicker();
  auto picker = platform::ClassRegistry::shared().create<services::PersonPicker>(services::classname::kBrowserView);
  if (!picker) return;
  browserView_ = picker;
  auto controller = picker->viewController();
  view()->addSubview(controller->view());
  addChildViewController(controller);
  picker->setDelegate(std::static_pointer_cast<services::SelectedPersonDelegate>(self()));
  picker->setUrlString(form_.pickerLink());
  controller->view()->setFrame(Rect(0, -20, platform::Screen::width(), platform::Screen::height()));
}

void ScheduleNewView::selectedPerson(const std::vector<services::PickedPerson>& persons, int type) {
  if (browserView_) {
    auto picker = std::exchange(browserView_, nullptr);
    auto pickerView = picker->viewController()->view();
    const double W = platform::Screen::width(), H = platform::Screen::height();
    platform::Animation::animate(
        0.3, [pickerView, W, H] { pickerView->setFrame(Rect(0, H, W, H)); },
        [picker](bool) { detach(*picker); });
  }
  if (form_.selectedPerson(persons, type)) rows_.row(Row::Recipient).value->setText(form_.recipientText());
}

// ---------------------------------------------------------------------------
// Save, delete, finish, close

void ScheduleNewView::rightBtnPressed() {
  if (auto problem = form_.checkForSave(rows_.titleField->text(), rows_.notesView->text())) {
    platform::Banner::show(nullptr, platform::BannerStyle::Warning, platform::BannerPosition::UnderNavigationBar,
                           tr(*problem), "");
    if (*problem == ScheduleForm::kTitleMissing) rows_.titleField->resignFirstResponder();
    return;
  }
  auto host = view();
  platform::ProgressHUD::showHUDAddedTo(host, true);
  std::weak_ptr<ScheduleNewView> weak = self();
  form_.save(moduleInfo_, [weak, host](const platform::Result<void>& saved) {
    platform::ProgressHUD::hideHUDForView(host, true);
    auto me = weak.lock();
    if (!me) return;
    if (!saved) {
      // The user reads why: the server's words, or what kept the call or
      // the phone from it. An answer lost on the way is no failure: the
      // server may have the entry, and the next save looks first; that is
      // more than a banner's line holds, so an alert says it until read.
      if (me->form_.answerLost()) {
        platform::AlertView::make(tr("AnswerLost"), saved.error().message() + "\n" + mayHaveKeptWords(), {}, tr("OK"))
            ->show();
        return;
      }
      platform::Banner::show(nullptr, platform::BannerStyle::Failure, platform::BannerPosition::UnderNavigationBar,
                             tr(ScheduleForm::kSaveFailure), saved.error().message());
      return;
    }
    // The user is told it is saved, over the saved form and then over the
    // page the form goes back to (the form lies on the window).
    if (auto over = host->superview()) {
      auto said = platform::ProgressHUD::showHUDAddedTo(over, true);
      said->mode = platform::ProgressHUDMode::Text;
      said->labelText = tr(ScheduleForm::kSaveSuccess);
      // Found on the server after a lost answer: it was not sent twice.
      if (me->form_.foundKept()) said->detailsLabelText = alreadyKeptWords();
      said->setUserInteractionEnabled(false);
      said->setNeedsLayout();
      said->removeFromSuperViewOnHide = true;
      said->hide(true, ScheduleForm::kSavedShown);
    }
    // The user reads the saved form a moment before it closes.
    platform::Animation::animate(0, ScheduleForm::kCloseAfterSave, platform::AnimationCurve::EaseInOut, [] {},
                                 [close = me->weakly([](ScheduleNewView& form) { form.closeAndReload(); })](bool) {
                                   close();
                                 });
  });
}

void ScheduleNewView::confirm(const char* question, const std::string& operation) {
  // OK is drawn in the alert's own button colour, so the confirming button
  // stands out from Cancel.
  auto alert = platform::AlertView::make("\n" + tr(question) + "\n\n", "", {}, tr("Cancel"));
  alert->addButtonWithTitle(tr("OK"), platform::AlertButtonStyle::Custom);
  std::weak_ptr<ScheduleNewView> weak = self();
  alert->onClick = [weak, operation](platform::AlertView& a, int index) {
    if (index != a.firstOtherButtonIndex()) return;
    if (auto me = weak.lock()) me->operate(operation);
  };
  alert->show();
}

void ScheduleNewView::operate(const std::string& operation) {
  auto host = view();
  platform::ProgressHUD::showHUDAddedTo(host, true);
  std::weak_ptr<ScheduleNewView> weak = self();
  form_.operate(moduleInfo_, operation, [weak, host](const platform::Result<void>& done) {
    platform::ProgressHUD::hideHUDForView(host, true);
    auto me = weak.lock();
    if (!me) return;
    platform::Banner::show(nullptr, done ? platform::BannerStyle::Success : platform::BannerStyle::Failure,
                           platform::BannerPosition::UnderNavigationBar,
                           tr(done ? ScheduleForm::kOperationSuccess : ScheduleForm::kOperationFailure), "");
    if (done) me->closeAndReload();
  });
}

// The page reloads, and the form closes as its back button does.
void ScheduleNewView::closeAndReload() {
  if (auto page = functionDelegate_.lock()) page->loadData();
  rows_.backButton->sendActions(platform::ControlEvent::TouchUpInside);
}

// Nothing is saved; the form stays with its opener.
void ScheduleNewView::backBtnPressed() {
  if (isViewLoaded()) view()->removeFromSuperview();
}

}  // namespace nimbra
