/*
 * Converts the assistant's records between JSON values, archives and structs, and checks a raw
 * answer before it is used. Reading runs from the outside in: a command reads its semantic, which
 * reads its slots, and schedule slots read their date-time; writing and archiving follow the same
 * nesting. The small helpers at the top carry the shared rules: a field of the wrong type reads as
 * unset, and an unset field is not written to JSON. SpeechAnswer::read stands apart from the
 * records: it rejects badly typed answers and shortens long texts, but returns a plain JSON
 * object.
 */
#include "speech/SpeechRecords.h"

#include "platform/device/SpeechUnderstanding.h"

#include <cstdlib>

namespace nimbra::speech {

namespace {

using platform::Archive;

// Only a JSON string counts: {"name": 5} gives no name, not "5".
std::optional<std::string> textAt(const Value& v, const char* key) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The raw value under `key` (null when absent), as a nested part reads it.
const Value& rawAt(const Value& v, const char* key) {
  // Static, so the reference returned for a missing key stays valid. Otherwise the result points
  // into `v` and must not outlive it.
  static const Value null;
  if (!v.is_object()) return null;
  auto it = v.find(key);
  return it == v.end() ? null : *it;
}

// An unset field leaves no key at all rather than a null, while an empty text is set and is
// written.
void put(Value& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

template <class T>
void putNested(Value& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = value->dictionaryRepresentation();
}

template <class T>
void encodeNested(Archive& a, const char* key, const std::optional<T>& value) {
  if (value) a.encodeObject(key, *value);
}

// A text must be numeric to its very end: "12" gives 12 and "1e3" gives 1000, but "12a", "12 " and
// "" give nothing. Callers choose what nothing means: 0 when reading a record, rejection in
// SpeechAnswer::read.
std::optional<double> numberOf(const Value& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (!s.empty() && end && *end == '\0') return d;
  }
  return std::nullopt;
}

}  // namespace

// ---- ScheduleDatetime ------------------------------------------------------------

#define NIMBRA_DATETIME_FIELDS(X) X(endDate) X(endTime) X(time) X(timeOrig) X(date) X(type) X(dateOrig)

ScheduleDatetime ScheduleDatetime::fromValue(const Value& v) {
  ScheduleDatetime d;
// The field name serves as both member and key, so renaming a member also changes the JSON and
// archive key, and data written earlier would no longer be found. A new field must be added to the
// list above as well as to the struct.
#define X(f) d.f = textAt(v, #f);
  NIMBRA_DATETIME_FIELDS(X)
#undef X
  return d;
}

Value ScheduleDatetime::dictionaryRepresentation() const {
  Value out = Value::object();
#define X(f) put(out, #f, f);
  NIMBRA_DATETIME_FIELDS(X)
#undef X
  return out;
}

void ScheduleDatetime::encode(Archive& a) const {
#define X(f) a.encode(#f, f);
  NIMBRA_DATETIME_FIELDS(X)
#undef X
}

void ScheduleDatetime::decode(const Archive& a) {
// Each field is assigned, so values the record held before decoding do not survive.
#define X(f) f = a.decodeOptionalString(#f);
  NIMBRA_DATETIME_FIELDS(X)
#undef X
}

#undef NIMBRA_DATETIME_FIELDS

// ---- slots ----------------------------------------------------------------------------

TelephoneSlots TelephoneSlots::fromValue(const Value& v) { return {textAt(v, "name")}; }
Value TelephoneSlots::dictionaryRepresentation() const {
  Value out = Value::object();
  put(out, "name", name);
  return out;
}
void TelephoneSlots::encode(Archive& a) const { a.encode("name", name); }
void TelephoneSlots::decode(const Archive& a) { name = a.decodeOptionalString("name"); }

MessageSlots MessageSlots::fromValue(const Value& v) { return {textAt(v, "name"), textAt(v, "content")}; }
Value MessageSlots::dictionaryRepresentation() const {
  Value out = Value::object();
  put(out, "name", name);
  put(out, "content", content);
  return out;
}
void MessageSlots::encode(Archive& a) const {
  a.encode("name", name);
  a.encode("content", content);
}
void MessageSlots::decode(const Archive& a) {
  name = a.decodeOptionalString("name");
  content = a.decodeOptionalString("content");
}

ScheduleSlots ScheduleSlots::fromValue(const Value& v) {
  ScheduleSlots s{textAt(v, "name"), textAt(v, "content"), std::nullopt};
  // {"name": "Li"} therefore still gets a date-time, with all its fields unset, and is written
  // back with "datetime": {}. Code that needs a date must test the fields, not just the presence
  // of the part.
  if (v.is_object()) s.datetime = ScheduleDatetime::fromValue(rawAt(v, "datetime"));
  return s;
}
Value ScheduleSlots::dictionaryRepresentation() const {
  Value out = Value::object();
  put(out, "name", name);
  put(out, "content", content);
  putNested(out, "datetime", datetime);
  return out;
}
void ScheduleSlots::encode(Archive& a) const {
  a.encode("name", name);
  a.encode("content", content);
  encodeNested(a, "datetime", datetime);
}
void ScheduleSlots::decode(const Archive& a) {
  name = a.decodeOptionalString("name");
  content = a.decodeOptionalString("content");
  datetime = a.decodeObject<ScheduleDatetime>("datetime");
}

// ---- semantic and command records -----------------------------------------------------------

template <class Slots>
Semantic<Slots> Semantic<Slots>::fromValue(const Value& v) {
  Semantic s;
  // The slots are set for any object, so {} and {"slots": {}} read alike; only a non-object leaves
  // them unset.
  if (v.is_object()) s.slots = Slots::fromValue(rawAt(v, "slots"));
  return s;
}
template <class Slots>
Value Semantic<Slots>::dictionaryRepresentation() const {
  Value out = Value::object();
  putNested(out, "slots", slots);
  return out;
}
template <class Slots>
void Semantic<Slots>::encode(Archive& a) const {
  encodeNested(a, "slots", slots);
}
template <class Slots>
void Semantic<Slots>::decode(const Archive& a) {
  slots = a.decodeObject<Slots>("slots");
}

template <class Slots>
CommandModel<Slots> CommandModel<Slots>::fromValue(const Value& v) {
  CommandModel m;
  if (!v.is_object()) return m;
  m.operation = textAt(v, "operation");
  m.text = textAt(v, "text");
  // A missing, unreadable or real zero "rc" all end up as 0, so the record cannot tell them apart.
  m.rc = numberOf(rawAt(v, "rc")).value_or(0);
  m.service = textAt(v, "service");
  m.semantic = Semantic<Slots>::fromValue(rawAt(v, "semantic"));
  return m;
}
template <class Slots>
Value CommandModel<Slots>::dictionaryRepresentation() const {
  Value out = Value::object();
  put(out, "operation", operation);
  put(out, "text", text);
  // Written unconditionally, unlike the texts: a record read from {} comes back with "rc" 0 and an
  // empty "semantic", and a textual "4" comes back as the number 4.
  out["rc"] = rc;
  put(out, "service", service);
  putNested(out, "semantic", semantic);
  return out;
}
template <class Slots>
void CommandModel<Slots>::encode(Archive& a) const {
  a.encode("operation", operation);
  a.encode("text", text);
  a.encode("rc", rc);
  a.encode("service", service);
  encodeNested(a, "semantic", semantic);
}
template <class Slots>
void CommandModel<Slots>::decode(const Archive& a) {
  operation = a.decodeOptionalString("operation");
  text = a.decodeOptionalString("text");
  rc = a.decodeDouble("rc");
  service = a.decodeOptionalString("service");
  semantic = a.decodeObject<Semantic<Slots>>("semantic");
}

// The template members are defined in this source file, so other sources can link only against the
// instantiations listed here. A new slots type needs both a Semantic and a CommandModel line.
template struct Semantic<TelephoneSlots>;
template struct Semantic<MessageSlots>;
template struct Semantic<ScheduleSlots>;
template struct CommandModel<TelephoneSlots>;
template struct CommandModel<MessageSlots>;
template struct CommandModel<ScheduleSlots>;

// ---- ProcessModel ---------------------------------------------------------------------

ProcessModel ProcessModel::fromValue(const Value& v) {
  ProcessModel p;
  if (!v.is_object()) return p;
  p.processID = rawAt(v, "id");
  p.typeName = textAt(v, "typename");
  p.name = textAt(v, "name");
  p.url = textAt(v, "url");
  return p;
}
Value ProcessModel::dictionaryRepresentation() const {
  Value out = Value::object();
  // A null id and a missing one are the same to the record, and neither is written.
  if (!processID.is_null()) out["id"] = processID;
  put(out, "typename", typeName);
  put(out, "name", name);
  put(out, "url", url);
  return out;
}
void ProcessModel::encode(Archive& a) const {
  if (!processID.is_null()) a.encodeValue("id", processID);
  a.encode("typename", typeName);
  a.encode("name", name);
  a.encode("url", url);
}
void ProcessModel::decode(const Archive& a) {
  processID = a.decodeValue("id");
  typeName = a.decodeOptionalString("typename");
  name = a.decodeOptionalString("name");
  url = a.decodeOptionalString("url");
}

// ---- SpeechAnswer ----------------------------------------------------------------------

std::optional<Value> SpeechAnswer::read(const std::string& text) {
  auto parsed = platform::readJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Value& v = *parsed;
  // An absent or null field passes; only a value of another type makes the whole text no answer.
  for (const char* key : {"text", "service", "operation"}) {
    const Value& field = rawAt(v, key);
    if (!field.is_null() && !field.is_string()) return std::nullopt;
  }
  const Value& rc = rawAt(v, "rc");
  if (!rc.is_null() && !numberOf(rc)) return std::nullopt;
  const Value& semantic = rawAt(v, "semantic");
  if (!semantic.is_null() && !semantic.is_object()) return std::nullopt;
  // A command is a sentence: what the roads read of it is cut to its head,
  // between two characters, so no answer costs more than a sentence does.
  auto cut = [](Value& field) {
    if (field.is_string()) field = std::string(platform::commandHead(field.get_ref<const std::string&>()));
  };
  // `v`, `rc` and `semantic` refer into the parsed value that is moved from here, so every check
  // on them has to come first.
  Value answer = std::move(*parsed);
  if (answer.contains("text")) cut(answer["text"]);
  // Each level is tested before it is indexed, because indexing a missing key would add it to the
  // answer. Only texts directly in the slots are cut; a nested object such as "datetime" passes
  // through unchanged.
  if (answer.contains("semantic") && answer["semantic"].is_object() && answer["semantic"].contains("slots") &&
      answer["semantic"]["slots"].is_object())
    for (Value& field : answer["semantic"]["slots"]) cut(field);
  return answer;
}

// Follows the same rule as CommandModel::fromValue, so the raw answer and the record made from it
// agree on the number.
double SpeechAnswer::rcOf(const Value& answer) { return numberOf(rawAt(answer, "rc")).value_or(0); }

}  // namespace nimbra::speech
