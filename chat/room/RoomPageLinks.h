#pragma once
// What the room page's own child pages reach it by: the shared-files page
// (ShareFilesHost) and the renaming page (RoomRenameHost). Each is a small
// object the room page owns and hands out, held weakly by the child as the
// page itself was: the room's files and its name are the room model's, so
// the links work on the model and tell the page only what it lays out (a
// name sent: the table shows it; the renaming over: the page leaves).
//
// Main thread only.
#include <functional>
#include <string>
#include <utility>

#include "chat/ChatScreens.h"
#include "chat/room/EditGroupNameViewController.h"
#include "chat/room/models/RoomInfoModel.h"

namespace nimbra::chat {

// The shared-files page's questions, answered by the room's model.
class RoomFilesLink final : public ShareFilesHost {
 public:
  explicit RoomFilesLink(RoomInfoModel& model) : model_(model) {}
  void upDateGroupfilesInfo() override { model_.askFiles(); }
  platform::Result<void> deleteGroupFiles(const std::string& fileId, DeletionEnded ended) override {
    return model_.deleteFile(fileId, std::move(ended));
  }

 private:
  RoomInfoModel& model_;  // the room page's, which owns this link
};

// The renaming page's name, sent by the room's model; `sent` hears a name
// that went out, `leave` the end of the renaming.
class RoomRenameLink final : public RoomRenameHost {
 public:
  RoomRenameLink(RoomInfoModel& model, std::function<void()> sent, std::function<void()> leave)
      : model_(model), sent_(std::move(sent)), leave_(std::move(leave)) {}
  platform::Result<bool> changeRoomName(const std::string& typed) override {
    auto sent = model_.rename(typed);
    if (sent && *sent) sent_();
    return sent;
  }
  void leaveAfterRename() override { leave_(); }

 private:
  RoomInfoModel& model_;  // the room page's, which owns this link
  std::function<void()> sent_, leave_;
};

}  // namespace nimbra::chat
