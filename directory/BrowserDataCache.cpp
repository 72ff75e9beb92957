// The directory lists of the shared directory object: the cache build
// started by the tick, and the readers.
#include <unordered_set>

#include "core/Services.h"
#include "directory/BrowserData.h"
#include "directory/PersonLists.h"
#include "platform/base/NotificationCenter.h"

namespace nimbra {

// The copy is made under the lock but shares the lists it points to, so a reader keeps its own set
// alive after applyCache has put newer ones in place.
BrowserData::Lists BrowserData::lists() const {
  std::lock_guard lock(listsMutex_);
  return lists_;
}

// Everything the build needs is gathered here before it is posted, so the work on the queue reads
// neither this object nor PersonLists.
void BrowserData::startCacheBuild() {
  state_.isCaching = true;
  // The home hides its loading indicator: the directory is there.
  platform::NotificationCenter::defaultCenter().post(services::notification::kHideLoading);

  CacheBuildInput input;
  input.prefix = cachePubilcKey_;
  input.tree = PersonLists::sharedInstance()->orgArray();
  input.global = NetAccess::globalCache();
  {
    std::lock_guard lock(listsMutex_);
    input.groupRow = lists_.groupRow;
    input.groupId = lists_.groupId;
  }
  // The number lets applyCache tell the newest build from one that a later start has overtaken.
  const uint64_t build = ++build_;
  platform::postTaskAndReply(
      queue_.get(), weakFactory_.weak(), [input = std::move(input)] { return buildDirectoryCache(input); },
      [build, consumed = state_.isHrmResourceChanged](BrowserData& self, CacheBuildResult result) {
        self.applyCache(build, consumed, std::move(result));
      });
}

void BrowserData::applyCache(uint64_t build, bool consumedPeopleChange, CacheBuildResult result) {
  {
    // The new lists are whole: they replace the old ones in one step, even
    // when the state was reset meanwhile.
    std::lock_guard lock(listsMutex_);
    lists_.groups = std::move(result.groups);
    lists_.members = std::move(result.members);
    lists_.groupSections = std::move(result.groupSections);
    lists_.dict = std::move(result.dict);
    // The build derives this id from the row it was given: with ids 5, 8, 13, row 2 gives 13,
    // while row 7 keeps the earlier id. groupRow is left alone, since a screen may have moved it
    // meanwhile.
    lists_.groupId = result.groupId;
  }
  // If build 5 starts before build 4 replies, the reply of 4 still delivers its lists, but
  // isCaching stays set until 5 is applied.
  if (build != build_) return;
  state_.isCaching = false;
  state_.isCached = true;
  // The flag was copied when the build was posted. A people change first noted during the build
  // finds false here and stays pending.
  if (consumedPeopleChange) state_.isHrmResourceChanged = false;
}

// ---------------------------------------------------------------------------
// Readers

int32_t BrowserData::orgTableViewRow() const {
  std::lock_guard lock(listsMutex_);
  return lists_.groupRow;
}

// Only the position changes here; getGroupID and the member lists follow with the next build.
void BrowserData::setOrgTableViewRow(int32_t row) {
  std::lock_guard lock(listsMutex_);
  lists_.groupRow = row;
}

int64_t BrowserData::getGroupID() const {
  std::lock_guard lock(listsMutex_);
  return lists_.groupId;
}

PersonLists::SharedTree BrowserData::getOrgTreeData() const { return PersonLists::sharedInstance()->orgArray(); }

// The marks are written into the shared records themselves, not into copies.
PersonLists::SharedPersonList BrowserData::getAllArray() {
  platform::assertMainThread("BrowserData::getAllArray");
  PersonLists::SharedPersonList people = PersonLists::sharedInstance()->allPersonArray();
  const std::vector<std::string> selected = getSelect();
  // The set holds views into the strings of `selected`, which must stay unchanged while the set is
  // in use.
  const std::unordered_set<std::string_view> ids(selected.begin(), selected.end());
  for (const auto& person : *people) {
    if (!person) continue;
    auto id = person->textView(QuelorPersonMode::kUId);
    const std::string_view mark = id && ids.count(*id) ? "1" : "0";
    // A record keeps its texts packed: rewrite only the marks that change,
    // so showing the list again costs a read per person.
    if (person->textView(QuelorPersonMode::kIsClicked) != mark) person->setIsClicked(std::string(mark));
  }
  return people;
}

// Both the tree and the people are needed. progress() asks this first, so a filled directory
// counts as ready even during a sync run.
bool BrowserData::isDirectoryReady() const {
  const auto tree = getOrgTreeData();
  return tree && tree->root().isArray() && tree->root().size() > 0 &&
         !PersonLists::sharedInstance()->allPersonArray()->empty();
}

std::shared_ptr<const BrowserData::GroupList> BrowserData::getGroupNameData() const { return lists().groups; }

std::shared_ptr<const BrowserData::PersonList> BrowserData::getGroupData() const { return lists().members; }

namespace {
template <class Member>
std::shared_ptr<const Member> part(std::shared_ptr<const PersonSections> sections, const Member PersonSections::*member) {
  const Member* field = &((*sections).*member);
  // The result points at one field but owns the whole PersonSections. The address is taken before
  // the move, which leaves `sections` empty.
  return std::shared_ptr<const Member>(std::move(sections), field);
}
}  // namespace

std::shared_ptr<const BrowserData::Letters> BrowserData::getSectionData1() const {
  return part(lists().groupSections, &PersonSections::letters);
}
std::shared_ptr<const BrowserData::Divided> BrowserData::getDividedData1() const {
  return part(lists().groupSections, &PersonSections::divided);
}
// These names come from the sections of the current group's members, not from the list of all
// people.
std::shared_ptr<const BrowserData::Letters> BrowserData::getAllPersonData1() const {
  return part(lists().groupSections, &PersonSections::names);
}

std::shared_ptr<const services::AvatarDictionary> BrowserData::dict() { return lists().dict; }

void BrowserData::setDict(std::shared_ptr<const services::AvatarDictionary> dict) {
  // Null becomes an empty dictionary, so readers need no null check after this call.
  if (!dict) dict = std::make_shared<const services::AvatarDictionary>();
  std::lock_guard lock(listsMutex_);
  lists_.dict = std::move(dict);
}

// Built afresh at each call from the people in memory, whereas dict() hands out the stored
// dictionary.
std::shared_ptr<const services::AvatarDictionary> BrowserData::getDictionary() {
  platform::assertMainThread("BrowserData::getDictionary");
  return std::make_shared<const services::AvatarDictionary>(avatarsOf(*PersonLists::sharedInstance()->allPersonArray()));
}

}  // namespace nimbra
