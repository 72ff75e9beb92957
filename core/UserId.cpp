/*
 * Decides whether a text may serve as a user id and takes one out of a server reply, where
 * isUserId has the last word on both texts and numbers.
 */
#include "core/UserId.h"

#include <algorithm>

namespace nimbra {

bool isUserId(std::string_view id) {
  constexpr size_t kMostUserIdLength = 64;
  if (id.empty() || id.size() > kMostUserIdLength) return false;
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

std::optional<std::string> userIdOf(const platform::Value& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find("id");
  if (it == reply.end()) return std::nullopt;
  // Stays empty when the field is a null, a fraction or an object, and isUserId then refuses it.
  std::string id;
  if (it->is_string()) id = it->get<std::string>();
  else if (it->is_number_integer()) id = platform::textOf(*it);
  if (!isUserId(id)) return std::nullopt;
  return id;
}

}  // namespace nimbra
