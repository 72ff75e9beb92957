#pragma once
// The shared files of chat rooms on the demo server. The client puts a
// picture into a room in two steps: "upload" keeps the bytes under the
// client's key (server/DemoUploads), then "postjson" with func "docupload",
// "roomid" and "uploadID" (that key) makes it a file of the room, written
// to the room-files file: a JSON document {"files": [{"roomid", "fileid",
// "filename", "filesize", "createtime", "loginid", "fileuploadername"}]}
// that the demo chat server (server/prosody) reads to answer a room's file
// list and edits when a file is deleted. "download.do?fileid=…" serves a
// room's file while it is listed there (the server's own attachments
// otherwise). The room-files file is named by setRoomFilesPath, else by the
// environment's NIMBRA_ROOM_FILES; without one the list is kept in memory.
// Beside a room-files file, in the folder named like it without ".json",
// lie the files' bytes ("<fileid>") and content types ("<fileid>.type"):
// demo servers of two clients that name the same file (scripts/run's
// two-client set-up) list and serve each other's files.
//
// The file is replaced whole at every change, so the chat server never
// reads half of it; a server's change holds a lock on "<file>.lock" from
// reading the list to writing it, so two servers never drop each other's
// files.
#include <string>

#include "server/DemoServer.h"

namespace nimbra::server {

void installRoomFiles(DemoServer& server);
void forgetRoomFiles(const DemoServer& server);

// Where `server` keeps its rooms' files ("" for memory only); the chat
// server must be given the same path (its option nimbra_room_files).
void setRoomFilesPath(const DemoServer& server, const std::string& path);

// The files of `roomId` as listed now, in order.
platform::Value roomFiles(const DemoServer& server, const std::string& roomId);

}  // namespace nimbra::server
