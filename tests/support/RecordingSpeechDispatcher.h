#pragma once
// The speech assistant's command dispatcher as a recorder: the shared fake
// until the dispatcher itself is built. It keeps every answer handed to it
// and, when told, acts on the host as a road would (a row, the panel).
#include <functional>
#include <memory>
#include <vector>

#include "speech/SpeechDispatch.h"

namespace nimbra::test {

class RecordingSpeechDispatcher : public speech::SpeechCommandDispatcher {
 public:
  std::vector<platform::Value> answers;
  // Runs on every answer, after it is recorded.
  std::function<void(const platform::Value&, speech::SpeechDispatchHost&)> act;

  void actionByVoiceResultDic(const platform::Value& answer, speech::SpeechDispatchHost& host) override {
    answers.push_back(answer);
    if (act) act(answer, host);
  }

  // Installs a new recorder for the assistant screens made from now on.
  static std::shared_ptr<RecordingSpeechDispatcher> install() {
    auto made = std::make_shared<RecordingSpeechDispatcher>();
    speech::SpeechCommandDispatcher::install([made] { return made; });
    return made;
  }
};

}  // namespace nimbra::test
