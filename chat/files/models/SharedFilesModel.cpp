/*
 * Keeps the state behind a list of shared files and carries out the user's actions on it. Row
 * numbers are resolved to file ids at the moment of a tap, and the unfolded set and the pending
 * deletion hold ids, so both survive a replaced list. Deletion goes askToDelete, then
 * confirmDelete, which passes the id to the host. An upload runs through the two server calls in
 * turn, and its callbacks test alive_ before they touch the model.
 */
#include "chat/files/models/SharedFilesModel.h"

#include <cstdio>

#include "core/Session.h"
#include "im/MessageBody.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"

namespace nimbra::chat {

const im::RoomFile* SharedFilesModel::file(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return &files_[static_cast<size_t>(row)];
}

bool SharedFilesModel::isUnfolded(int row) const {
  const im::RoomFile* f = file(row);
  return f && unfolded_.count(f->fileid) > 0;
}

void SharedFilesModel::toggle(int row) {
  const im::RoomFile* f = file(row);
  if (!f) return;
  // erase returns how many ids it removed, so 0 means the row was folded and its id is now added.
  if (!unfolded_.erase(f->fileid)) unfolded_.insert(f->fileid);
}

bool SharedFilesModel::mayDelete(const im::RoomFile& f) const {
  // Without a known login nobody counts as uploader or creator; this also keeps an empty login
  // from matching an empty creator.
  if (me_.empty()) return false;
  const bool uploader = !f.loginid.empty() && f.loginid == me_;
  if (room_.chatType == im::kChatRoom) return uploader;
  if (room_.chatType == im::kChatGroup) return me_ == room_.creator || uploader;
  return false;
}

bool SharedFilesModel::showsDeleteButton(int row) const {
  const im::RoomFile* f = file(row);
  return f && !isUnfolded(row) && mayDelete(*f);
}

bool SharedFilesModel::askToDelete(int row) {
  if (!showsDeleteButton(row)) return false;
  pendingDelete_ = file(row)->fileid;
  return true;
}

platform::Result<void> SharedFilesModel::confirmDelete(ShareFilesHost::DeletionEnded ended) {
  if (pendingDelete_.empty()) return platform::success();
  // The id is cleared before the host is called, so a second confirmation finds nothing pending
  // and cannot send the same deletion twice.
  const std::string id = std::exchange(pendingDelete_, "");
  if (auto host = host_.lock()) return host->deleteGroupFiles(id, std::move(ended));
  return platform::success();
}

ServerUrl SharedFilesModel::downloadAddress(const im::RoomFile& f) {
  ServerUrl url(Session::current().getBaseServerURL() + "download.do");
  url.add("fileid", f.fileid).add("filename", f.filename);
  return url;
}

platform::Result<std::string> SharedFilesModel::photoBytes(const platform::Image::Ptr& picture) {
  std::string png = picture ? picture->pngData() : std::string();
  if (png.empty())
    return platform::Error(platform::Error::Code::RefusedInput, platform::localizedString("The picture cannot be read"));
  return png;
}

std::string SharedFilesModel::photoFileName(double time) {
  const platform::dates::Components c = platform::dates::components(time);
  // Six ints of at most 11 characters each, ".png" and the terminator need 71 bytes, so 96 cannot
  // be exceeded.
  char name[96];
  std::snprintf(name, sizeof name, "%d%d%d%d%d%d.png", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return name;
}

void SharedFilesModel::uploadPhoto(std::string png, const std::string& fileName,
                                   const ModuleAddress& chatModule,
                                   std::function<void(platform::Result<void>)> done) {
  if (png.empty()) {
    done(platform::Error(platform::Error::Code::RefusedInput, platform::localizedString("The picture cannot be read")));
    return;
  }
  // A count rather than a flag: with two uploads running, the end of the first leaves uploading()
  // true. Each path below that ends an upload calls finish once to balance this.
  ++uploads_;
  std::weak_ptr<int> alive = alive_;
  // Both steps and the refresh belong to this room, whatever room the page
  // shows by the time the answers come.
  const std::string roomId = room_.roomId;
  auto finish = [this, alive, done](platform::Result<void> outcome) {
    if (alive.expired()) return;
    // Lowered before done runs, so the caller already sees the new uploading() state.
    --uploads_;
    done(std::move(outcome));
  };
  server_.upload(fileName, kPhotoType, std::move(png), Session::GUIDString(),
                 [this, alive, roomId, chatModule, finish](platform::Result<UploadedFile> stored) {
                   if (alive.expired()) return;
                   if (!stored) {
                     finish(stored.error());
                     return;
                   }
                   server_.docupload(chatModule, roomId, stored.value(),
                                     [this, alive, finish](platform::Result<void> told) {
                                       if (alive.expired()) return;
                                       if (told)
                                         if (auto host = host_.lock()) host->upDateGroupfilesInfo();
                                       finish(std::move(told));
                                     });
                 });
}

}  // namespace nimbra::chat
