#pragma once
// The process search on the OA server: which workflow types match a
// spoken keyword.
//
//   GET <server>/mobile/plugin/1/createwfdata.jsp?keyword=<keyword>
//   the whole address escaped as GB 18030 (the plug-in reads its keyword in
//   that encoding); no session parameter.
//   Reply: {"<group>": [{"id", "typename", "name", "url"}, ...], ...}
//
// Each search ends once, on the main thread, with the types in reply order
// (groups as the reader yields them, each group's list in order), or with
// why there are none: the server could not be reached, or it answered
// with something that is not a list of types (an "error", a body that is
// not JSON, an error status). A search the caller cancelled ends with
// nothing at all.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "speech/SpeechRecords.h"

namespace nimbra::speech {

struct ProcessSearchReply {
  enum class Kind {
    Types,        // `types` holds what matched (maybe nothing)
    Refused,      // the server answered, but not with types
    Unreachable,  // no answer: network, time-out, certificate
  };
  Kind kind = Kind::Types;
  std::vector<ProcessModel> types;
  std::string reason;  // why, in words, when not Types
};

class ProcessSearchServer {
 public:
  using Done = std::function<void(ProcessSearchReply)>;
  static constexpr const char* kPath = "/mobile/plugin/1/createwfdata.jsp?keyword=";

  // The search's address on the configured server.
  static ServerUrl searchUrl(const std::string& keyword);
  // A type's form, made absolute on the configured server the same way,
  // with the current session key (the form submits with it).
  static std::string formUrl(const std::string& path);
  // Sends the search; returns the call's id.
  static uint64_t search(const std::string& keyword, Done done);
  // The reply read once.
  static ProcessSearchReply read(const ServerReply& reply);
};

}  // namespace nimbra::speech
