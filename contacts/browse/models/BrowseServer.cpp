#include "contacts/browse/models/BrowseServer.h"

#include <utility>

#include "contacts/models/ReplyFailure.h"
#include "core/Session.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"

namespace nimbra::contacts {

using platform::Result;
using platform::Value;

namespace {
constexpr const char* kPageSize = "20";
}  // namespace

std::string BrowseServer::serverBase(const Session& data) {
  std::string base = data.getBaseServerURL();
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

ServerUrl BrowseServer::pageUrl(const std::string& base, const std::string& path, const std::string& page,
                                const std::string& keyword) {
  // The page's own query stays as the page wrote it; only what the list adds
  // is escaped, each value as a component, so "&" or "=" in a keyword stays
  // inside it.
  ServerUrl url = ServerUrl::fromText(base + path, std::string_view());
  url.addEscaped("pageno", platform::url::escapeComponent(page));
  url.addEscaped("pageSize", kPageSize);
  if (!keyword.empty())
    url.addEscaped("keyword", platform::url::escapeComponent(keyword, platform::TextEncoding::Gb18030));
  return url;
}

ServerRequest BrowseServer::pageRequest(const Session& data, const std::string& path, const std::string& page,
                                        const std::string& keyword) {
  ServerRequest request = data.requestWith(pageUrl(serverBase(data), path, page, keyword));
  // The browse pages are not the client's API: they get no language.
  std::erase_if(request.http.headers, [](const auto& header) {
    return platform::toLower(header.first) == "accept-language";
  });
  return request;
}

Result<BrowsePage> BrowseServer::readPage(const ServerReply& reply) {
  if (!reply.ok()) return replyFailure(reply);
  const Value& json = *reply.result;
  if (!json.is_object()) return unreadableReply();
  BrowsePage page;
  if (json.empty()) {
    page.blank = true;
    return page;
  }
  if (json.contains("result") && json["result"].is_array())
    for (const Value& row : json["result"]) page.rows.push_back(row);
  page.hasNext = json.contains("hasNext") ? platform::textOf(json["hasNext"]) : "";
  page.nextPage = json.contains("nextPage") ? platform::textOf(json["nextPage"]) : "";
  return page;
}

uint64_t BrowseServer::page(const std::string& path, const std::string& pageNo, const std::string& keyword,
                            PageDone done) const {
  Session& data = Session::current();
  ServerCall::Options options;
  options.queue = data.requestQueue().get();
  // These pages take no session: an expired one is the list's read error.
  options.recover = false;
  return ServerCall::shared().send(
      pageRequest(data, path, pageNo, keyword),
      [done = std::move(done)](const ServerReply& reply) { done(readPage(reply)); }, options);
}

void BrowseServer::cancel(uint64_t call) {
  if (call) ServerCall::shared().cancel(call);
}

}  // namespace nimbra::contacts
