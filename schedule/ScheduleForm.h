#pragma once
// What the schedule entry form shows and decides, without views: the face
// the entry gives it (a new entry, one the user may modify, one to check
// only) with its title, buttons and locked controls; the types it offers
// and the defaults it fills in once; the texts of its rows; the recipients
// (named from the directory, the preset person of the next new entry, the
// picker's answer); what a save needs before it goes; and the operation
// words and questions of save, delete and finish; the rows it has, where
// each lies and what each shows; and the save, delete and finish
// themselves, through the schedule's server, each ending once with its
// reason. ScheduleNewView lays out the rows over it (ScheduleFormRows),
// forwards the user's actions and shows what the form says; tests drive
// it with tables.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ModuleAddress.h"
#include "core/RepeatableWrite.h"
#include "home/services/Contacts.h"
#include "platform/base/Result.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "schedule/ScheduleData.h"
#include "schedule/ScheduleFormTags.h"
#include "schedule/ScheduleServer.h"

namespace nimbra {

class ScheduleForm : public ScheduleFormTagPlan {
 public:
  enum class Face { New, Modify, Check };

  // How much shorter the form gets for a text field's keyboard (216 of the
  // keyboard and 35) and for the notes view's (246 and 35).
  static constexpr double kFieldKeyboardCut = 251;
  static constexpr double kNotesKeyboardCut = 281;
  // A saved entry's form closes this long after the busy indicator went.
  static constexpr double kCloseAfterSave = 2.0;

  // Localisation keys the form shows.
  static constexpr const char* kNewTitle = "New Shedule";
  static constexpr const char* kModifyTitle = "Modify";
  static constexpr const char* kCheckTitle = "Check";
  static constexpr const char* kTitleMissing = "Please fill in the title!";
  static constexpr const char* kStartAfterEnd = "Start date less than end date!";
  static constexpr const char* kSaveFailure = "Save failure";
  static constexpr const char* kSaveSuccess = "Save success";
  // The words of a save stay this long: the form's wait before it closes,
  // and a second over the page it goes back to.
  static constexpr double kSavedShown = kCloseAfterSave + 1.0;
  static constexpr const char* kOperationSuccess = "Operation Success";
  static constexpr const char* kOperationFailure = "Operation Failure";
  static constexpr const char* kDeleteQuestion = "Are you sure to delete the schedule?";
  static constexpr const char* kFinishQuestion = "Are you sure to end the schedule?";

  // The person-picker link for the recipients: several people, the
  // current ones preset.
  static constexpr const char* kPickerLink = "nimbra:Browser:HRMRESOURCE:1:";

  // A directory person's name by id; none for an id the directory does not
  // know.
  using NameOf = std::function<std::optional<std::string>(const std::string& id)>;
  // The localised word of a unit key ("day", "hour", "minute").
  using Unit = std::function<std::string(const char*)>;

  struct Person {
    std::string id;
    std::string name;
  };

  // ---- The entry and its face ----
  ScheduleData& entry() { return entry_; }
  const ScheduleData& entry() const { return entry_; }
  void setEntry(ScheduleData entry) { entry_ = std::move(entry); }

  Face face() const;
  // "New Shedule", "Modify" or "Check".
  std::string titleKey() const;
  // What the face shows and allows.
  struct Look {
    bool saveShown = true;
    bool deleteShown = false;
    bool endShown = false;
    bool endEnabled = false;
    // End across the whole bottom (a read-only entry) rather than its left half.
    bool endFullWidth = false;
    // The title, time, recipient, type, urgency and reminder controls and
    // the notes view (the reminder header is never locked).
    bool controlsEnabled = true;
    bool operator==(const Look&) const = default;
  };
  Look look() const;

  // ---- Types and defaults (once per form) ----
  // Offers the types whose id reads as 0 or as 7 and more, in order; then
  // fills an empty type with the first offered, an empty urgency with "1"
  // and an empty reminder way with "1".
  void loadData(const std::vector<ScheduleType>& types);
  const std::vector<std::string>& typeValues() const { return typeValues_; }
  const std::vector<std::string>& typeNames() const { return typeNames_; }

  // ---- Row texts; none keeps the label's text ----
  std::optional<std::string> typeName() const;
  // "一般", "重要", "紧急".
  std::optional<std::string> urgencyText() const;
  // The urgency marker's colour (grey for anything but "2" and "3").
  platform::Color urgencyColour() const;
  // "手机", "不提醒", "短信", "邮件" and its index among "0" to "3".
  std::optional<std::string> alarmWayText() const;
  std::optional<int> alarmWayIndex() const;
  // Whole minutes as days, then the hours left, then the minutes left, in
  // `unit`'s words ("day", "hour", "minute" localised); none for 0 or less.
  static std::optional<std::string> reminderText(const std::string& minutes,
                                                 const std::function<std::string(const char*)>& unit);
  // "MM月dd日星期X" and "HH:mm" of a date text; none when it does not parse.
  static std::optional<std::string> dayText(const std::string& date);
  static std::optional<std::string> timeText(const std::string& date);

  // ---- The date wheel ----
  enum class DateField { Start, End };
  // How far either way of the entry's date the wheel turns (712 days).
  static constexpr double kDateRange = 61516800;
  struct DateOpening {
    double date = 0;
    std::optional<double> minimum, maximum;
    // False when the field's text does not parse: the wheel opens at `now`
    // without a range, and the field changes only once the wheel is turned.
    bool parsed = false;
  };
  DateOpening dateOpening(DateField field, double now) const;
  // A date the wheel reported: the field becomes its text. The start is
  // not checked against the end here; saving does that.
  void pickDate(DateField field, double date);

  // ---- Lead times on the days-hours-minutes wheel ----
  enum class LeadField { Start, End };
  struct Lead {
    int days = 0, hours = 0, minutes = 0;
    bool operator==(const Lead&) const = default;
  };
  static constexpr int kLeadDays = 11, kLeadHours = 24, kLeadMinutes = 60;
  // The most the wheels show: 10 days 23:59.
  static constexpr int kLongestLead = 10 * 1440 + 23 * 60 + 59;
  // The wheels' presets for a stored time: nothing readable or below 0
  // gives 0, 0, 0; a time past the wheels' reach shows their last rows.
  static Lead splitLead(const std::string& minutes);
  // Whole minutes of the wheels, as stored ("%d").
  static std::string joinedLead(const Lead& lead);
  // The label of the wheels: days, hours and minutes each with its unit
  // when not 0; empty for 0, 0, 0.
  static std::string leadLabel(const Lead& lead, const std::function<std::string(const char*)>& unit);
  const std::string& leadOf(LeadField field) const;
  // The wheels closed on `chosen`: the field stores them, unless they were
  // not turned and the stored time lies past their reach (the wheels could
  // not show it, so it is kept). True when the field was written.
  bool closeLead(LeadField field, const Lead& chosen, bool turned);

  // ---- The choosers: type, urgency, reminder way ----
  enum class Chooser { Type, Urgency, AlarmWay };
  struct ChooserState {
    // The row showing the check mark; none when the value is not listed.
    std::optional<int> marked;
    // The row the chooser last applied or opened on (0 on a new form).
    int index = 0;
    // The apply action waits from the end of the slide in to the end of
    // the slide out; OK outside that window applies nothing.
    bool pending = false;
  };
  const ChooserState& chooser(Chooser which) const { return choosers_[static_cast<int>(which)]; }
  // The stored values and the texts of the rows, in order.
  std::vector<std::string> chooserValues(Chooser which) const;
  std::vector<std::string> chooserTexts(Chooser which) const;
  static const char* chooserTitleKey(Chooser which);
  // Opening marks the row of the entry's value (by exact text).
  void openChooser(Chooser which);
  void chooserSlidIn(Chooser which) { choosers_[static_cast<int>(which)].pending = true; }
  void chooserSlidOut(Chooser which) { choosers_[static_cast<int>(which)].pending = false; }
  // A tap moves the mark; nothing is applied yet.
  void tapChooserRow(Chooser which, int row);
  // OK takes the marked row into the entry; with no row marked, or before
  // the panel is up, nothing changes. True when a value was applied.
  bool chooserOk(Chooser which);
  // Back leaves the entry as it was.
  void chooserBack(Chooser) {}

  // ---- The reminder section ----
  static constexpr double kReminderHeaderY = 232, kShutNotesY = 285;
  int currAlarmSelectedIndex() const { return currAlarmSelectedIndex_; }
  // The index follows the entry's reminder way when it is one of the four
  // (the form's refresh); any other value keeps it.
  void refreshAlarmIndex();
  bool alarmShow() const { return alarmShow_; }
  // Quarter turns of the header's arrow from its first position.
  int arrowQuarterTurns() const { return arrowTurns_; }
  void toggleAlarm();
  struct ReminderLayout {
    double wayY = kReminderHeaderY, startY = kReminderHeaderY, endY = kReminderHeaderY, notesY = kShutNotesY;
    bool wayShown = false, startShown = false, endShown = false;
    bool operator==(const ReminderLayout&) const = default;
  };
  // Where the rows lie: under the header while shut; open, by the
  // reminder way (the time rows the way uses shown).
  ReminderLayout reminderLayout() const;
  // The header's value: empty while open, the way's text while shut (none
  // keeps the label's text).
  std::optional<std::string> reminderHeaderText() const;

  // ---- Recipients ----
  // The names of the entry's recipients, joined by ","; an id the
  // directory does not know shows nothing but stays a recipient. An entry
  // with no recipient at all takes `preset` (a person id and name) when
  // there is one: then true, and the caller forgets the preset, so that
  // only this form takes it.
  bool refreshRecipients(const NameOf& nameOf, const std::optional<Person>& preset);
  // The same with the directory's names and the preset person the person
  // actions left (the session's scheduleHandOver()), which is forgotten
  // once this form has taken it.
  void refreshRecipients();
  const std::string& recipientText() const { return recipientText_; }
  // "nimbra:Browser:HRMRESOURCE:1:" and the recipients.
  std::string pickerLink() const { return kPickerLink + entry_.touser; }
  // The picker's answer: OK (type 0) with people makes them the
  // recipients; an empty answer, or the picker's back (type 2), changes
  // nothing. True when the recipients changed.
  bool selectedPerson(const std::vector<services::PickedPerson>& persons, int type);

  // ---- The rows ----
  // The rows that choose or fold (an icon or none, a name, a value, an
  // arrow and a button over the whole row), in the order they are laid
  // on the form: the reminder header last, over the rows folded under it.
  enum class Row { Recipient, Type, Urgency, AlarmWay, BeforeStart, BeforeEnd, Alarm };
  struct RowPlan {
    Row row;
    int tag;
    double y;
    const char* icon;  // none for nullptr
    platform::Rect iconFrame;
    const char* name;  // a localisation key; none for nullptr
    int nameTag;
    int valueTag;
    int buttonTag;
  };
  static const std::vector<RowPlan>& chooserRows();

  // What the rows show after a refresh; none keeps a label's text.
  struct RowTexts {
    std::optional<std::string> startDay, startTime, endDay, endTime;
    std::string recipients;
    std::optional<std::string> type, urgency, alarmHeader, alarmWay, beforeStart, beforeEnd;
    platform::Color urgencyColour;
  };
  // The reminder index follows the entry's way first (refreshAlarmIndex);
  // the header names the way only while the section is shut.
  RowTexts refresh(const Unit& unit);

  // ---- Save, delete, finish ----
  // Takes the typed title and notes into the entry, then says what keeps
  // it from being saved: the title missing, or a start that is not before
  // (or at) the end; none when it can go.
  std::optional<std::string> checkForSave(const std::string& title, const std::string& notes);
  // "create" for a new entry, "edit" for a stored one.
  std::string saveOperation() const;

  // The schedule's combining operation on the entry for the module
  // `address`: the row written here first, then the server and the
  // calendar (ScheduleServer::operateSchedule). `ended` runs once, on the
  // main thread: a success, or the failure whose message the user reads
  // (the server's words, or the reason the call or the phone failed).
  using Ended = std::function<void(const platform::Result<void>& outcome)>;
  // The save: "create" or "edit" (saveOperation()).
  //
  // A new entry's save is a write the user can repeat: it goes under the
  // draft's key, and when its answer was lost (answerLost()) the next save
  // first asks the server's list of the entry's day for the entry last
  // sent (ScheduleServer::findKept). Found, nothing is sent again and the
  // save is done (foundKept()), or, when the user changed the draft since,
  // the changes go as an edit of that entry; not found, the entry goes
  // again under the same key; a list that did not come sends nothing and
  // says so, and the next save asks again.
  void save(const ModuleAddress& address, Ended ended);
  // The last save ended without an answer that says whether the server
  // kept the entry: the screen says it may have.
  bool answerLost() const { return repeat_->write.unsure(); }
  // The last save found the entry on the server: nothing was sent twice.
  bool foundKept() const { return repeat_->foundKept; }
  // Whether two drafts send the same words.
  static bool sameSave(const ScheduleData& a, const ScheduleData& b);
  // A delete ("del") or finish ("over").
  void operate(const ModuleAddress& address, const std::string& operation, Ended ended);

 private:
  ScheduleData entry_;
  std::vector<std::string> typeValues_, typeNames_;
  std::string recipientText_;
  ChooserState choosers_[3];
  int currAlarmSelectedIndex_ = 0;
  bool alarmShow_ = false;
  int arrowTurns_ = 0;
  // The schedule's server of the user's database, taken at each operation.
  ScheduleServer server_;
  // The new entry's write, kept with the draft; shared with the saves
  // still out, which may end after the form went.
  struct Repeat {
    RepeatableWrite write;
    ScheduleData sent;      // the draft as last sent as a new entry
    std::string keptId;     // the server's id of the entry found kept
    bool foundKept = false;
  };
  std::shared_ptr<Repeat> repeat_ = std::make_shared<Repeat>();
};

}  // namespace nimbra
