#pragma once
// The speech assistant's records: the command records read from the speech
// service's answer (a call, a text message, a schedule entry), their
// semantic, slot and date-time parts, and the process record of a process
// search's reply.
//
// Each is read from a JSON value (fromValue), written back as one
// (dictionaryRepresentation, description), archived under the same keys
// (platform::Archive) and copied as a value: a copy owns its own nested
// parts. Reading takes what the answer holds and leaves the rest unset:
// - a plain text field that is absent, null or not a text stays unset;
// - "rc" is the number a number or a numeric text holds, else 0;
// - a nested part of a record read from an object is always there, empty
//   when the key is missing or not an object; its own parts then stay unset
//   (an answer without "semantic" reads as a semantic without slots);
// - the process id is kept as the reply gave it (a number stays a number).
// A value that is not an object reads as a record with nothing set.
//
// SpeechAnswer::read decides once whether a text is an answer at all: a
// JSON object whose known fields have the types the service writes.
#include <optional>
#include <string>

#include "platform/base/Archive.h"
#include "platform/base/Value.h"

namespace nimbra::speech {

using platform::Value;

struct ScheduleDatetime {
  std::optional<std::string> endDate, endTime, time, timeOrig, date, type, dateOrig;
  static ScheduleDatetime fromValue(const Value& v);
  Value dictionaryRepresentation() const;
  void encode(platform::Archive& a) const;
  void decode(const platform::Archive& a);
  friend bool operator==(const ScheduleDatetime&, const ScheduleDatetime&) = default;
};

struct TelephoneSlots {
  std::optional<std::string> name;
  static TelephoneSlots fromValue(const Value& v);
  Value dictionaryRepresentation() const;
  void encode(platform::Archive& a) const;
  void decode(const platform::Archive& a);
  friend bool operator==(const TelephoneSlots&, const TelephoneSlots&) = default;
};

struct MessageSlots {
  std::optional<std::string> name, content;
  static MessageSlots fromValue(const Value& v);
  Value dictionaryRepresentation() const;
  void encode(platform::Archive& a) const;
  void decode(const platform::Archive& a);
  friend bool operator==(const MessageSlots&, const MessageSlots&) = default;
};

struct ScheduleSlots {
  std::optional<std::string> name, content;
  std::optional<ScheduleDatetime> datetime;
  static ScheduleSlots fromValue(const Value& v);
  Value dictionaryRepresentation() const;
  void encode(platform::Archive& a) const;
  void decode(const platform::Archive& a);
  friend bool operator==(const ScheduleSlots&, const ScheduleSlots&) = default;
};

template <class Slots>
struct Semantic {
  std::optional<Slots> slots;
  static Semantic fromValue(const Value& v);
  Value dictionaryRepresentation() const;
  void encode(platform::Archive& a) const;
  void decode(const platform::Archive& a);
  friend bool operator==(const Semantic&, const Semantic&) = default;
};
using TelephoneSemantic = Semantic<TelephoneSlots>;
using MessageSemantic = Semantic<MessageSlots>;
using ScheduleSemantic = Semantic<ScheduleSlots>;

// A command record: the three roads' records differ only in their slots.
template <class Slots>
struct CommandModel {
  std::optional<std::string> operation, text, service;
  double rc = 0;
  std::optional<Semantic<Slots>> semantic;
  static CommandModel fromValue(const Value& v);
  Value dictionaryRepresentation() const;
  std::string description() const { return dictionaryRepresentation().dump(); }
  void encode(platform::Archive& a) const;
  void decode(const platform::Archive& a);
  friend bool operator==(const CommandModel&, const CommandModel&) = default;
};
using TelephoneModel = CommandModel<TelephoneSlots>;
using MessageModel = CommandModel<MessageSlots>;
using ScheduleModel = CommandModel<ScheduleSlots>;

struct ProcessModel {
  Value processID;  // "id", as the reply gave it (null when absent)
  std::optional<std::string> typeName, name, url;
  static ProcessModel fromValue(const Value& v);
  Value dictionaryRepresentation() const;
  std::string description() const { return dictionaryRepresentation().dump(); }
  void encode(platform::Archive& a) const;
  void decode(const platform::Archive& a);
  friend bool operator==(const ProcessModel&, const ProcessModel&) = default;
};

// The speech service's answer.
struct SpeechAnswer {
  // The answer object, or none for a text that is not JSON, not an object,
  // or whose "text", "service" or "operation" is not a text, whose "rc" is
  // neither a number nor a numeric text, or whose "semantic" is neither an
  // object nor null. "text" and the slots' texts are cut to their first
  // platform::kCommandCharacters characters (between two characters).
  static std::optional<Value> read(const std::string& text);
  // "rc" as a number: a number, a numeric text; else 0.
  static double rcOf(const Value& answer);
};

}  // namespace nimbra::speech
