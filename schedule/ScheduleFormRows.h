#pragma once
// The entry form's views, built once and refreshed from the form's model
// (ScheduleForm) as often as the form is shown: the title bar, the rows on
// the form's scroll view (title, time, the rows that choose or fold, notes),
// the bar over the notes keyboard and the bottom buttons. Each view is held
// by name; the tags of the tag plan are only put on them.
//
// The controller hands over what the buttons do (Actions) and the text
// delegates, and reads what the user typed from titleField and notesView.
// Main thread only.
#include <array>
#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "schedule/ScheduleForm.h"
#include "schedule/ScheduleFormTags.h"
#include "widgets/PCFocusColorTextField.h"

namespace nimbra {

// A row that chooses or folds (ScheduleForm::RowPlan): its name, value,
// arrow and the button over it all.
struct FormChooserRow {
  platform::View::Ptr view;
  std::shared_ptr<platform::Label> value;
  platform::View::Ptr arrow;
  std::shared_ptr<platform::Button> button;
};

class ScheduleFormRows : public ScheduleFormTagPlan {
 public:
  // Decodes every picture the form shows on a background thread, once per
  // process (named pictures are kept): the schedule page calls it when it
  // loads, so that the tap that opens an entry decodes none on the main
  // thread. A form opened before the decodes end waits for those still
  // running instead of decoding them twice.
  static void decodePicturesAhead();
  struct Actions {
    std::function<void()> back, save, finish, remove, notesDone;
    std::function<void(ScheduleForm::DateField)> time;
    std::function<void(ScheduleForm::Row)> row;
  };

  // The fixed views, when the form's view loads: the grey background, the
  // title bar and the form's scroll view, as high as the screen below the
  // title bar, onto `root`.
  void buildFixed(platform::View& root);
  // Builds what is not built yet: the title bar's parts, the rows, the
  // notes bar and the bottom buttons (onto `root`). Later calls build
  // nothing and wire nothing again.
  void build(platform::View& root, const Actions& actions, const std::weak_ptr<platform::TextFieldDelegate>& fields,
             const std::weak_ptr<platform::TextViewDelegate>& notes);

  // Every refresh: the title bar's text, the typed texts, the rows' values
  // (a label the model gives nothing for keeps its text), the bottom
  // buttons as a stored entry has them, the folded rows hidden.
  void refresh(const std::string& title, const ScheduleForm& form, const ScheduleForm::RowTexts& texts);
  // The face's locks and buttons.
  void setLook(const ScheduleForm::Look& look);
  // The time row's side for `field` showing `date` (empty when it does not
  // parse).
  void showDate(ScheduleForm::DateField field, const std::string& date);
  // A chooser's row after its OK: the type's or urgency's text (and the
  // marker's colour), or the way's text with the reminder rows laid out for it.
  void showChosen(ScheduleForm::Chooser which, const ScheduleForm& form);
  // The reminder rows where the fold and the way put them, at once.
  void layoutReminder(const ScheduleForm::ReminderLayout& layout);
  // Room below the last row (hidden rows count, where they lie now).
  void fitContent();
  // The reminder section folding open (the rows the way uses shown, moved
  // to `layout`) or shut (all three slid under the header), its arrow a
  // quarter turn; `settled` once the slide is over.
  void foldReminder(const ScheduleForm::ReminderLayout& layout, bool opening, std::function<void()> settled);
  // After the slide: the header's text (none keeps it) and, shut, the
  // three rows hidden under it.
  void reminderFolded(const std::optional<std::string>& headerText, bool open);
  // "Completed" over the keyboard, at the bottom of a view `height` high.
  void showNotesBar(double height);

  // The form made shorter for a keyboard or a lead-time wheel, and given
  // back: the frame and offset from before the first cut are kept until
  // the form is whole again, whichever notice comes first.
  void keepFrame();
  bool shortened() const { return shortened_; }
  // The form as kept, `by` points shorter, with `shown` (in the form's
  // coordinates) scrolled into sight.
  void shorten(double by, const platform::Rect& shown);
  // The part of `view` the form scrolls into sight: its frame in the
  // form, moved down by `down` and taller by `taller`.
  platform::Rect inForm(const platform::View::Ptr& view, double down, double taller = 0) const;
  // The kept frame and offset back; false when the form was not cut.
  bool restore();

  const FormChooserRow& row(ScheduleForm::Row which) const { return rows_[static_cast<size_t>(which)]; }

  platform::View::Ptr titleView;
  std::shared_ptr<platform::ScrollView> formView;
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<platform::Button> backButton, saveButton;
  std::shared_ptr<PCFocusColorTextField> titleField, notesField;
  std::shared_ptr<PCFocusColorTextView> notesView;
  std::shared_ptr<platform::Label> startDay, startTime, endDay, endTime;
  std::shared_ptr<platform::Button> startButton, endButton;
  platform::View::Ptr titleRow, timeRow, notesRow, urgencyMarker, notesBar;
  std::shared_ptr<platform::Button> finishButton, deleteButton;

 private:
  platform::View::Ptr addRow(int tag, double y, double height);
  void buildTitleBar(platform::View& titleView, const Actions& actions);
  void buildTitleRow(const std::weak_ptr<platform::TextFieldDelegate>& fields);
  void buildTimeRow(const Actions& actions);
  void buildChooserRow(const ScheduleForm::RowPlan& plan, const Actions& actions);
  void buildNotesRow(const std::weak_ptr<platform::TextFieldDelegate>& fields,
                     const std::weak_ptr<platform::TextViewDelegate>& notes);
  void buildBottom(platform::View& root, const Actions& actions);

  std::array<FormChooserRow, 7> rows_;
  bool shortened_ = false;
  platform::Rect oldFrame_;
  platform::Point oldOffset_;
  std::vector<platform::Subscription> actions_;
  bool built_ = false;
};

}  // namespace nimbra
