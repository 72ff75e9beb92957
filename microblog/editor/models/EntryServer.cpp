#include "microblog/editor/models/EntryServer.h"

#include "core/FailureWords.h"
#include "core/Session.h"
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
  // Uploads in flight answer nobody now; the running calls' holder
  // cancels the rest.
  alive_.reset();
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
  const auto& login = Session::current().login();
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
  calls_.track([&file](std::function<void(ServerReply&&)> ended) {
    return ServerCall::shared().send(registration(file), std::move(ended));
  }, [done = std::move(done)](ServerReply&& reply) {
    const BlogResult result = HttpTool::readReply(std::move(reply));
    if (!result) return done(result.error());
    done(readRegistration(*result));
  });
}

void EntryServer::save(const BlogOperation& operation, std::function<void(const Result<void>&)> done) {
  calls_.track([&operation](BlogDone ended) { return StatusTool::statuses(operation, std::move(ended)); },
               [done = std::move(done)](const BlogResult& result) {
                 // A "status" other than "1" is a save the server did not
                 // keep: the editor stays with everything in it and says
                 // "Save failure", with the server's words when it sent any
                 // (the one line of its notice holds nothing longer).
                 done(judgeWrite(result, ""));
               });
}

}  // namespace nimbra::microblog
