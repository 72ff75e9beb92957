#pragma once
// The directory store as the core sees it: app/Wiring.cpp registers this as
// services::DirectoryServices, so the core and the floors below the
// directory can read the per-server directory database and its person
// records without depending on this folder.
#include <memory>

#include "core/Services.h"
#include "directory/PeopleSearch.h"

namespace nimbra {

std::shared_ptr<services::DirectoryServices> makeDirectoryServices();

// The search index of `people`, for a list no other thread reaches yet
// (called where the list is made, before it is handed out): the index the
// store read with the people when `people` is the list this thread's last
// queryData() made (the keys stored with them), else folded now.
std::shared_ptr<const directory::PeopleIndex> indexOfPeople(const directory::PersonList& people);

}  // namespace nimbra
