#pragma once
// What a room's shared-files page shows and decides, without views.
//
// The room page keeps the room's file list (the chat server delivers it
// there) and hands each new list over; this model shows it in the server's
// order. A row unfolds to show the file's size, uploader and time; what is
// unfolded is kept by file id, so a refreshed list keeps each file's state
// whatever its new position, for any number of rows.
//
// Who may delete a file is decided by login ids, never by display names
// (two colleagues may share a name): in a discussion room its uploader, in
// a group also the group's creator; in any other chat nobody. An unfolded
// row shows no delete button. The file to delete is taken when its button
// is tapped, so a list refreshed while the user confirms cannot make the
// confirmation delete another file.
//
// A photo goes into the room's files in two calls (RoomFileServer): the
// upload, then the file message naming what the upload stored and the
// chat module. Only after both does the room page ask for the list again;
// a failure at either step ends the upload with the words a user reads
// and refreshes nothing. A picture that cannot be encoded is refused
// before any request.
//
// Main thread only. Draws nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chat/ChatScreens.h"
#include "chat/files/models/RoomFileServer.h"
#include "core/ServerUrl.h"
#include "platform/base/Result.h"
#include "platform/graphics/Image.h"

namespace nimbra::chat {

class SharedFilesModel {
 public:
  static constexpr double kFoldedHeight = 55;
  static constexpr double kUnfoldedHeight = 125;
  static constexpr const char* kPhotoType = "image/png";

  SharedFilesModel() = default;

  // ---- what the room page hands over ----
  void setHost(std::weak_ptr<ShareFilesHost> host) { host_ = std::move(host); }
  void setRoom(const SharedFilesRoom& room) { room_ = room; }
  const SharedFilesRoom& room() const { return room_; }
  void setFiles(std::vector<im::RoomFile> files) { files_ = std::move(files); }
  const std::vector<im::RoomFile>& files() const { return files_; }
  // The user's login id (the user part of the chat address).
  void setMe(std::string loginId) { me_ = std::move(loginId); }

  // ---- rows ----
  int rowCount() const { return static_cast<int>(files_.size()); }
  // The file of a row; null past the list.
  const im::RoomFile* file(int row) const;
  bool isUnfolded(int row) const;
  // Folds an unfolded row, unfolds a folded one.
  void toggle(int row);
  double rowHeight(int row) const { return isUnfolded(row) ? kUnfoldedHeight : kFoldedHeight; }
  // Whether the user may delete this file (see above).
  bool mayDelete(const im::RoomFile& file) const;
  bool showsDeleteButton(int row) const;

  // ---- deleting ----
  // The delete button of `row` was tapped: remembers its file until the
  // user confirms. False when the row shows no delete button.
  bool askToDelete(int row);
  // Confirmed: the room page deletes the remembered file (the row stays
  // until the room's new list arrives); the reason in words when the
  // delete cannot be sent now. `ended` hears how that deletion ended (a
  // refused one keeps the file listed).
  [[nodiscard]] platform::Result<void> confirmDelete(ShareFilesHost::DeletionEnded ended = {});
  const std::string& pendingDelete() const { return pendingDelete_; }

  // ---- opening ----
  // download.do?fileid=…&filename=… on the configured server, each value
  // escaped once; no session key.
  static ServerUrl downloadAddress(const im::RoomFile& file);

  // ---- uploading a photo ----
  // The picture as PNG bytes; a failure in words when it cannot be encoded.
  static platform::Result<std::string> photoBytes(const platform::Image::Ptr& picture);
  // The photo's name from the device's calendar at `time`: year, month,
  // day, hour, minute and second one after another, without leading
  // zeros, then ".png".
  static std::string photoFileName(double time);
  // Uploads `png` under `fileName` with a new upload key, then sends the
  // file message with `chatModule`; on success the room page is asked for
  // the list again. `done` hears the outcome once.
  void uploadPhoto(std::string png, const std::string& fileName, const ModuleAddress& chatModule,
                   std::function<void(platform::Result<void>)> done);
  bool uploading() const { return uploads_ > 0; }

 private:
  std::weak_ptr<ShareFilesHost> host_;
  SharedFilesRoom room_;
  std::vector<im::RoomFile> files_;
  std::string me_;
  std::set<std::string> unfolded_;  // file ids
  std::string pendingDelete_;       // file id
  RoomFileServer server_;
  int uploads_ = 0;
  // Replies of calls that outlive the model are dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace nimbra::chat
