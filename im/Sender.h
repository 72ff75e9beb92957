#pragma once
// A sender's display name and avatar path as the directory of the active
// server knows them; both empty when it does not know the login id.
#include <string>

#include "directory/QuelorDBUtils.h"

namespace nimbra::im {

struct Sender {
  std::string name, headerUrl;
};

// One read of the directory (each received message costs one or two).
inline Sender lookUpSender(const std::string& loginId) {
  Sender sender;
  if (loginId.empty()) return sender;
  if (auto found = QuelorDBUtils::queryDataHrmResource({loginId}); found && found->is_array() && !found->empty()) {
    sender.name = platform::textOf((*found)[0].value("Name", platform::Value()));
    sender.headerUrl = platform::textOf((*found)[0].value("HeaderURL", platform::Value()));
  }
  return sender;
}

}  // namespace nimbra::im
