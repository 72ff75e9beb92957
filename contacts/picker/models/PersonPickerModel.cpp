/*
 * Turns a picker link into a choice mode and preset ids, maps settings and sizes to the tabs and
 * title, and keeps the people chosen. applyLink sets the mode that startWith and take branch on,
 * so it comes before them. The people and login lists are edited in place behind shared pointers,
 * so other holders see each change. Login ids come only from ticks in multiple choice.
 */
#include "contacts/picker/models/PersonPickerModel.h"

#include <algorithm>

#include "platform/base/Strings.h"

namespace nimbra::contacts {

namespace {

// Empty pieces are kept so that field positions hold: "a::b" gives "a", "" and "b", and an empty
// text gives one empty piece.
std::vector<std::string> cut(std::string_view text, char at) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(at, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

PickerLink readPickerLink(const std::optional<std::string>& link) {
  PickerLink out;
  if (!link) return out;
  const auto fields = cut(*link, ':');
  // Fields 3 and 4 are read below, so five is the least: "nimbra:Browser:HRMRESOURCE:0:12" is
  // single choice with preset "12".
  if (fields.size() < 5) return out;
  out.single = fields[3] == "0";
  if (out.single) {
    if (!fields[4].empty()) out.presetIds.push_back(fields[4]);
    return out;
  }
  for (auto& id : cut(fields[4], ','))
    if (!id.empty()) out.presetIds.push_back(std::move(id));
  return out;
}

const PickerTab& firstTab(const std::string& hrmbtnshow) {
  if (hrmbtnshow == "0") return kPeoplePickerTab;
  if (hrmbtnshow == "2") return kOrgPickerTab;
  return kGroupsPickerTab;
}

const PickerTab* tabOfFanIndex(int index) {
  switch (index) {
    case 0:
      return &kPeoplePickerTab;
    case 1:
      return &kOrgPickerTab;
    case 2:
      return &kGroupsPickerTab;
    default:
      return nullptr;
  }
}

// On a width of 320, a title 100 wide fits under 196 and starts at x 110, with the arrow at 217.5;
// one 200 wide starts at 54 and is cut to 196.
TitleLayout titleLayout(platform::Size text, double w) {
  TitleLayout out;
  const double y = (44 - text.height) / 2;
  if (text.width < w - 124)
    out.title = platform::Rect((w - text.width) / 2, y, text.width, text.height);
  else
    out.title = platform::Rect(54, y, w - 124, text.height);
  out.hint = platform::Rect(out.title.maxX() + 7.5, 19, 7.5, 6);
  return out;
}

double groupListHeight(size_t names) { return names < 6 ? 35.0 * static_cast<double>(names) : 175.0; }

// A null selection is replaced by a fresh one, so the other methods use selection_ unchecked.
PickerChoice::PickerChoice(std::shared_ptr<SharedSelection> selection)
    : selection_(selection ? std::move(selection) : std::make_shared<SharedSelection>()) {}

void PickerChoice::applyLink(const PickerLink& link) {
  single_ = link.single;
  if (single_) {
    // The one preset replaces whatever a previous picker left.
    if (link.presetIds.empty())
      selection_->clearSelect();
    else
      selection_->setSelect(link.presetIds.front());
    return;
  }
  selection_->addSelectArray(link.presetIds);
}

void PickerChoice::startWith(PersonList people) {
  for (const auto& person : people)
    if (person) person->setIsClicked(std::string("1"));
  // Nulls go before the cut to one person, or a leading null would be the one kept.
  std::erase(people, nullptr);
  if (single_ && people.size() > 1) people.resize(1);
  *chosen_ = std::move(people);
}

PickerChoice::Taken PickerChoice::take(const QuelorPersonModePtr& person) {
  Taken out;
  if (!person) return out;
  // Read before the single branch unticks the former choice, which may be this same record.
  const bool ticked = person->isClicked() == std::optional<std::string>("1");
  const std::string id = person->uId().value_or("");
  if (single_) {
    selection_->clearSelect();
    out.fly = ticked;
    if (!chosen_->empty() && chosen_->front()) chosen_->front()->setIsClicked(std::nullopt);
    out.reloadTab = true;
    chosen_->clear();
    if (ticked) {
      chosen_->push_back(person);
      selection_->addSelect(id);
    }
    return out;
  }
  // The box the person sees is what he means: a tick takes him in, a box
  // emptied takes him out, whatever the choice held before. Were the two
  // ever apart (a box drawn empty for someone chosen), a tap that shows a
  // tick must not take him out.
  const auto ids = getSelectedPersonId();
  // Compared by id, not by record, so a second record of the same person is not added again.
  const bool held = std::find(ids.begin(), ids.end(), id) != ids.end();
  if (!ticked) {
    if (held) removeSelectedPersonsWithId(platform::longLongValue(id));
    // Runs even when nobody was held: a preset id can be in the selection without a person in the
    // choice.
    selection_->removeSelect(id);
    return out;
  }
  if (!held) {
    chosen_->push_back(person);
    if (const auto login = person->loginid(); login && !login->empty()) loginIds_->push_back(*login);
  }
  // Checked apart from the choice, since the tab may already have added the id.
  if (!selection_->isSelect(id)) selection_->addSelect(id);
  return out;
}

void PickerChoice::removeSelectedPersonsWithId(int64_t id) {
  auto it = std::find_if(chosen_->begin(), chosen_->end(), [id](const QuelorPersonModePtr& p) {
    return p && platform::longLongValue(p->uId().value_or("")) == id;
  });
  if (it == chosen_->end()) return;
  // Taken before the erase, which invalidates the iterator.
  const auto login = (*it)->loginid();
  chosen_->erase(it);
  if (login && !login->empty()) std::erase(*loginIds_, *login);
}

std::vector<std::string> PickerChoice::getSelectedPersonId() const {
  std::vector<std::string> out;
  // A null person yields an empty id, so positions match the chosen list.
  for (const auto& person : *chosen_) out.push_back(person ? person->uId().value_or("") : "");
  return out;
}

}  // namespace nimbra::contacts
