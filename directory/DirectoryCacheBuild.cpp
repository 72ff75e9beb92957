#include "directory/DirectoryCacheBuild.h"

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

// People from a list of keyed archives, read element by element. Empty
// when the text is no such list.
template <class Feed>
CacheBuildResult::PersonList unarchivePeople(Feed&& feed) {
  CacheBuildResult::PersonList people;
  platform::JsonListReader reader([&](Value&& archived) {
    if (archived.is_object())
      people.push_back(std::make_shared<QuelorPersonMode>(platform::Archive::unarchive<QuelorPersonMode>(archived)));
  });
  if (!feed(reader) || !reader.complete()) people.clear();
  return people;
}

// All people: where they were just stored when they changed in this run;
// else the cached list, restored from its defaults copy when the entry has
// expired; the database when neither holds any.
CacheBuildResult::PersonList allPeople(const CacheBuildInput& input) {
  CacheBuildResult::PersonList people;
  if (!input.peopleChanged && input.global) {
    if (input.global->hasObjectForKey(NetAccess::kGlobalAllPerson)) {
      people = unarchivePeople([&](auto& reader) {
        return input.global->store().readObjectStreaming(NetAccess::kGlobalAllPerson, reader);
      });
    } else if (auto copy = defaults().dataForKey(defaultsCopyKey(input.prefix, NetAccess::kGlobalAllPerson));
               copy && !copy->empty()) {
      people = unarchivePeople([&](auto& reader) { return Value::sax_parse(copy->begin(), copy->end(), &reader); });
      if (!people.empty())
        (void)input.global->store().setObjectStreaming(
            NetAccess::kGlobalAllPerson,
            [&](const auto& write) {
              return write(std::string_view(reinterpret_cast<const char*>(copy->data()), copy->size()));
            },
            NetAccess::kGlobalTimeout);
    }
  }
  if (people.empty()) people = QuelorDBUtils::queryData();
  return people;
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

  CacheBuildResult::PersonList people = allPeople(input);
  result.peopleSections = std::make_shared<const PersonSections>(secondSections(people));
  result.dict = std::make_shared<const services::AvatarDictionary>(avatarsOf(people));
  (void)defaults().synchronize();
  return result;
}

}  // namespace nimbra
