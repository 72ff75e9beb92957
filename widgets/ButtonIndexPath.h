#pragma once
// Lets any button inside a table cell carry the index path of its row, so
// its action can tell which row it belongs to. A button never given one
// answers nullopt.
#include <optional>

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

namespace nimbra {

std::optional<platform::IndexPath> indexpath(const platform::Button& button);
// nullopt forgets the button's path. Main thread only.
void setIndexpath(platform::Button& button, std::optional<platform::IndexPath> path);

}  // namespace nimbra
