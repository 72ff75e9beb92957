#pragma once
// What the workflow screens need of the subsystems built after them: one
// small interface per need, implemented by the later subsystem and found in
// the registry (services::Registry, filled by app/Wiring.cpp). An empty slot
// means the feature is absent and the screens leave it out.
#include <memory>
#include <string>
#include <unordered_map>

namespace nimbra::services {

// ---------------------------------------------------------------------------
// Organisation directory: avatars of people by id
// ---------------------------------------------------------------------------
// Person id -> avatar address (the picture path the server's
// "downloadpic.do" serves); people without an avatar have no entry.
using AvatarDictionary = std::unordered_map<std::string, std::string>;

// Implemented by the directory's shared cache ("BrowserData"); the
// sign-opinion list shows the avatar of each opinion's author from it
// (absent: rows get no avatar address). Main thread.
class DirectoryAvatars {
 public:
  virtual ~DirectoryAvatars() = default;
  // The dictionary of the last directory cache build (shared, never
  // changed; empty before the first build). Never null.
  virtual std::shared_ptr<const AvatarDictionary> dict() = 0;
  // A new dictionary made now from the directory's list of all people.
  virtual std::shared_ptr<const AvatarDictionary> getDictionary() = 0;
};

}  // namespace nimbra::services
