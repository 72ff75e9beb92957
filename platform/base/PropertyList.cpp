#include "platform/base/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <memory>

#include "platform/base/Files.h"

namespace platform::plist {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of plist dates.
constexpr double kPlistEpoch = 978307200.0;

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Owned = std::unique_ptr<void, PlistFree>;

Value toValue(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // The library keeps integers in 64 bits; negative ones come back as
      // their two's complement.
      return static_cast<int64_t>(v);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return d;
    }
    case PLIST_STRING: {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      Value v = std::string(s ? s : "");
      free(s);
      return v;
    }
    case PLIST_KEY: {
      char* s = nullptr;
      plist_get_key_val(node, &s);
      Value v = std::string(s ? s : "");
      free(s);
      return v;
    }
    case PLIST_DATA: {
      char* d = nullptr;
      uint64_t length = 0;
      plist_get_data_val(node, &d, &length);
      Bytes bytes(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + length);
      free(d);
      return Value::binary(std::move(bytes));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return kPlistEpoch + sec + usec / 1e6;
    }
    case PLIST_ARRAY: {
      Value list = Value::array();
      uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) list.push_back(toValue(plist_array_get_item(node, i)));
      return list;
    }
    case PLIST_DICT: {
      Value object = Value::object();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          free(key);
          break;
        }
        object[key ? key : ""] = toValue(item);
        free(key);
      }
      free(it);
      return object;
    }
    default:
      return nullptr;
  }
}

// Null for a value that has no plist form (null).
plist_t fromValue(const Value& value) {
  switch (value.type()) {
    case Value::value_t::boolean:
      return plist_new_bool(value.get<bool>() ? 1 : 0);
    case Value::value_t::number_integer:
      return plist_new_uint(static_cast<uint64_t>(value.get<int64_t>()));
    case Value::value_t::number_unsigned:
      return plist_new_uint(value.get<uint64_t>());
    case Value::value_t::number_float: {
      double d = value.get<double>();
      return plist_new_real(std::isfinite(d) ? d : 0.0);
    }
    case Value::value_t::string:
      return plist_new_string(value.get_ref<const std::string&>().c_str());
    case Value::value_t::binary: {
      const auto& bytes = value.get_binary();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::value_t::array: {
      plist_t list = plist_new_array();
      for (const auto& item : value)
        if (plist_t node = fromValue(item)) plist_array_append_item(list, node);
      return list;
    }
    case Value::value_t::object: {
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : value.items())
        if (plist_t node = fromValue(item)) plist_dict_set_item(dict, key.c_str(), node);
      return dict;
    }
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<Value> parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  Owned owner(root);
  return toValue(root);
}

std::string toXml(const Value& value) {
  plist_t root = fromValue(value);
  if (!root) root = plist_new_string("");
  Owned owner(root);
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  std::string out(xml ? xml : "", xml ? length : 0);
  plist_to_xml_free(xml);
  return out;
}

std::optional<Value> readFile(const std::string& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

bool writeFile(const std::string& path, const Value& value) {
  return fs::writeFileAtomic(path, toXml(value));
}

Value dataValue(const Bytes& bytes) { return Value::binary(Bytes(bytes)); }

bool isData(const Value& value) { return value.is_binary(); }

std::optional<Bytes> dataOf(const Value& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& b = value.get_binary();
  return Bytes(b.begin(), b.end());
}

}  // namespace platform::plist
