/*
 * Answers a browse request from the record of its type. The record may first replace the whole
 * answer with an HTML page or an error; otherwise its rows are filtered by the keyword and one
 * page is cut from those left. Nothing is kept between requests.
 */
#include "server/DemoBrowse.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/base/Value.h"

namespace nimbra::server {

using platform::Value;

namespace {

constexpr int kDefaultPageSize = 20;

// Zero and negative values take the fallback too, so the page arithmetic below never sees a page
// or a size under 1.
int positive(const std::string& text, int fallback) {
  const int value = platform::intValue(text);
  return value > 0 ? value : fallback;
}

Reply browsePage(DemoServer& server, const Request& request) {
  const Value& data = server.data("browse");
  const std::string type = request.paramOr("type");
  if (!data.is_object() || !data.contains("types") || !data["types"].is_object() || !data["types"].contains(type))
    return Reply::error("没有该类型的浏览数据", "404");
  const Value& record = data["types"][type];
  if (platform::stringOf(record, "reply") == "html")
    return Reply::text("<html><head><title>500</title></head><body><h1>浏览服务暂不可用</h1></body></html>",
                       "text/html; charset=utf-8");
  if (const std::string errorno = platform::stringOf(record, "errorno"); !errorno.empty())
    return Reply::error(platform::stringOf(record, "error"), errorno);

  // The query arrives decoded to its bytes: the keyword's are GB 18030.
  const std::string raw = request.paramOr("keyword");
  const bool searching = !raw.empty();
  const std::optional<std::string> keyword = platform::decodeText(raw, platform::TextEncoding::Gb18030);

  std::vector<Value> found;
  if (record.contains("rows") && record["rows"].is_array())
    for (const Value& row : record["rows"]) {
      // A keyword that fails to decode skips every row, while an empty one skips none.
      if (searching && (!keyword || platform::stringOf(row, "show1").find(*keyword) == std::string::npos)) continue;
      found.push_back(row);
    }

  const int page = positive(request.paramOr("pageno"), 1);
  const int size = positive(request.paramOr("pageSize"), kDefaultPageSize);
  // Both ends are capped at the number of rows. With 45 rows and a size of 20, page 3 runs from 40
  // to 45 and page 4 is empty.
  const size_t first = std::min(found.size(), static_cast<size_t>(page - 1) * static_cast<size_t>(size));
  const size_t end = std::min(found.size(), first + static_cast<size_t>(size));
  Value rows = Value::array();
  for (size_t i = first; i < end; ++i) rows.push_back(found[i]);
  Value reply = Value::object();
  reply["result"] = std::move(rows);
  reply["hasNext"] = end < found.size() ? "1" : "0";
  // Counts on even after the last page; "hasNext" is what tells the client to stop.
  reply["nextPage"] = page + 1;
  return Reply::json(reply);
}

}  // namespace

void installBrowsePages(DemoServer& server) { server.addPage("browser.jsp", &browsePage); }

}  // namespace nimbra::server
