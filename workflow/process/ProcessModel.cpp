/*
 * Holds the process screen's state and answers its questions about tabs, the title list and
 * loading, without touching a view. The opener's dictionary fills the address, from which the
 * cache key and the refresh info are built. markLoaded writes the markers that needsLoad reads, so
 * a tab loads again once its marker holds something else. The loading text, the error search and
 * the position text stand apart from that state.
 */
#include "workflow/process/ProcessModel.h"

#include <cstdio>

#include "platform/base/Dates.h"
#include "platform/base/Localization.h"

namespace nimbra::workflow {

using platform::Value;

void ProcessModel::setDictionary(const Value& dictionary) {
  address_ = ModuleAddress::fromDictionary(dictionary);
  processURL_ = platform::stringOf(dictionary, "processURL");
  // A missing "data" resets the field to null, so nothing remains from an earlier dictionary.
  data_ = dictionary.is_object() && dictionary.contains("data") ? dictionary["data"] : Value();
}

std::string ProcessModel::pageCacheKey() const {
  // An unset part becomes empty but keeps its underscore, so the positions in the key do not
  // shift.
  const auto part = [](const ModuleAddress::Part& p) { return p.value_or(""); };
  return "page_" + part(address_.group) + "_" + part(address_.module) + "_" + part(address_.scope) + "_" +
         part(address_.detail) + "_" + part(address_.type);
}

Value ProcessModel::refreshListInfo() const { return address_.toDictionary(); }

std::vector<ProcessTabIndex> ProcessModel::tabsStoppedBy(int index) {
  using T = ProcessTabIndex;
  switch (index) {
    case 0: return {T::Chart, T::Status};
    case 1: return {T::Form, T::Status};
    case 2: return {T::Form, T::Chart};
    case 3: return {T::Form, T::Chart, T::Status};
    default: return {};
  }
}

bool ProcessModel::needsLoad(ProcessTabIndex tab) const {
  switch (tab) {
    case ProcessTabIndex::Form: return markers.menuIsLoad != "menuIsLoad";
    case ProcessTabIndex::Chart: return markers.processIsLoad != "processIsLoad";
    case ProcessTabIndex::Status: return markers.stateIsLoad != "stateIsLoad";
    // After the status tab loads, the shared marker holds "stateIsLoad", so this is true and the
    // attachments load; marking them then makes the status tab load again.
    case ProcessTabIndex::Attachments: return markers.stateIsLoad != "attachmentIsLoad";
  }
  return true;
}

void ProcessModel::markLoaded(ProcessTabIndex tab) {
  switch (tab) {
    case ProcessTabIndex::Form: markers.menuIsLoad = "menuIsLoad"; break;
    case ProcessTabIndex::Chart: markers.processIsLoad = "processIsLoad"; break;
    case ProcessTabIndex::Status: markers.stateIsLoad = "stateIsLoad"; break;
    case ProcessTabIndex::Attachments: markers.stateIsLoad = "attachmentIsLoad"; break;
  }
}

std::vector<std::string> ProcessModel::tabListEntries(bool withAttachments) {
  std::vector<std::string> entries = {"Process Form", "Flow Chart", "Process state"};
  if (withAttachments) entries.push_back("Documentation Resources");
  return entries;
}

int ProcessModel::indexOfEntry(const std::string& shownText) {
  // Three names are enough: the fourth entry, like any unknown text, falls through to 3.
  const auto names = tabListEntries(false);
  for (size_t i = 0; i < names.size(); ++i)
    if (shownText == platform::localizedString(names[i])) return static_cast<int>(i);
  return 3;
}

int ProcessModel::titleListSize() const {
  if (markers.webLoaded != "webLoaded") return 0;
  // A list built with three entries stays at 3 even if hasAttachments turns true later.
  if (tabListBuilt) return *tabListBuilt;
  return hasAttachments ? 4 : 3;
}

std::optional<std::string> LoadingCycle::step() {
  switch (count_) {
    // The count jumps from 1 to 3, so calls after a reset give the three texts in turn and then
    // start over.
    case 0: count_ = 1; return std::string("Loading Data");
    case 1: count_ = 3; return std::string("Loading Data. . .");
    case 3: count_ = 0; return std::string("Loading Data. . . . . .");
    default: ++count_; return std::nullopt;
  }
}

std::optional<Value> errorObjectInBody(const std::string& body) {
  const auto start = body.find("{\"error\":");
  if (start == std::string::npos) return std::nullopt;
  const auto end = body.find("\"}", start);
  if (end == std::string::npos) return std::nullopt;
  // The 2 takes in the closing quote and brace. In x{"error":"no"}y the start is 1 and the end 13,
  // so 14 characters are parsed.
  Value object = platform::parseJson(std::string_view(body).substr(start, end + 2 - start));
  if (!object.is_object()) return std::nullopt;
  return object;
}

std::string positionValue(double now, double latitude, double longitude) {
  const double midnight = platform::dates::startOfDay(now);
  char text[128];
  // Longitude is written first although latitude comes first in the parameters: midnight 86400
  // with latitude 1.5 and longitude 2.5 gives "86400000,2.500000,1.500000".
  std::snprintf(text, sizeof text, "%lld,%f,%f", static_cast<long long>(midnight * 1000.0), longitude, latitude);
  return text;
}

}  // namespace nimbra::workflow
