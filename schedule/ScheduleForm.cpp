/*
 * Keeps the state of one schedule entry form and answers what the form shows, accepts and sends.
 * Choosers, wheels and the person picker write into a single entry, from which the row texts,
 * buttons and reminder layout are worked out again on request. loadData has to run before the type
 * chooser has rows, and checkForSave before save, because it is what puts the typed title and
 * notes into the entry. A save of a new entry also keeps a shared record of what was last sent, so
 * that a save repeated after a lost answer can look for the entry on the server before sending it
 * again.
 */
#include "schedule/ScheduleForm.h"

#include "core/Session.h"
#include "core/MobileUtils.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Dates.h"
#include "platform/base/Strings.h"
#include "schedule/ScheduleStore.h"

namespace nimbra {

namespace dates = platform::dates;
using platform::Color;

namespace {

// Ordered by the stored codes: urgency "1" is the first text, reminder way "0" the first of its
// own. The choosers rely on the same order, so moving a text changes the meaning of stored
// entries.
const char* const kUrgencies[] = {"一般", "重要", "紧急"};
const char* const kAlarmWays[] = {"手机", "不提醒", "短信", "邮件"};

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so
// callers have to skip blanks themselves.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(separator, from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out;
}

// None stands for both an empty text and one that does not fit the store's format; callers treat
// the two alike.
std::optional<double> parsed(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return dates::parse(text, ScheduleStore::kDateFormat);
}

}  // namespace

// A missing row id makes the entry new whatever canedit says, while look() goes by canedit alone
// for the controls and the save button. A new entry therefore needs canedit "1" as well before the
// user can fill it in.
ScheduleForm::Face ScheduleForm::face() const {
  if (entry_.ID.empty()) return Face::New;
  return entry_.canedit == "1" ? Face::Modify : Face::Check;
}

std::string ScheduleForm::titleKey() const {
  switch (face()) {
    case Face::New: return kNewTitle;
    case Face::Modify: return kModifyTitle;
    case Face::Check: return kCheckTitle;
  }
  return kNewTitle;
}

ScheduleForm::Look ScheduleForm::look() const {
  Look look;
  const bool stored = !entry_.ID.empty();
  const bool editable = entry_.canedit == "1";
  look.deleteShown = stored && editable;
  look.endShown = stored;
  look.endEnabled = stored && entry_.canfinish == "1";
  look.controlsEnabled = editable;
  look.saveShown = editable;
  // The finish button takes the full width exactly when it is shown and the delete button is not.
  look.endFullWidth = stored && !editable;
  return look;
}

void ScheduleForm::loadData(const std::vector<ScheduleType>& types) {
  // The two lists run in parallel, value and name at the same index, so they are cleared and
  // filled together.
  typeValues_.clear();
  typeNames_.clear();
  for (const ScheduleType& type : types) {
    const int id = platform::intValue(type.ID);
    // Ids 1 to 6 (and negative ones) are the server's own kinds, not offered.
    if (id != 0 && id < 7) continue;
    // Keeps the id as its original text, because the entry's type is later matched by exact text
    // and not by number.
    typeValues_.push_back(type.ID);
    typeNames_.push_back(type.name);
  }
  // Fills only empty fields, so a stored entry keeps its own values. With no type offered the type
  // stays empty.
  if (entry_.scheduletype.empty() && !typeValues_.empty()) entry_.scheduletype = typeValues_.front();
  if (entry_.urgentlevel.empty()) entry_.urgentlevel = "1";
  if (entry_.alarmway.empty()) entry_.alarmway = "1";
  refreshAlarmIndex();
}

std::optional<std::string> ScheduleForm::typeName() const {
  for (size_t i = 0; i < typeValues_.size(); ++i)
    if (typeValues_[i] == entry_.scheduletype) return typeNames_[i];
  return std::nullopt;
}

std::optional<std::string> ScheduleForm::urgencyText() const {
  const std::string& u = entry_.urgentlevel;
  // Only the three listed texts get here, so the index runs from 0 to 2; "3" gives '3' - '1' = 2.
  if (u == "1" || u == "2" || u == "3") return kUrgencies[u[0] - '1'];
  return std::nullopt;
}

Color ScheduleForm::urgencyColour() const {
  if (entry_.urgentlevel == "2") return Color::rgb255(255, 205, 92);
  if (entry_.urgentlevel == "3") return Color::rgb255(203, 130, 255);
  return Color::rgb255(191, 190, 191);
}

std::optional<int> ScheduleForm::alarmWayIndex() const {
  const std::string& w = entry_.alarmway;
  // The length test keeps a text such as "10" from passing as way 1, and the range test keeps the
  // result a valid index into kAlarmWays.
  if (w.size() == 1 && w[0] >= '0' && w[0] <= '3') return w[0] - '0';
  return std::nullopt;
}

std::optional<std::string> ScheduleForm::alarmWayText() const {
  if (auto index = alarmWayIndex()) return kAlarmWays[*index];
  return std::nullopt;
}

std::optional<std::string> ScheduleForm::reminderText(const std::string& minutes,
                                                      const std::function<std::string(const char*)>& unit) {
  const int m = platform::intValue(minutes);
  if (m <= 0) return std::nullopt;
  std::string out;
  // For 1570 minutes: 1570 / 1440 is 1 day, the remaining 130 minutes hold 2 hours, and 1570 % 60
  // leaves 10 minutes. A part that is 0 is left out, so 1440 shows the day alone.
  const int days = m / 1440, hours = (m % 1440) / 60, rest = m % 60;
  if (days >= 1) out += std::to_string(days) + unit("day");
  if (hours >= 1) out += std::to_string(hours) + unit("hour");
  if (rest >= 1) out += std::to_string(rest) + unit("minute");
  return out;
}

// ---- The date wheel ----

ScheduleForm::DateOpening ScheduleForm::dateOpening(DateField field, double now) const {
  DateOpening opening;
  const auto date = parsed(field == DateField::Start ? entry_.startdate : entry_.enddate);
  if (!date) {
    // The limits stay unset here, since there is no entry date to centre a range on.
    opening.date = now;
    return opening;
  }
  opening.date = *date;
  // The range is centred on the date the field holds now, so opening the wheel again after a pick
  // moves the limits along with it.
  opening.minimum = *date - kDateRange;
  opening.maximum = *date + kDateRange;
  opening.parsed = true;
  return opening;
}

// Writes the same format that parsed() reads, so a picked date can be opened, shown and checked
// again.
void ScheduleForm::pickDate(DateField field, double date) {
  (field == DateField::Start ? entry_.startdate : entry_.enddate) = dates::format(date, ScheduleStore::kDateFormat);
}

// ---- Lead times ----

ScheduleForm::Lead ScheduleForm::splitLead(const std::string& minutes) {
  const int v = platform::intValue(minutes);
  if (v <= 0) return {};
  // 15839 minutes gives 10 days, 23 hours and 59 minutes, the longest time that fits. 15840 gives
  // 11 days, one more than the last row, and is cut back to those same rows.
  Lead lead{v / 1440, (v % 1440) / 60, v % 60};
  // Past ten days the wheels stand on their last rows.
  if (lead.days >= kLeadDays) lead = {kLeadDays - 1, kLeadHours - 1, kLeadMinutes - 1};
  return lead;
}

// Undoes splitLead for times from 0 up to kLongestLead. Wheels at zero give "0" and not an empty
// text.
std::string ScheduleForm::joinedLead(const Lead& lead) {
  return std::to_string(lead.days * 1440 + lead.hours * 60 + lead.minutes);
}

// Unlike reminderText, it gives an empty text and not none when all parts are 0, so a label can
// always be set from it.
std::string ScheduleForm::leadLabel(const Lead& lead, const std::function<std::string(const char*)>& unit) {
  std::string out;
  if (lead.days >= 1) out += std::to_string(lead.days) + unit("day");
  if (lead.hours >= 1) out += std::to_string(lead.hours) + unit("hour");
  if (lead.minutes >= 1) out += std::to_string(lead.minutes) + unit("minute");
  return out;
}

const std::string& ScheduleForm::leadOf(LeadField field) const {
  return field == LeadField::Start ? entry_.alarmstart : entry_.alarmend;
}

bool ScheduleForm::closeLead(LeadField field, const Lead& chosen, bool turned) {
  // A reference into the entry, so the assignment below changes the stored field itself.
  std::string& stored = field == LeadField::Start ? entry_.alarmstart : entry_.alarmend;
  // The wheels stood on their last rows only because they cannot show the
  // stored time; closing them untouched is no choice of that.
  if (!turned && platform::intValue(stored) > kLongestLead) return false;
  // With "20000" stored the wheels show 10 days 23:59: closed untouched, the text stays "20000";
  // once turned, the chosen time replaces it. True is returned even when the new text equals the
  // old.
  stored = joinedLead(chosen);
  return true;
}

// ---- Choosers ----

std::vector<std::string> ScheduleForm::chooserValues(Chooser which) const {
  // Has to match chooserTexts row for row, since a tapped row number is turned into a value
  // through this list.
  switch (which) {
    case Chooser::Type: return typeValues_;
    case Chooser::Urgency: return {"1", "2", "3"};
    case Chooser::AlarmWay: return {"0", "1", "2", "3"};
  }
  return {};
}

std::vector<std::string> ScheduleForm::chooserTexts(Chooser which) const {
  switch (which) {
    case Chooser::Type: return typeNames_;
    case Chooser::Urgency: return {std::begin(kUrgencies), std::end(kUrgencies)};
    case Chooser::AlarmWay: return {std::begin(kAlarmWays), std::end(kAlarmWays)};
  }
  return {};
}

const char* ScheduleForm::chooserTitleKey(Chooser which) {
  switch (which) {
    case Chooser::Type: return "SelectType";
    case Chooser::Urgency: return "Select Emergency degree";
    case Chooser::AlarmWay: return "Select the remindway";
  }
  return "";
}

void ScheduleForm::openChooser(Chooser which) {
  ChooserState& state = choosers_[static_cast<int>(which)];
  const std::string& value = which == Chooser::Type      ? entry_.scheduletype
                             : which == Chooser::Urgency ? entry_.urgentlevel
                                                         : entry_.alarmway;
  // Drops a mark left by a tap that was never confirmed. If the entry's value is not in the list,
  // the mark stays empty and index keeps its earlier row.
  state.marked.reset();
  const auto values = chooserValues(which);
  for (size_t k = 0; k < values.size(); ++k)
    if (values[k] == value) {
      state.marked = static_cast<int>(k);
      state.index = static_cast<int>(k);
      break;
    }
}

void ScheduleForm::tapChooserRow(Chooser which, int row) {
  // A row outside the list is ignored and the earlier mark stands. A valid tap sets only the mark;
  // index and the entry wait for chooserOk.
  if (row < 0 || row >= static_cast<int>(chooserValues(which).size())) return;
  choosers_[static_cast<int>(which)].marked = row;
}

bool ScheduleForm::chooserOk(Chooser which) {
  ChooserState& state = choosers_[static_cast<int>(which)];
  // Nothing marked (a value the list lacks, untouched): OK keeps the value
  // rather than writing whatever row was applied last.
  if (!state.marked || !state.pending) return false;
  state.index = *state.marked;
  // The list is read afresh, because loadData may have replaced the types since the row was
  // marked; the bounds test below covers a list that became shorter.
  const auto values = chooserValues(which);
  if (state.index >= static_cast<int>(values.size())) return false;
  const std::string& value = values[static_cast<size_t>(state.index)];
  switch (which) {
    case Chooser::Type: entry_.scheduletype = value; break;
    case Chooser::Urgency: entry_.urgentlevel = value; break;
    case Chooser::AlarmWay:
      entry_.alarmway = value;
      // Values "0" to "3" sit on rows 0 to 3, so the row number is also the way's index, and
      // reminderLayout follows the choice without waiting for a refresh.
      currAlarmSelectedIndex_ = state.index;
      break;
  }
  return true;
}

// ---- The reminder section ----

void ScheduleForm::refreshAlarmIndex() {
  if (auto index = alarmWayIndex()) currAlarmSelectedIndex_ = *index;
}

void ScheduleForm::toggleAlarm() {
  alarmShow_ = !alarmShow_;
  // One turn forward on opening and one back on closing: the section starts shut, so the count
  // moves between 0 and 1.
  arrowTurns_ += alarmShow_ ? 1 : -1;
}

ScheduleForm::ReminderLayout ScheduleForm::reminderLayout() const {
  ReminderLayout layout;
  // Shut, the defaults of the struct apply: every reminder row at the header's height and hidden,
  // the notes at kShutNotesY.
  if (!alarmShow_) return layout;
  layout.wayShown = true;
  layout.wayY = 269;
  // The index comes from alarmWayIndex or from the chooser, both limited to 0 to 3, so the default
  // branch stands for 2 and 3.
  switch (currAlarmSelectedIndex_) {
    case 0:  // phone: a lead before the start
      layout.startShown = true;
      layout.startY = 306;
      layout.notesY = 362;
      break;
    case 1:  // no reminder
      layout.notesY = 324;
      break;
    default:  // SMS, e-mail: both leads
      layout.startShown = layout.endShown = true;
      layout.startY = 306;
      layout.endY = 343;
      layout.notesY = 400;
      break;
  }
  return layout;
}

std::optional<std::string> ScheduleForm::reminderHeaderText() const {
  if (alarmShow_) return std::string();
  return alarmWayText();
}

std::optional<std::string> ScheduleForm::dayText(const std::string& date) {
  const auto time = parsed(date);
  if (!time) return std::nullopt;
  return dates::format(*time, "MM月dd日") + MobileUtils::getFormatterWeekDay(*time);
}

std::optional<std::string> ScheduleForm::timeText(const std::string& date) {
  const auto time = parsed(date);
  if (!time) return std::nullopt;
  return dates::format(*time, "HH:mm");
}

bool ScheduleForm::refreshRecipients(const NameOf& nameOf, const std::optional<Person>& preset) {
  std::vector<std::string> names;
  for (const std::string& id : split(entry_.touser, ',')) {
    // Splitting an empty touser yields one empty piece, which must not be looked up as an id.
    if (id.empty()) continue;
    // An empty nameOf is allowed and counts as knowing nobody.
    if (auto name = nameOf ? nameOf(id) : std::nullopt) names.push_back(*name);
  }
  // The preset person is for an entry without recipients; an entry whose
  // ids the directory does not know keeps them.
  if (entry_.touser.empty() && preset && !preset->id.empty()) {
    entry_.touser = preset->id;
    recipientText_ = preset->name;
    return true;
  }
  // Lists known names only, so it can name fewer people than touser holds, or be empty while
  // touser is not.
  recipientText_ = joined(names);
  return false;
}

bool ScheduleForm::selectedPerson(const std::vector<services::PickedPerson>& persons, int type) {
  // The picker's back leaves the recipients as they were; only OK chooses.
  if (type == 2 || persons.empty()) return false;
  // The picked people replace the earlier recipients and are not added to them. The names come
  // with the answer, so no directory lookup is needed.
  std::vector<std::string> ids, names;
  for (const auto& p : persons) {
    ids.push_back(p.uId);
    names.push_back(p.name);
  }
  entry_.touser = joined(ids);
  recipientText_ = joined(names);
  return true;
}

std::optional<std::string> ScheduleForm::checkForSave(const std::string& title, const std::string& notes) {
  // Both texts go into the entry before the checks, so what the user typed is kept there even when
  // the save is refused.
  entry_.title = title;
  entry_.notes = notes;
  if (entry_.title.empty()) return std::string(kTitleMissing);
  const auto start = parsed(entry_.startdate), end = parsed(entry_.enddate);
  // A date that is empty or does not parse gets the same message as a start after the end. Equal
  // times pass.
  if (!start || !end || *start > *end) return std::string(kStartAfterEnd);
  return std::nullopt;
}

// Decided by the local row id, not by the server's id.
std::string ScheduleForm::saveOperation() const { return entry_.ID.empty() ? "create" : "edit"; }

void ScheduleForm::refreshRecipients() {
  auto directory = services::Registry::get<services::DirectoryServices>();
  NameOf nameOf = [directory](const std::string& id) -> std::optional<std::string> {
    // Without a directory service each id stays unnamed, but the preset person can still be taken.
    if (!directory) return std::nullopt;
    const auto people = directory->queryInformationByID(id);
    if (people.empty() || !people.front()) return std::nullopt;
    return directory->name(*people.front());
  };
  Session& data = Session::current();
  std::optional<Person> preset;
  if (!data.scheduleHandOver().ToUserId().empty()) preset = Person{data.scheduleHandOver().ToUserId(), data.scheduleHandOver().ToUserName()};
  // The handed-over person is cleared only when this entry took it; an entry that already has
  // recipients leaves it for a later form.
  if (refreshRecipients(nameOf, preset)) {
    data.scheduleHandOver().setToUserId("");
    data.scheduleHandOver().setToUserName("");
  }
}

// ---------------------------------------------------------------------------
// The rows

const std::vector<ScheduleForm::RowPlan>& ScheduleForm::chooserRows() {
  using platform::Rect;
  // The reminder rows lie under their header while folded shut.
  static const std::vector<RowPlan> rows = {
      {Row::Recipient, kRecipientRow, 104, "icon_form_user", Rect(18, 13, 13, 12), "recipient", 100302,
       kRecipientValueTag, kRecipientButtonTag},
      {Row::Type, kTypeRow, 158, "icon_form_type", Rect(20, 15, 8, 8), "Type", 100402, kTypeValueTag,
       kTypeButtonTag},
      {Row::Urgency, kUrgencyRow, 195, nullptr, Rect(), "Emergency degree", 100502, kUrgencyValueTag,
       kUrgencyButtonTag},
      {Row::AlarmWay, kAlarmWayRow, kReminderHeaderY, nullptr, Rect(), nullptr, 0, kAlarmWayValueTag,
       kAlarmWayButtonTag},
      // The time rows have no icon: their name comes first.
      {Row::BeforeStart, kBeforeStartRow, kReminderHeaderY, nullptr, Rect(), "Before the start", 100801,
       kBeforeStartValueTag, kBeforeStartButtonTag},
      {Row::BeforeEnd, kBeforeEndRow, kReminderHeaderY, nullptr, Rect(), "Before the end", 100901,
       kBeforeEndValueTag, kBeforeEndButtonTag},
      {Row::Alarm, kAlarmRow, kReminderHeaderY, "icon_form_alarm", Rect(18, 12, 13, 13), "Remind the way", 100602,
       kAlarmValueTag, kAlarmButtonTag},
  };
  return rows;
}

ScheduleForm::RowTexts ScheduleForm::refresh(const Unit& unit) {
  RowTexts texts;
  texts.startDay = dayText(entry_.startdate);
  texts.startTime = timeText(entry_.startdate);
  texts.endDay = dayText(entry_.enddate);
  texts.endTime = timeText(entry_.enddate);
  // Shows the text last worked out by refreshRecipients or selectedPerson, so one of them has to
  // run before this for the names to be current.
  texts.recipients = recipientText_;
  texts.type = typeName();
  texts.urgency = urgencyText();
  texts.urgencyColour = urgencyColour();
  // Has to come before the caller asks for reminderLayout, which reads the index and not the
  // entry's reminder way.
  refreshAlarmIndex();
  if (auto way = alarmWayText()) {
    if (!alarmShow_) texts.alarmHeader = way;
    texts.alarmWay = way;
  }
  texts.beforeStart = reminderText(entry_.alarmstart, unit);
  texts.beforeEnd = reminderText(entry_.alarmend, unit);
  return texts;
}

// ---------------------------------------------------------------------------
// Save, delete, finish through the server

bool ScheduleForm::sameSave(const ScheduleData& a, const ScheduleData& b) {
  // Compares the contents a user fills in. The ids, the two permissions and isdeleted are left
  // out, so a draft does not count as changed just because one of those differs.
  return a.title == b.title && a.notes == b.notes && a.startdate == b.startdate && a.enddate == b.enddate &&
         a.urgentlevel == b.urgentlevel && a.touser == b.touser && a.scheduletype == b.scheduletype &&
         a.alarmway == b.alarmway && a.alarmstart == b.alarmstart && a.alarmend == b.alarmend;
}

void ScheduleForm::save(const ModuleAddress& address, Ended ended) {
  // An entry found on the server is edited from now on.
  if (entry_.EID.empty() && !repeat_->keptId.empty()) entry_.EID = repeat_->keptId;
  // Cleared at the start so that foundKept() speaks of this save and not of an earlier one.
  repeat_->foundKept = false;
  const std::string operation = saveOperation();
  // Saves of stored entries go straight out, without the draft's key or the search for a kept
  // entry.
  if (operation != ScheduleServer::kCreate) return operate(address, operation, std::move(ended));
  server_ = ScheduleServer::current();
  // The callbacks below capture this pointer and copies of the other values, never the form
  // itself, so they can still run once the form is gone.
  auto repeat = repeat_;
  auto send = [server = server_, address, repeat, ended](const ScheduleData& entry, const std::string& operation) {
    const bool create = operation == ScheduleServer::kCreate;
    // Noted before the call, so that after a lost answer there is a record to search for and to
    // compare the draft with. An edit leaves it alone.
    if (create) repeat->sent = entry;
    server.operateSchedule(
        address, entry, operation,
        [repeat, ended, create](platform::Result<void> outcome) {
          // Success settles the write. A failed create hands over its error, on which answerLost()
          // then depends; a failed edit does not touch the write's state.
          if (outcome) repeat->write.done();
          else if (create) repeat->write.ended(outcome.error());
          ended(outcome);
        },
        create ? repeat->write.key() : std::string());
  };
  // With no doubt left from an earlier send, the entry goes out at once and the search is skipped.
  if (!repeat->write.unsure()) return send(entry_, ScheduleServer::kCreate);
  // The last send's answer was lost: the server may have the entry, and
  // the list of its day says whether it does.
  server_.findKept(address, repeat->sent,
                   [send, repeat, draft = entry_, ended](platform::Result<std::optional<ScheduleData>> found) {
                     if (!found) {
                       // Keeps the error's code and puts the words about the unknown outcome
                       // before its message. The write is not marked done, so the doubt remains
                       // for the next save.
                       ended(platform::Error(found.error().code(),
                                             keptUnknownWords() + " " + found.error().message()));
                       return;
                     }
                     // Sends the draft as it was when this save began, including changes made
                     // since the lost send; it then becomes the new record of what was sent.
                     if (!*found) return send(draft, ScheduleServer::kCreate);
                     // The entry is known to be on the server, so the create is settled here,
                     // before any edit goes out; a failure of that edit does not bring the doubt
                     // back.
                     repeat->write.done();
                     repeat->keptId = (*found)->EID;
                     repeat->foundKept = true;
                     // Nothing changed since the lost send, so the save ends as a success without
                     // another call.
                     if (sameSave(draft, repeat->sent)) return ended({});
                     // What the user changed since goes to the entry the server has.
                     ScheduleData edit = draft;
                     // Only this copy gets the server's id here; the form's own entry takes it
                     // from keptId at its next save.
                     edit.EID = (*found)->EID;
                     send(edit, ScheduleServer::kEdit);
                   });
}

// Sends the entry as it stands, with no check of title or dates, and leaves the repeat record
// alone. It also carries the saves of stored entries. `ended` must hold a function, since it is
// called without a test.
void ScheduleForm::operate(const ModuleAddress& address, const std::string& operation, Ended ended) {
  server_ = ScheduleServer::current();
  server_.operateSchedule(address, entry_, operation,
                          [ended = std::move(ended)](platform::Result<void> outcome) { ended(outcome); });
}

}  // namespace nimbra
