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
#include <memory>
#include <optional>
#include <vector>

#include "core/ModuleAddress.h"
#include "home/services/Contacts.h"
#include "platform/base/Subscription.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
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
                        public platform::TextViewDelegate {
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
};

}  // namespace nimbra
