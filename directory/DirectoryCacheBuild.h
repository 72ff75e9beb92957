#pragma once
// The directory cache build: what the pickers show without touching the
// database, made once per completed sync run, off the main thread.
//
//   - the organisation tree and the list of all people stay the request
//     helper's (NetAccess builds them after each people download); the
//     build only puts them back into the global key-value cache ("arForTable",
//     "array") when those entries have expired, from the helper's tree or
//     the user-defaults copies;
//   - the groups ("groupNameArray") and the members of the current group
//     ("groupArray_<id>") are read from the database and stored in the
//     global cache and as user-defaults copies, keyed "<prefix>_<key>";
//   - the A-Z sections of the members, and the avatar dictionary of all
//     people (read from the store as ids and addresses: the people
//     themselves are the helper's list, never copied here).
//
// buildDirectoryCache() takes everything it needs by value and returns new
// lists only: it runs on the directory's queue while screens read the old
// lists on the main thread, and it never reads a record a screen may hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/NetAccess.h"
#include "directory/PersonSections.h"
#include "directory/QuelorGroupMode.h"
#include "directory/QuelorPersonMode.h"
#include "platform/base/PackedValue.h"
#include "workflow/WorkflowServices.h"

namespace nimbra {

inline constexpr const char* kCacheGroupNames = "groupNameArray";
// The cache key of a group's members: "groupArray_<id>".
std::string groupCacheKey(int64_t groupId);
// The user-defaults key of a cache entry's copy: "<prefix>_<key>".
std::string defaultsCopyKey(const std::string& prefix, const std::string& key);

struct CacheBuildInput {
  std::string prefix;          // host_port, or the host alone
  int32_t groupRow = 0;        // position of the current group among the group ids
  int64_t groupId = 0;         // the current group so far
  std::shared_ptr<const platform::PackedValue> tree;  // the helper's tree now (may be empty)
  std::shared_ptr<NetAccessCache> global;             // NetAccess::globalCache()
};

struct CacheBuildResult {
  using PersonList = std::vector<QuelorPersonModePtr>;
  std::shared_ptr<const std::vector<QuelorGroupModePtr>> groups;
  int64_t groupId = 0;
  std::shared_ptr<const PersonList> members;
  std::shared_ptr<const PersonSections> groupSections;
  std::shared_ptr<const services::AvatarDictionary> dict;
};

CacheBuildResult buildDirectoryCache(const CacheBuildInput& input);

// Person id -> avatar address of `people` (people without either have no
// entry).
services::AvatarDictionary avatarsOf(const std::vector<QuelorPersonModePtr>& people);

}  // namespace nimbra
