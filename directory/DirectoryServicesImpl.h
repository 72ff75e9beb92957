#pragma once
// The directory store as the core sees it: the application registers this
// at start with DirectoryServices::setShared(makeDirectoryServices()), so the
// core's request helper can read the per-server directory database and its
// person records without depending on this folder.
#include <memory>

#include "core/NeighbourServices.h"

namespace nimbra {

std::shared_ptr<DirectoryServices> makeDirectoryServices();

}  // namespace nimbra
