/*
 * Runs one download at a time and drops the answer of a call since cancelled or replaced, with
 * weak pointers keeping callbacks off a destroyed model.
 */
#include "content/AttachmentModel.h"

#include <utility>

namespace nimbra {

AttachmentModel::~AttachmentModel() {
  weakFactory_.invalidateWeakPtrs();
  cancel();
}

void AttachmentModel::download(const std::string& url, const std::string& path, Done done) {
  cancel();
  bytesRead_ = 0;
  contentLength_ = -1;
  auto weak = weakFactory_.weak();
  auto progress = [weak](int64_t received, int64_t total) {
    if (AttachmentModel* model = weak.get()) {
      model->bytesRead_ = received;
      model->contentLength_ = total;
    }
  };
  // The id is known only once the request returns, so the callback reads it from this shared cell.
  auto id = std::make_shared<uint64_t>(0);
  call_ = server_.downloadAttachment(
      url, path, kMostBytes, progress, [weak, id, done = std::move(done)](platform::Result<ContentServer::Attachment> file) {
        AttachmentModel* model = weak.get();
        // Cancelled, or replaced by a later download: nobody waits for it.
        if (!model || !model->call_ || model->call_ != *id) return;
        // Cleared before done runs, so done may start another download without losing its id.
        model->call_ = 0;
        done(std::move(file));
      });
  *id = call_;
}

void AttachmentModel::cancel() { ContentServer::cancel(std::exchange(call_, 0)); }

}  // namespace nimbra
