// Key-value filling and keyed archiving of the workflow-type tree's nodes.
#include "workflow/pickers/WorkFlowSettingMode.h"

#include <climits>
#include <cmath>

#include "platform/base/Strings.h"
#include "platform/base/ValueReading.h"

namespace nimbra {

namespace {

// A display order from a number or a numeric text, clamped to the range of
// the field: a server's 1e300 or 2^64 sorts last instead of wrapping (or, for
// a fraction out of range, being undefined). Nothing for NaN or other kinds.
std::optional<long long> orderOf(const platform::Value& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<unsigned long long>();
    return u > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(u);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d)) return std::nullopt;
    // 2^63 is the first double above the range; everything below it converts.
    if (d >= 9223372036854775808.0) return LLONG_MAX;
    if (d < -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(d);
  }
  if (value.is_string()) return platform::longLongValue(value.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace

void WorkFlowSettingMode::setValueForKey(std::string_view key, const platform::Value& value) {
  std::optional<std::string> text;
  auto setText = [&](Text& field) {
    if (platform::textForField(value, text)) field = std::move(text);
  };
  if (key == "dsporder") {
    if (value.is_null()) dsporder_.reset();
    else if (auto order = orderOf(value)) dsporder_ = order;
  } else if (key == "workflowid") setText(workflowid_);
  else if (key == "isParent") setText(isParent_);
  else if (key == "name") setText(name_);
  else if (key == "parent") setText(parent_);
  else if (key == "isOpen") setText(isOpen_);
  else if (key == "isChoosen") setText(isChoosen_);
  // Unknown keys are ignored.
}

void WorkFlowSettingMode::encode(platform::Archive& a) const {
  if (dsporder_) a.encode("dsporder", *dsporder_);
  a.encode("workflowid", workflowid_);
  a.encode("isParent", isParent_);
  a.encode("name", name_);
  a.encode("parent", parent_);
  a.encodeObjects("sonModeArray", sonModeArray_);
  a.encode("isOpen", isOpen_);
  a.encode("isChoosen", isChoosen_);
  platform::Value path = platform::Value::array();
  for (long long i : indexpath_) path.push_back(i);
  a.encodeValue("indexpath", path);
}

void WorkFlowSettingMode::decode(const platform::Archive& a) {
  // A member of the wrong kind (a list where a text belongs, a text where the
  // children belong) is skipped: the field keeps what a new node has, and
  // the other members are read as usual.
  const platform::Value& archived = a.value();
  auto member = [&](const char* key) -> const platform::Value* {
    auto it = archived.find(key);
    return it == archived.end() ? nullptr : &*it;
  };
  auto text = [&](const char* key, Text& field) {
    const platform::Value* v = member(key);
    if (v && (v->is_string() || v->is_number())) field = a.decodeOptionalString(key);
  };
  if (const platform::Value* v = member("dsporder"))
    if (auto order = orderOf(*v)) dsporder_ = order;
  text("workflowid", workflowid_);
  text("isParent", isParent_);
  text("name", name_);
  text("parent", parent_);
  if (const platform::Value* v = member("sonModeArray"); v && v->is_array())
    sonModeArray_ = a.decodeSharedObjects<WorkFlowSettingMode>("sonModeArray");
  text("isOpen", isOpen_);
  text("isChoosen", isChoosen_);
  if (const platform::Value* v = member("indexpath"); v && v->is_array()) {
    indexpath_.clear();
    for (const auto& i : *v)
      if (i.is_number_integer()) indexpath_.push_back(*orderOf(i));
  }
}

}  // namespace nimbra
