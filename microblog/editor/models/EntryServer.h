#pragma once
// The entry editor's calls: a picture's upload (the client's one upload
// format, through NetAccess), its registration with the micro-blog (which
// answers the picture's document id) and the save of the entry itself.
// Each ends once, on the main thread, with a Result whose failure's message
// is what the user reads.
//
// An upload counts only when the server's record names the stored file
// ("contentLength", "fileName" and "uploadKey"): a record without them is
// an upload that did not land. A registration counts only with a
// non-empty "docid": an id list is never given an empty value.
//
// Calls still running when the server object goes end unheard.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "microblog/models/HttpTool.h"
#include "microblog/models/RunningCalls.h"
#include "platform/base/Result.h"
#include "platform/graphics/Image.h"

namespace nimbra::microblog {

// The server's record of an uploaded file.
struct UploadedFile {
  std::string fileName;
  std::string uploadKey;
  bool operator==(const UploadedFile&) const = default;
};

class EntryServer {
 public:
  // Where a registration goes: the operation page with this query.
  static constexpr const char* kRegistrationPath = "/mobile/plugin/11/BlogOperation.jsp?method=getpage&dataType=json";
  static constexpr const char* kUploadDataFormat = "nimbra:upload:";

  EntryServer();
  ~EntryServer();
  EntryServer(const EntryServer&) = delete;
  EntryServer& operator=(const EntryServer&) = delete;

  // The upload answer read: its first "upload" record (see the top).
  static platform::Result<UploadedFile> readUpload(const platform::Value& reply);
  // The registration answer read: its "docid" as text.
  static platform::Result<std::string> readRegistration(const platform::Value& reply);
  // The registration request (userid, operation, comefrom, uploadname,
  // uploaddata, then the marked session key).
  static ServerRequest registration(const UploadedFile& file);

  void upload(const platform::Image::Ptr& image, std::function<void(const platform::Result<UploadedFile>&)> done);
  void registerPicture(const UploadedFile& file, std::function<void(const platform::Result<std::string>&)> done);
  // "saveBlog" or "updateBlog" through the request helper (module and
  // scope added); the answer judged as every micro-blog write is
  // (judgeWrite): a "status" other than "1" is a refusal.
  void save(const BlogOperation& operation, std::function<void(const platform::Result<void>&)> done);

 private:
  // Uploads answer only while this lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  RunningCalls calls_;
};

}  // namespace nimbra::microblog
