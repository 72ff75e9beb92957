#include "platform/base/OnDemandLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

OnDemandLibrary::OnDemandLibrary(std::string feature, std::vector<std::string> files)
    : feature_(std::move(feature)), files_(std::move(files)) {}

Result<void> OnDemandLibrary::open() {
  if (handle_) return success();
  std::string tried, reason = "no file to load";
  for (const auto& file : files_) {
    // RTLD_LOCAL keeps the library's symbols (and those of the libraries it
    // brings) out of the global scope, where they could take the place of
    // symbols of the same name that later libraries look up.
    dlerror();
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      handle_ = handle;
      opened_ = file;
      openFailure_.clear();
      return success();
    }
    const char* said = dlerror();
    reason = said ? said : "the loader gave no reason";
    tried += (tried.empty() ? "" : ", ") + file;
  }
  openFailure_ = feature_ + " is not available: " + (tried.empty() ? std::string("no library named") : tried) +
                 " could not be loaded (" + reason + ")";
  return Error(Error::Code::Storage, openFailure_);
}

void* OnDemandLibrary::lookup(const char* name) {
  if (!handle_) return nullptr;
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol && firstMissing_.empty()) firstMissing_ = name;
  return symbol;
}

Result<void> OnDemandLibrary::finish() const {
  if (!handle_)
    return Error(Error::Code::Storage, openFailure_.empty() ? feature_ + " is not available: its library was never opened"
                                                            : openFailure_);
  if (!firstMissing_.empty())
    return Error(Error::Code::Storage,
                 feature_ + " is not available: " + opened_ + " has no function " + firstMissing_ + " (another version?)");
  return success();
}

}  // namespace platform
