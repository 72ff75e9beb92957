#pragma once
// The chat login of a login: once the configuration came again, every chat
// module ("module" 12) of the login starts the chat engine's login
// (services::ChatEngine), while the configuration enables chat ("|true" in
// the chat-server setting). Without a chat engine nothing starts.
//
// Main thread only.
namespace nimbra {
class Session;
}  // namespace nimbra

namespace nimbra::hub {

class ChatStart {
 public:
  // The module code of the chat in the login's module list.
  static constexpr int kChatModule = 12;

  explicit ChatStart(Session& session) : session_(session) {}

  // Starts the chat logins the session asks for; returns how many.
  int start();

 private:
  Session& session_;
};

}  // namespace nimbra::hub
