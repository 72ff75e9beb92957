#pragma once
// The schedule entry form: a new entry, one the user may modify (with End
// and Delete at the bottom) or one to check only (End across the bottom).
// The user types the title and notes, picks the recipients in the person
// picker, saves (here, on the server and in the calendar through the
// schedule's one combining operation), or deletes or finishes the entry
// after a confirmation; the page that opened the form then reloads. A save
// says so ("Save success" over the window, seen on the form and then on the
// page); one that fails says why.
//
// A thin controller over ScheduleForm: the model decides (the face, the
// rows' texts, the choosers, the wheels' values, the save and its reason);
// ScheduleFormRows holds the rows and bars by name, ScheduleFormPanels the
// wheels and choosers that slide up; this controller wires them, forwards
// the user's touches and shows what the model says, as often as an opener
// calls showView.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/ModuleAddress.h"
#include "home/services/Contacts.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "schedule/ScheduleForm.h"
#include "schedule/ScheduleFormPanels.h"
#include "schedule/ScheduleFormRows.h"
#include "schedule/ScheduleFormTags.h"
#include "schedule/ScheduleNewForm.h"

namespace nimbra {

class ScheduleNewView : public platform::ViewController,
                        public ScheduleNewForm,
                        public services::SelectedPersonDelegate,
                        public platform::TextFieldDelegate,
                        public platform::TextViewDelegate,
                        public ScheduleFormTagPlan {
 public:
  static constexpr double kWheelHeight = FormWheelPanel::kWheelHeight;
  static constexpr double kSlide = 0.3;

  ScheduleNewView();
  std::string className() const override { return "ScheduleNewView"; }

  // ScheduleNewForm / services::ScheduleEntryForm
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setScheduleData(const ScheduleData& entry) override { form_.setEntry(entry); }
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
  void formDeleteBtnPressed() { confirm(ScheduleForm::kDeleteQuestion, ScheduleServer::kDelete); }
  void formFinishBtnPressed() { confirm(ScheduleForm::kFinishQuestion, ScheduleServer::kFinish); }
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
  void formTimeBtnPressed(ScheduleForm::DateField field);
  void datePickerCancelBtnPressed();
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

  const std::shared_ptr<platform::DatePicker>& datePicker() const { return dates_->datePicker; }
  const std::shared_ptr<platform::PickerView>& timePicker() const { return leads_->leadPicker; }
  const platform::View::Ptr& datePickerView() const { return dates_->view; }
  const platform::View::Ptr& timePickerView() const { return leads_->view; }
  const platform::View::Ptr& pickerMask() const { return pickerMask_; }
  const platform::View::Ptr& chooserView(ScheduleForm::Chooser which) const {
    return choosers_[static_cast<int>(which)]->view;
  }

  const ScheduleForm& form() const { return form_; }
  const ScheduleFormRows& rows() const { return rows_; }
  const std::shared_ptr<services::PersonPicker>& browserView() const { return browserView_; }
  const std::shared_ptr<platform::ScrollView>& formView() const { return rows_.formView; }
  bool keyboardVisible() const { return rows_.shortened(); }
  const std::shared_ptr<PCFocusColorTextField>& titleField() const { return rows_.titleField; }
  const std::shared_ptr<PCFocusColorTextView>& formNoteFieldView() const { return rows_.notesView; }
  const std::shared_ptr<PCFocusColorTextField>& formNoteField() const { return rows_.notesField; }
  // The view of the tag plan with `tag` (for tests and desktop runs; the
  // form holds its own views by name).
  platform::View::Ptr tagged(int tag) const {
    return isViewLoaded() ? const_cast<ScheduleNewView*>(this)->view()->viewWithTag(tag) : nullptr;
  }

 private:
  std::shared_ptr<ScheduleNewView> self();
  template <typename F>
  std::function<void()> weakly(F f);
  void initView();
  void rowPressed(ScheduleForm::Row which);
  void keyboardWillShow();
  void keyboardWillHide();
  void confirm(const char* question, const std::string& operation);
  void operate(const std::string& operation);
  void closeAndReload();
  void removePicker();
  void datePickerChanged();
  void editLead(ScheduleForm::LeadField field);
  void hideChooser(ScheduleForm::Chooser which);

  ScheduleForm form_;
  ModuleAddress moduleInfo_;
  std::weak_ptr<ScheduleFormHost> functionDelegate_;
  std::weak_ptr<services::MainViewDelegate> mainDelegate_;

  ScheduleFormRows rows_;
  platform::View::Ptr pickerMask_;
  std::unique_ptr<FormWheelPanel> dates_, leads_;
  std::unique_ptr<FormChooserPanel> choosers_[3];
  std::shared_ptr<services::PersonPicker> browserView_;
  platform::View::Ptr activeField_;
  std::shared_ptr<platform::TapGestureRecognizer> cancelGesture_;
  platform::Subscription keyboardShow_, keyboardHide_;
  // What a turn of the date wheel writes (set once the wheel is up), and
  // what closing the lead wheels does.
  std::function<void(double)> datePickerCallBack_;
  platform::Subscription datePickerTarget_;
  std::function<void(const ScheduleForm::Lead&)> timePickerCallBack_;
};

}  // namespace nimbra
