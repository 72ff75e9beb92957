#include "directory/DirectoryCacheBuild.h"

#include "directory/DirectorySql.h"
#include "directory/QuelorDBUtils.h"
#include "platform/base/Archive.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"

namespace nimbra {

using platform::Value;

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

template <class Record>
Value archiveList(const std::vector<std::shared_ptr<Record>>& records) {
  Value list = Value::array();
  for (const auto& record : records)
    if (record) list.push_back(platform::Archive::archive(*record));
  return list;
}

// A list stored in the global cache and, as the data of its archive text,
// in the user defaults. Copies of lists in memory: one that cannot be
// written costs the next build a database read.
void storeList(const CacheBuildInput& input, const std::string& key, const Value& archived) {
  if (input.global) (void)input.global->setObject(archived, key, NetAccess::kGlobalTimeout);
  (void)defaults().setData(platform::bytesOf(archived.dump(-1, ' ', false, Value::error_handler_t::replace)),
                           defaultsCopyKey(input.prefix, key));
}

// Puts the organisation tree back into the global cache when its entry has
// expired: from the helper's tree in memory, else from the defaults copy.
void restoreTree(const CacheBuildInput& input) {
  if (!input.global || input.global->hasObjectForKey(NetAccess::kGlobalOrgTree)) return;
  if (input.tree && input.tree->root().isArray() && input.tree->root().size() > 0) {
    (void)input.global->store().setObjectStreaming(
        NetAccess::kGlobalOrgTree, [&](const auto& write) { return input.tree->writeJson(write); },
        NetAccess::kGlobalTimeout);
    return;
  }
  auto copy = defaults().arrayForKey(defaultsCopyKey(input.prefix, NetAccess::kGlobalOrgTree));
  if (copy && !copy->empty()) (void)input.global->setObject(*copy, NetAccess::kGlobalOrgTree, NetAccess::kGlobalTimeout);
}

// Puts the list of all people back into the global cache when its entry has
// expired, from the defaults copy. The copy is checked to be a list of
// keyed archives, element by element, without making the records: the
// request helper holds the one list of all people the screens read.
void restorePeople(const CacheBuildInput& input) {
  if (!input.global || input.global->hasObjectForKey(NetAccess::kGlobalAllPerson)) return;
  auto copy = defaults().dataForKey(defaultsCopyKey(input.prefix, NetAccess::kGlobalAllPerson));
  if (!copy || copy->empty()) return;
  size_t people = 0;
  platform::JsonListReader reader([&](Value&& archived) {
    if (archived.is_object()) ++people;
  });
  if (!Value::sax_parse(copy->begin(), copy->end(), &reader) || !reader.complete() || people == 0) return;
  (void)input.global->store().setObjectStreaming(
      NetAccess::kGlobalAllPerson,
      [&](const auto& write) { return write(std::string_view(reinterpret_cast<const char*>(copy->data()), copy->size())); },
      NetAccess::kGlobalTimeout);
}

// Person id -> avatar address of every stored person, read as two columns:
// no record of a person is made for it.
services::AvatarDictionary storedAvatars() {
  services::AvatarDictionary avatars;
  (void)directory_detail::readRows(
      "SELECT resourceid, HeaderURL FROM HrmResource WHERE HeaderURL IS NOT NULL AND HeaderURL != ''", {},
      [&](const platform::Statement& s) {
        const std::string_view url = s.textView(1);
        if (!url.empty()) avatars.insert_or_assign(std::string(s.textView(0)), std::string(url));
      });
  return avatars;
}

}  // namespace

std::string groupCacheKey(int64_t groupId) { return "groupArray_" + std::to_string(groupId); }

std::string defaultsCopyKey(const std::string& prefix, const std::string& key) { return prefix + "_" + key; }

services::AvatarDictionary avatarsOf(const std::vector<QuelorPersonModePtr>& people) {
  services::AvatarDictionary avatars;
  avatars.reserve(people.size());
  for (const auto& person : people) {
    if (!person) continue;
    auto id = person->textView(QuelorPersonMode::kUId);
    auto url = person->textView(QuelorPersonMode::kHeadUrl);
    if (id && url && !id->empty() && !url->empty()) avatars.insert_or_assign(std::string(*id), std::string(*url));
  }
  return avatars;
}

CacheBuildResult buildDirectoryCache(const CacheBuildInput& input) {
  CacheBuildResult result;
  restoreTree(input);

  // Groups, then the current group and its members: small, read from the
  // database at every build, so a change of groups shows at once.
  auto groups = QuelorDBUtils::queryDataGroupByGroupID();
  storeList(input, kCacheGroupNames, archiveList(groups));
  result.groups = std::make_shared<const std::vector<QuelorGroupModePtr>>(std::move(groups));

  const std::vector<std::string> ids = QuelorDBUtils::queryDataGroupID();
  // A position past the ids (a screen's own list may be longer) keeps the
  // group there was.
  result.groupId = input.groupRow >= 0 && static_cast<size_t>(input.groupRow) < ids.size()
                       ? platform::longLongValue(ids[static_cast<size_t>(input.groupRow)])
                       : input.groupId;
  CacheBuildResult::PersonList members;
  if (!ids.empty()) {
    members = QuelorDBUtils::queryDataForGroupid(result.groupId);
    storeList(input, groupCacheKey(result.groupId), archiveList(members));
  }
  result.groupSections = std::make_shared<const PersonSections>(firstSections(members));
  result.members = std::make_shared<const CacheBuildResult::PersonList>(std::move(members));

  // The avatars of all people from the store. The people themselves are
  // the request helper's list: a second list of a whole directory here
  // would double what a sync holds at its peak.
  restorePeople(input);
  result.dict = std::make_shared<const services::AvatarDictionary>(storedAvatars());
  (void)defaults().synchronize();
  return result;
}

}  // namespace nimbra
