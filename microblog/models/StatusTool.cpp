/*
 * Builds every request from an operation plus the module entry held in the registry, and sends it
 * through HttpTool. The screens' calls and the home's statusesWithSuccess meet in request(), which
 * looks the entry up anew for each send. Opening the micro-blog or logging out therefore takes
 * effect with the next request, with nothing here to reset.
 */
#include "microblog/models/StatusTool.h"

#include "core/Session.h"

#include "core/Registry.h"

namespace nimbra::microblog {

std::string StatusTool::currentUserId() { return Session::current().login().resultServerCurrentId(); }

std::optional<ModuleAddress> StatusTool::moduleAddress() {
  auto holder = services::Registry::get<services::MicroBlogModule>();
  if (!holder) return std::nullopt;
  const platform::Value entry = holder->moduleconfig();
  if (!entry.is_object()) return std::nullopt;
  ModuleAddress address;
  const ModuleAddress read = ModuleAddress::fromDictionary(entry);
  address.module = read.module;
  address.scope = read.scope;
  // An entry object that yields neither part counts as no entry, so callers test one optional
  // only.
  if (!address.module && !address.scope) return std::nullopt;
  return address;
}

ServerRequest StatusTool::request(const BlogOperation& operation, const std::optional<std::string>& enddatestr) {
  // Works on a copy: the caller's operation stays without a cursor and can be sent again with
  // another.
  BlogOperation sent = operation;
  if (enddatestr) sent.field("enddatestr", *enddatestr);
  return HttpTool::request(HttpTool::kOperationPath, HttpTool::getBaseURLSring(), sent, moduleAddress());
}

uint64_t StatusTool::statuses(const BlogOperation& operation, BlogDone done) {
  return HttpTool::send(request(operation), std::move(done));
}

uint64_t StatusTool::moreMystatuses(const BlogOperation& operation, const std::optional<std::string>& enddatestr,
                                    BlogDone done) {
  return HttpTool::send(request(operation, enddatestr), std::move(done));
}

void StatusTool::statusesWithSuccess(Success success, Failure failure, platform::Value params) {
  statuses(BlogOperation::fromParams(params), [success = std::move(success), failure = std::move(failure)](
                                                  const BlogResult& result) {
    if (result.ok()) {
      if (success) success(*result);
    } else if (failure) {
      failure(result.error());
    }
  });
}

}  // namespace nimbra::microblog
