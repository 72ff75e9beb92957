#pragma once
// The micro-blog's request helper for its screens and for the home's
// callers (services::MicroBlog): every operation goes to the operation
// page (microblog/HttpTool.h) with the micro-blog module's "module" and
// "scope" from the module entry the module container handed over.
//
// The entry belongs to the login that opened the micro-blog: the logout
// clears it, so a later login sends neither until its own entry is opened.
//
// Main thread only; every request ends once, on the main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "core/ModuleAddress.h"
#include "home/services/MicroBlog.h"
#include "microblog/HttpTool.h"

namespace nimbra::microblog {

// The micro-blog's module entry (one per process, in the registry): what
// the module container hands over when it opens the micro-blog.
class ModuleEntry final : public services::MicroBlogModule {
 public:
  void setModuleconfig(const platform::Value& entry) override { entry_ = entry; }
  platform::Value moduleconfig() const override { return entry_; }

 private:
  platform::Value entry_;
};

class StatusTool final : public services::MicroBlog {
 public:
  // The module and scope of the registered module entry; none while no
  // entry is held (before the micro-blog was opened, after a logout). A
  // part the entry lacks stays unset, and no field is sent for it.
  static std::optional<ModuleAddress> moduleAddress();

  // The request for `operation` with the module entry; with a cursor,
  // "enddatestr" set to it (none without).
  static ServerRequest request(const BlogOperation& operation,
                               const std::optional<std::string>& enddatestr = std::nullopt);
  // Sends it; `done` runs once on the main thread. Returns the call's id.
  static uint64_t statuses(const BlogOperation& operation, BlogDone done);
  // The next page of a list paged by date.
  static uint64_t moreMystatuses(const BlogOperation& operation, const std::optional<std::string>& enddatestr,
                                 BlogDone done);

  // ---- Ages of the server's dates (device zone, platform::Clock) ----
  // Days from `day` ("yyyy-MM-dd") to today: 0 today, 1 yesterday,
  // negative ahead. None for text that is no such day.
  static std::optional<double> getNumberFromDateString(const std::string& day);
  // Minutes from `moment` ("yyyy-MM-dd HH:mm:ss") to now, read to the
  // whole second. None for text that is no such moment.
  static std::optional<double> getMinuteFromDateString(const std::string& moment);

  // services::MicroBlog: `params` read as BlogOperation::fromParams; the
  // reply's object to `success`, or the reason in words to `failure`.
  void statusesWithSuccess(Success success, Failure failure, platform::Value params) override;
};

}  // namespace nimbra::microblog
