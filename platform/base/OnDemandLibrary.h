#pragma once
// A shared library opened the first time a feature needs it, not at start.
//
// Some libraries serve one screen each (PDF pages, bar codes) and bring
// dozens of their own; linked into the program, the loader maps and
// relocates all of them before main(), on every start, for features most
// runs never use. Those are opened here with dlopen on first use instead,
// and their functions looked up once into a table the feature keeps.
//
// A library that cannot be opened, or lacks a function, is a failure with
// its reason (which feature, which file, the loader's own words); the
// feature then reports that failure and never calls through a null pointer.
//
// A library stays open for the life of the process, so the pointers looked
// up from it stay valid. Opening is not synchronised here: a feature does
// it once, inside its own function-local static (which C++ guards). That
// static holds the outcome through a pointer never deleted: a thread still
// at work while the process exits (the HTTP worker starting, a decode on
// the pool) may read it after the statics' destructors have run.
#include <string>
#include <vector>

#include "platform/base/Result.h"

namespace platform {

class OnDemandLibrary {
 public:
  // `feature` names what the library is for, in reasons ("reading bar
  // codes"). `files` are the names tried in order, usually one soname.
  OnDemandLibrary(std::string feature, std::vector<std::string> files);

  // Opens the first of the files that loads (RTLD_LOCAL: its symbols serve
  // only the lookups below). The failure says which files were tried and
  // why the last one did not load.
  Result<void> open();

  // Looks `name` up into `slot`; a missing symbol is remembered and
  // reported by finish(), so a table is filled with one call per symbol.
  template <typename F>
  void bind(F*& slot, const char* name) {
    slot = reinterpret_cast<F*>(lookup(name));
  }

  // Success when open() succeeded and every bind() found its symbol;
  // otherwise the first failure.
  Result<void> finish() const;

  // The file that was opened ("" until open() succeeds).
  const std::string& file() const { return opened_; }

 private:
  void* lookup(const char* name);

  std::string feature_;
  std::vector<std::string> files_;
  void* handle_ = nullptr;
  std::string opened_;
  std::string firstMissing_;
  std::string openFailure_;
};

}  // namespace platform
