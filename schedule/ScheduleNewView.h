#pragma once
// The schedule entry form: a new entry, one the user may modify (with End
// and Delete at the bottom) or one to check only (End across the bottom).
// The user types the title and notes, picks the recipients in the person
// picker, saves (here, on the server and in the calendar through the
// schedule's one combining operation), or deletes or finishes the entry
// after a confirmation; the page that opened the form then reloads.
//
// A thin controller over ScheduleForm: the model decides; the form lays out
// its rows once (each found again by its tag) and refreshes them from the
// entry in showView, as often as an opener calls it.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/ModuleAddress.h"
#include "home/services/Contacts.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "schedule/ScheduleForm.h"
#include "schedule/ScheduleNewForm.h"
#include "widgets/PCFocusColorTextField.h"

namespace nimbra {

class ScheduleNewView : public platform::ViewController,
                        public ScheduleNewForm,
                        public services::SelectedPersonDelegate,
                        public platform::TextFieldDelegate,
                        public platform::TextViewDelegate,
                        public platform::PickerViewDataSource,
                        public platform::PickerViewDelegate {
 public:
  // Title bar.
  static constexpr int kTitleLabelTag = 11;
  static constexpr int kBackTag = 12;
  static constexpr int kSaveTag = 13;
  // Rows of the form (row r's controls are r × 100 + k).
  static constexpr int kTitleRow = 1001, kTimeRow = 1002, kRecipientRow = 1003, kTypeRow = 1004,
                       kUrgencyRow = 1005, kAlarmRow = 1006, kAlarmWayRow = 1007, kBeforeStartRow = 1008,
                       kBeforeEndRow = 1009, kNotesRow = 1010;
  static constexpr int kTitleFieldTag = 100101;
  static constexpr int kStartDateTag = 100201, kStartTimeTag = 100202, kEndDateTag = 100203, kEndTimeTag = 100204;
  static constexpr int kStartButtonTag = 100205, kEndButtonTag = 100206;
  static constexpr int kRecipientValueTag = 100303, kRecipientButtonTag = 100305;
  static constexpr int kAlarmWayValueTag = 100701, kAlarmWayButtonTag = 100703;
  static constexpr int kNotesFieldTag = 101001;
  // Bottom buttons, on the form's own view.
  static constexpr int kDeleteTag = 1011, kEndTag = 1012;
  // The notes keyboard's bar with "Completed".
  static constexpr int kNotesBarTag = 1013;
  // The reminder rows' controls.
  static constexpr int kAlarmValueTag = 100603, kAlarmArrowTag = 100604, kAlarmButtonTag = 100605;
  static constexpr int kTypeValueTag = 100403, kTypeButtonTag = 100405;
  static constexpr int kUrgencyMarkerTag = 100501, kUrgencyValueTag = 100503, kUrgencyButtonTag = 100505;
  static constexpr int kBeforeStartValueTag = 100802, kBeforeStartButtonTag = 100804;
  static constexpr int kBeforeEndValueTag = 100902, kBeforeEndButtonTag = 100904;
  // In the date and duration panels: the tap-to-close button over the
  // screen above the wheel, and the wheel.
  static constexpr int kPanelCloseTag = 100, kPanelWheelTag = 101;
  static constexpr double kWheelHeight = 216;
  static constexpr double kSlide = 0.3;
  // In a chooser panel.
  static constexpr int kChooserHeaderTag = 100001, kChooserTitleTag = 10000101, kChooserBackTag = 10000102,
                       kChooserOkTag = 10000103, kChooserListTag = 100002, kChooserRowTag = 10000200,
                       kChooserLabelTag = 100002001, kChooserMarkTag = 100002002, kChooserRowButtonTag = 100002003;

  ScheduleNewView();
  std::string className() const override { return "ScheduleNewView"; }

  // ScheduleNewForm / services::ScheduleEntryForm
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setScheduleData(const ScheduleData& entry) override;
  void setModuleInfoDictionary(const ModuleAddress& address) override { moduleInfo_ = address; }
  void setFunctionDelegate(std::weak_ptr<ScheduleFormHost> page) override { functionDelegate_ = std::move(page); }
  void setMainDelegate(std::weak_ptr<services::MainViewDelegate> hub) override { mainDelegate_ = std::move(hub); }
  void showView() override;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  // The user's actions.
  void rightBtnPressed();
  void backBtnPressed();
  void formUserBtnPressed();
  void formDeleteBtnPressed() { confirm(ScheduleForm::kDeleteQuestion, "del"); }
  void formFinishBtnPressed() { confirm(ScheduleForm::kFinishQuestion, "over"); }
  // "Completed" over the notes keyboard.
  void btnClicked();
  void cancelGestureTouched();

  // services::SelectedPersonDelegate
  void selectedPerson(const std::vector<services::PickedPerson>& persons, int type) override;
  // platform::TextFieldDelegate / TextViewDelegate
  bool textFieldShouldBeginEditing(platform::TextField& field) override;
  bool textFieldShouldReturn(platform::TextField& field) override;
  void textViewDidBeginEditing(platform::TextView& view) override;

  // The pickers (the time row's start and end, the reminder rows).
  void formTimeBtnPressed(int tag);
  void datePickerCancelBtnPressed() { hideDatePicker(); }
  void timePickerCancelBtnPressed();
  void formAlarmBeginBtnPressed() { editLead(ScheduleForm::LeadField::Start); }
  void formAlarmEndBtnPressed() { editLead(ScheduleForm::LeadField::End); }
  void formAlarmBtnPressed();
  // The choosers: open on the entry's value; a row tap moves the mark; OK
  // applies the marked row, Back nothing.
  void openChooser(ScheduleForm::Chooser which);
  void chooserRowPressed(ScheduleForm::Chooser which, int row);
  void chooserOkPressed(ScheduleForm::Chooser which);
  void chooserBackPressed(ScheduleForm::Chooser which);

  // platform::PickerViewDataSource / PickerViewDelegate: the duration wheels.
  int numberOfComponentsInPickerView(platform::PickerView&) override { return 3; }
  int numberOfRowsInComponent(platform::PickerView&, int component) override;
  std::string titleForRow(platform::PickerView&, int row, int component) override;
  void didSelectRow(platform::PickerView&, int, int) override { timeTurned_ = true; }

  const std::shared_ptr<platform::DatePicker>& datePicker() const { return datePicker_; }
  const std::shared_ptr<platform::PickerView>& timePicker() const { return timePicker_; }
  const platform::View::Ptr& datePickerView() const { return datePickerView_; }
  const platform::View::Ptr& timePickerView() const { return timePickerView_; }
  const platform::View::Ptr& pickerMask() const { return pickerMask_; }
  const platform::View::Ptr& chooserView(ScheduleForm::Chooser which) const {
    return selViews_[static_cast<int>(which)];
  }

  const ScheduleForm& form() const { return form_; }
  const std::shared_ptr<services::PersonPicker>& browserView() const { return browserView_; }
  const std::shared_ptr<platform::ScrollView>& formView() const { return formView_; }
  bool keyboardVisible() const { return keyboardVisible_; }
  const std::shared_ptr<PCFocusColorTextField>& titleField() const { return titleField_; }
  const std::shared_ptr<PCFocusColorTextView>& formNoteFieldView() const { return formNoteFieldView_; }
  const std::shared_ptr<PCFocusColorTextField>& formNoteField() const { return formNoteField_; }
  // The view with `tag` among the form's (the title bar, the rows, the
  // bottom buttons).
  platform::View::Ptr tagged(int tag) const;

 private:
  std::shared_ptr<ScheduleNewView> self();
  void initView();
  void loadData();
  void showTitleView();
  void showFormView();
  void setupPermission();
  platform::View::Ptr row(int tag, double y, double height);
  void chooserRow(int tag, double y, const char* icon, const char* name, int valueTag, int buttonTag);
  void refreshRows();
  void keyboardWillShow();
  void keyboardWillHide();
  void shorten(double by, const platform::View::Ptr& field);
  void confirm(const char* question, const std::string& operation);
  void operate(const std::string& operation);
  void removePicker();
  // The pickers' panels, built once per form (found again by tag).
  platform::View::Ptr panel();
  void addWheelPanelClose(const std::shared_ptr<platform::View>& panel, std::function<void(ScheduleNewView&)> closeAction);
  void slideWheelPanelOut(const std::shared_ptr<platform::View>& panel, std::function<void(ScheduleNewView&)> settled);
  void initDatePicker();
  void initTimePicker();
  void showChooserView(ScheduleForm::Chooser which);
  void showDatePicker(const ScheduleForm::DateOpening& opening, std::function<void(double)> complete);
  void datePickerChanged();
  void hideDatePicker();
  void showTimePicker(const ScheduleForm::Lead& preset, std::function<void(std::vector<int>)> complete);
  void hideTimePicker();
  void editLead(ScheduleForm::LeadField field);
  void hideChooser(ScheduleForm::Chooser which);
  void applyChooser(ScheduleForm::Chooser which);
  void layoutReminderRows();
  void fitContent();
  platform::Rect panelOpen(bool wheel) const;
  platform::Rect panelParked(bool wheel) const;

  ScheduleForm form_;
  ModuleAddress moduleInfo_;
  std::weak_ptr<ScheduleFormHost> functionDelegate_;
  std::weak_ptr<services::MainViewDelegate> mainDelegate_;
  bool loaded_ = false;

  platform::View::Ptr titleView_, pickerMask_, notesBar_;
  std::shared_ptr<platform::ScrollView> formView_;
  std::shared_ptr<PCFocusColorTextField> titleField_, formNoteField_;
  std::shared_ptr<PCFocusColorTextView> formNoteFieldView_;
  std::shared_ptr<services::PersonPicker> browserView_;
  platform::View::Ptr activeField_;
  std::shared_ptr<platform::TapGestureRecognizer> cancelGesture_;
  bool keyboardVisible_ = false;
  platform::Rect oldFrame_;
  platform::Point oldOffset_;
  std::vector<platform::Subscription> actions_;
  platform::Subscription keyboardShow_, keyboardHide_;

  platform::View::Ptr datePickerView_, timePickerView_;
  platform::View::Ptr selViews_[3];
  std::shared_ptr<platform::DatePicker> datePicker_;
  std::shared_ptr<platform::PickerView> timePicker_;
  std::function<void(double)> datePickerCallBack_;
  std::function<void(std::vector<int>)> timePickerCallBack_;
  platform::Subscription datePickerTarget_;
  // Whether the duration wheels were turned since they were shown.
  bool timeTurned_ = false;
};

}  // namespace nimbra
