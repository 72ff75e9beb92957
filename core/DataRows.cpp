#include "core/DataRows.h"

#include <fstream>
#include <utility>
#include <vector>


namespace nimbra {

using platform::Value;

namespace {

template <typename Input>
std::optional<Value> readRows(Input&& input, const std::function<bool(const Value&)>& row) {
  bool inData = false, sawData = false, shapeOk = true, stopped = false;
  std::string key;
  Value rest = Value::parse(
      std::forward<Input>(input),
      [&](int depth, Value::parse_event_t event, Value& parsed) -> bool {
        using Event = Value::parse_event_t;
        // Nothing of a reply nests this deep; what does is not kept (a
        // value that deep recurses when it is copied or written).
        if (depth > platform::kMaxJsonDepth) {
          shapeOk = false;
          return false;
        }
        if (depth == 1 && event == Event::key) key = parsed.get<std::string>();
        if (depth == 1 && event == Event::array_start && key == "data") inData = sawData = true;
        if (depth == 1 && event == Event::array_end) inData = false;
        if (!inData || depth != 2) return true;
        // An element of the list: an object is a row, anything else spoils
        // the reply.
        if (event == Event::object_end) {
          if (shapeOk && !stopped && !row(parsed)) stopped = true;
          return false;  // handed on; not kept in the parsed result
        }
        if (event == Event::value || event == Event::array_end) {
          shapeOk = false;
          return false;
        }
        return true;
      },
      /*allow_exceptions=*/false);
  if (rest.is_discarded() || !rest.is_object() || !sawData || !shapeOk) return std::nullopt;
  return rest;
}

}  // namespace

std::optional<Value> eachDataRow(std::string_view text, const std::function<bool(const Value&)>& row) {
  return readRows(text, row);
}

std::optional<Value> eachDataRowInFile(const std::string& path, const std::function<bool(const Value&)>& row) {
  std::vector<char> buffer(256 * 1024);
  std::ifstream in;
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  in.open(path, std::ios::binary);
  if (!in) return std::nullopt;
  return readRows(in, row);
}

}  // namespace nimbra
