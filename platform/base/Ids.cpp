/*
 * Has libuuid draw random bits and print them.
 */
#include "platform/base/Ids.h"

#include <uuid/uuid.h>

namespace platform {

std::string makeUuid() {
  uuid_t id;
  uuid_generate_random(id);
  // 36 characters plus the NUL.
  char text[37];
  uuid_unparse_upper(id, text);
  return text;
}

}  // namespace platform
