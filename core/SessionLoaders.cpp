/*
 * Matches probe replies to their records by serial, and counts a preload pass's ended entries
 * until the last one runs its block.
 */
#include "core/SessionLoaders.h"

namespace nimbra {

uint64_t SessionProbe::begin(const std::string& start) {
  // Both fronts go together, so one index still serves both arrays.
  while (records_.size() >= kKept) {
    records_.erase(records_.begin());
    serials_.erase(serials_.begin());
  }
  records_.push_back(platform::Value{{"s", start}});
  serials_.push_back(++lastSerial_);
  return lastSerial_;
}

void SessionProbe::end(uint64_t serial, const std::string& end, bool replied) {
  for (size_t i = 0; i < serials_.size(); ++i) {
    if (serials_[i] != serial) continue;
    records_[i]["e"] = end;
    records_[i]["r"] = replied ? "1" : "0";
    return;
  }
}

// The pointer goes into entries_; a later add() may invalidate it.
PreloadEntry* ModulePreload::find(const std::string& key) {
  for (auto& entry : entries_)
    if (entry.key() == key) return &entry;
  return nullptr;
}

uint64_t ModulePreload::beginPass(Block done) {
  finished_ = 0;
  done_ = std::move(done);
  return ++pass_;
}

void ModulePreload::entryFinished(uint64_t pass) {
  if (pass != pass_) return;
  ++finished_;
  // With three entries the third call runs the block; a fourth would not.
  if (finished_ != static_cast<int>(entries_.size()) || !done_) return;
  // A copy: the block may start the next pass, which replaces done_.
  Block done = done_;
  done();
}

}  // namespace nimbra
