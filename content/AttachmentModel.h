#pragma once
// The attachment viewer's download without its views: one file at a time,
// written to disk as it arrives, with how far it has come.
// DocumentsViewController shows the progress and what the download ended
// with.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "content/ContentServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"

namespace nimbra {

class AttachmentModel {
 public:
  // The most an attachment may be: larger ones fail while they arrive.
  static constexpr int64_t kMostBytes = int64_t{1} << 30;

  using Done = std::function<void(platform::Result<ContentServer::Attachment>)>;

  AttachmentModel() = default;
  // A download still out ends with the model, unheard.
  ~AttachmentModel();
  AttachmentModel(const AttachmentModel&) = delete;
  AttachmentModel& operator=(const AttachmentModel&) = delete;

  // Downloads `url` (as the page named it) into `path`; `done` runs once,
  // unless the download is cancelled first.
  void download(const std::string& url, const std::string& path, Done done);
  // The download ends unheard.
  void cancel();

  bool isDownloading() const { return call_ != 0; }
  // What the transfer reported last: bytes so far and the expected length
  // (-1 while unknown, as for a reply without a length).
  int64_t bytesRead() const { return bytesRead_; }
  int64_t expectedLength() const { return contentLength_; }

 private:
  ContentServer server_;
  uint64_t call_ = 0;
  int64_t bytesRead_ = 0;
  int64_t contentLength_ = -1;
  platform::WeakPtrFactory<AttachmentModel> weakFactory_{this};
};

}  // namespace nimbra
