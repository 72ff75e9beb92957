#pragma once
// The directory store as the core sees it: app/Wiring.cpp registers this as
// services::DirectoryServices, so the core's request helper can read the
// per-server directory database and its person records without depending on
// this folder.
#include <memory>

#include "core/Services.h"

namespace nimbra {

std::shared_ptr<services::DirectoryServices> makeDirectoryServices();

}  // namespace nimbra
