#pragma once
// The order people expect of names with numbers in them, as a file list
// shows them: the collation of a locale with runs of digits compared by
// their value ("2" before "10", "步骤9" before "步骤10").
#include <string>
#include <string_view>

namespace platform {

// -1, 0 or 1; "" uses the device locale.
int localizedStandardCompare(std::string_view a, std::string_view b, const std::string& locale = "");

}  // namespace platform
