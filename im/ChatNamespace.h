#pragma once
// The chat server product's namespaces: a base of our own followed by
// "/Lumbrae/" and the request's name. The client's requests and the Prosody
// module that answers them in tests and in the demo
// (server/prosody/mod_nimbra_chat.lua, given the base by its configuration)
// take it from here.
#include <string>
#include <string_view>

namespace nimbra::im {

inline constexpr std::string_view kChatNamespaceBase = "http://chat.nimbra.example";

// The multi-user-chat namespace of the chat server's room administration
// (the room list, read markers; "#adduser" and "#removeuser" for members).
inline constexpr const char* kRoomAdminNamespace = "http://jabber.org/protocol/muc/room";

// "<base>/Lumbrae/<name>": "clientkey", "token", "mobilesetting",
// "roominfo", "roominfo1".
inline std::string chatNamespace(std::string_view name) {
  return std::string(kChatNamespaceBase) + "/Lumbrae/" + std::string(name);
}

}  // namespace nimbra::im
