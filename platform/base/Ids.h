#pragma once
// Unique ids.
#include <string>

namespace platform {

// A new random UUID, upper-case 8-4-4-4-12 ("1B4E28BA-2FA1-11D2-883F-0016D3CCA427").
std::string makeUuid();

}  // namespace platform
