#pragma once
// A sender's display name and avatar path as the directory of the active
// server knows them; both empty when it does not know the login id.
#include <string>
#include <utility>
#include <vector>

#include "directory/QuelorDBUtils.h"

namespace nimbra::im {

struct Sender {
  std::string name, headerUrl;
};

// One read of the directory; the first person listed under the login id.
inline Sender lookUpSender(const std::string& loginId) {
  Sender sender;
  if (loginId.empty()) return sender;
  if (auto found = QuelorDBUtils::queryDataHrmResource({loginId}); found && found->is_array() && !found->empty()) {
    sender.name = platform::textOf((*found)[0].value("Name", platform::Value()));
    sender.headerUrl = platform::textOf((*found)[0].value("HeaderURL", platform::Value()));
  }
  return sender;
}

// The people one received message names (its peer or writer), each read
// from the directory once: its recent chat and its record both name him,
// and each directory read is a transaction on the main thread. Lives for
// one message only, so a directory changed in between is read anew.
class SenderReads {
 public:
  Sender operator()(const std::string& loginId) {
    for (const auto& [id, sender] : read_)
      if (id == loginId) return sender;
    read_.emplace_back(loginId, lookUpSender(loginId));
    return read_.back().second;
  }

 private:
  std::vector<std::pair<std::string, Sender>> read_;
};

}  // namespace nimbra::im
