#pragma once
// The chat information screen open on top of the chat home (a group's
// information, a one-to-one chat's information, the naming of a new
// discussion): it makes itself the chat home's delegate when its view
// loads, and the chat home passes on what the chat manager reports for it.
// Held weakly; every operation may be left out.
#include <string>
#include <vector>

#include "im/ChatTypes.h"

namespace nimbra::im {

class PersonListDelegate {
 public:
  virtual ~PersonListDelegate() = default;
  // A room's shared files (group information screens only).
  virtual void loadGroupFilesData(const std::vector<RoomFile>& files) {}
  // A leave or dissolve, or a member change, is complete.
  virtual void hideLeaveLoadingView() {}
  virtual void hideDeleteLoadingView() {}
  // The room this screen asked for exists: open it.
  virtual void startCreatGroupChat(const std::string& roomJid) {}
  // A room request ended without success; `reason` in words.
  virtual void roomRequestFailed(const std::string& reason) {}
};

}  // namespace nimbra::im
