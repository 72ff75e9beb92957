#include "microblog/editor/models/EntryServer.h"

#include "core/FailureWords.h"
#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "core/text/WorkCenterUtility.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Localization.h"

namespace nimbra::microblog {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

bool hasMember(const Value& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && !it->is_null() && !platform::textOf(*it).empty();
}

// Why an upload did not land, in the words the editor shows.
Error uploadRefused() { return Error(Error::Code::BadReply, platform::localizedString("Failed to upload pictures")); }

}  // namespace

EntryServer::EntryServer() = default;

EntryServer::~EntryServer() {
  // The owner is going: the endings the cancels bring reach nobody.
  closing_ = true;
  alive_.reset();
  const std::set<uint64_t> running = std::move(running_);
  running_.clear();
  for (uint64_t id : running) ServerCall::shared().cancel(id);
}

Result<UploadedFile> EntryServer::readUpload(const Value& reply) {
  if (!reply.is_object()) return uploadRefused();
  auto list = reply.find("upload");
  if (list == reply.end() || !list->is_array() || list->empty()) return uploadRefused();
  const Value& record = (*list)[0];
  if (!hasMember(record, "contentLength") || !hasMember(record, "fileName") || !hasMember(record, "uploadKey"))
    return uploadRefused();
  return UploadedFile{platform::stringOf(record, "fileName"), platform::stringOf(record, "uploadKey")};
}

Result<std::string> EntryServer::readRegistration(const Value& reply) {
  if (!hasMember(reply, "docid")) return unreadableReply();
  return platform::stringOf(reply, "docid");
}

ServerRequest EntryServer::registration(const UploadedFile& file) {
  const auto& login = MobileData::sharedInstance().login();
  ServerRequest request = ServerRequest::postForm(WorkCenterUtility::getURLWithNoClientDoString(kRegistrationPath));
  request.field("userid", login.resultServerCurrentId())
      .field("operation", "uploadFile")
      .field("comefrom", "iPhone")
      .field("uploadname", file.fileName)
      .field("uploaddata", kUploadDataFormat + file.uploadKey)
      .sessionKeyField();
  return request;
}

void EntryServer::upload(const platform::Image::Ptr& image,
                         std::function<void(const Result<UploadedFile>&)> done) {
  auto shared = std::make_shared<std::function<void(const Result<UploadedFile>&)>>(std::move(done));
  std::weak_ptr<int> alive = alive_;
  NetAccess::sharedNetAccess().upLoadPicWithTarget(
      alive_,
      [shared](ServerReply&& reply) {
        if (reply.ok()) return (*shared)(readUpload(*reply.result));
        // No answer at all: say why the way every call does. An answer the
        // server refused (an error status, an error envelope) or one that is
        // not JSON is an upload that did not land.
        if (!reply.response.completed() && !reply.result.error().is(Error::Code::RefusedInput))
          return (*shared)(failureOf(reply));
        (*shared)(uploadRefused());
      },
      image);
}

void EntryServer::registerPicture(const UploadedFile& file, std::function<void(const Result<std::string>&)> done) {
  auto id = std::make_shared<uint64_t>(0);
  *id = ServerCall::shared().send(registration(file), [this, id, done = std::move(done)](ServerReply&& reply) {
    running_.erase(*id);
    if (closing_) return;
    const BlogResult result = HttpTool::readReply(std::move(reply));
    if (!result) return done(result.error());
    done(readRegistration(*result));
  });
  running_.insert(*id);
}

void EntryServer::save(const BlogOperation& operation, std::function<void(const Result<void>&)> done) {
  auto id = std::make_shared<uint64_t>(0);
  *id = StatusTool::statuses(operation, [this, id, done = std::move(done)](const BlogResult& result) {
    running_.erase(*id);
    if (closing_) return;
    // A "status" other than "1" is a save the server did not keep: the
    // editor stays with everything in it and says "Save failure", with the
    // server's words when it sent any (the one line of its notice holds
    // nothing longer).
    done(judgeWrite(result, ""));
  });
  running_.insert(*id);
}

}  // namespace nimbra::microblog
