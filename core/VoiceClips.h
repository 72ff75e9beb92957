#pragma once
// What the voice recorder asks of the server, without its view: the upload
// of a clip just converted, the same clip sent again after a failed upload,
// the deletion of an uploaded clip and the fetch of a clip to play. The
// recorder (widgets/SpeechView) owns one and forwards its buttons here.
//
// A first upload keeps its clip (key and MP3) until an upload of it counts
// or the recorder drops it for a new recording, so "Upload again" sends the
// same key and bytes as a repeated upload. Each call ends its completion
// once, on the main thread, with the server object's Result
// (core/VoiceClipServer.h). Nothing of an upload or a deletion is heard
// once the model is gone; a fetch's end is, since the copy it wrote must
// still be checked (and removed when it is no clip).
//
// Main thread only. Draws nothing.
#include <cstddef>
#include <optional>
#include <string>

#include "core/VoiceClipServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra {

class VoiceClips {
 public:
  template <class T>
  using Done = VoiceClipServer::Done<T>;

  // A clip waiting for an upload that counts.
  struct Kept {
    std::string key;
    std::string mp3;
  };

  VoiceClips() = default;
  VoiceClips(const VoiceClips&) = delete;
  VoiceClips& operator=(const VoiceClips&) = delete;

  // Sends the clip recorded under `key` for the first time and keeps it
  // until an upload of it counts.
  void upload(const std::string& key, const std::string& mp3, const std::string& duration,
              Done<UploadedClip> done);
  // The clip kept for an upload again; nullopt when none is.
  const std::optional<Kept>& kept() const { return kept_; }
  // Sends `clip` (the kept one, as the recorder read it when the user asked)
  // again as a repeated upload, `duration` measured anew.
  void uploadAgain(const Kept& clip, const std::string& duration, Done<UploadedClip> done);
  // Forgets the kept clip: the recorder starts a new recording.
  void drop() { kept_.reset(); }

  // Deletes the uploaded clip `key` on the server.
  void remove(const std::string& key, Done<ClipRemoval> done);
  // A clip's bytes (VoiceClipServer::fetch).
  void fetch(const std::string& key, VoiceClipServer::ClipSource source, const std::optional<std::string>& saveTo,
             size_t mostBytes, Done<FetchedClip> done);

 private:
  void send(const std::string& key, const std::string& mp3, const std::string& duration,
            VoiceClipServer::UploadKind kind, Done<UploadedClip> done);

  VoiceClipServer server_;
  std::optional<Kept> kept_;
  // Last, so the replies are cut first when the model goes.
  platform::WeakPtrFactory<VoiceClips> weakFactory_{this};
};

}  // namespace nimbra
