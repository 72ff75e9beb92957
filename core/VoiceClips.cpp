/*
 * Passes the recorder's calls on to its VoiceClipServer and remembers the clip of the latest first
 * upload. Both kinds of upload run through send, whose callback forgets that clip on success and
 * leaves it in place on failure.
 */
#include "core/VoiceClips.h"

#include <utility>

namespace nimbra {

void VoiceClips::upload(const std::string& key, const std::string& mp3, const std::string& duration,
                        Done<UploadedClip> done) {
  // Stored before sending, so that a completion arriving during send clears it; stored afterwards,
  // a delivered clip would still wait to be repeated.
  kept_ = Kept{key, mp3};
  send(key, mp3, duration, VoiceClipServer::UploadKind::First, std::move(done));
}

void VoiceClips::uploadAgain(const Kept& clip, const std::string& duration, Done<UploadedClip> done) {
  send(clip.key, clip.mp3, duration, VoiceClipServer::UploadKind::Repeated, std::move(done));
}

void VoiceClips::send(const std::string& key, const std::string& mp3, const std::string& duration,
                      VoiceClipServer::UploadKind kind, Done<UploadedClip> done) {
  auto weak = weakFactory_.weak();
  server_.upload(key, mp3, duration, kind,
                 [weak, done = std::move(done)](platform::Result<UploadedClip> uploaded) {
                   VoiceClips* model = weak.get();
                   if (!model) return;
                   // An upload counted: nothing is left to send again.
                   if (uploaded) model->kept_.reset();
                   if (done) done(std::move(uploaded));
                 });
}

void VoiceClips::remove(const std::string& key, Done<ClipRemoval> done) {
  auto weak = weakFactory_.weak();
  server_.deleteUpload(key, [weak, done = std::move(done)](platform::Result<ClipRemoval> removal) {
    if (weak.get() && done) done(std::move(removal));
  });
}

void VoiceClips::fetch(const std::string& key, VoiceClipServer::ClipSource source,
                       const std::optional<std::string>& saveTo, size_t mostBytes, Done<FetchedClip> done) {
  // The completion goes through unwrapped, so unlike in the calls above it must not be empty.
  server_.fetch(key, source, saveTo, mostBytes, std::move(done));
}

}  // namespace nimbra
