#include "widgets/ButtonIndexPath.h"

#include <map>

#include "platform/base/RunLoop.h"

namespace nimbra {

namespace {

// The paths live beside the buttons, keyed by address. Each entry also
// keeps a weak link to its button, so a later button at a freed address
// is not taken for the old one and dead entries can be swept.
struct Entry {
  std::weak_ptr<const platform::View> button;
  platform::IndexPath path;
};

std::map<const platform::Button*, Entry>& entries() {
  static std::map<const platform::Button*, Entry> map;
  return map;
}

bool sameButton(const Entry& e, const platform::Button& button) {
  auto alive = e.button.lock();
  return alive && alive.get() == &button;
}

}  // namespace

std::optional<platform::IndexPath> indexpath(const platform::Button& button) {
  platform::assertMainThread("indexpath");
  auto& map = entries();
  auto it = map.find(&button);
  if (it == map.end() || !sameButton(it->second, button)) return std::nullopt;
  return it->second.path;
}

void setIndexpath(platform::Button& button, std::optional<platform::IndexPath> path) {
  platform::assertMainThread("setIndexpath");
  auto& map = entries();
  std::erase_if(map, [](const auto& kv) { return kv.second.button.expired(); });
  if (!path) {
    map.erase(&button);
    return;
  }
  // A button not held by a shared pointer has no weak link to offer; it
  // cannot carry a path safely.
  auto weak = button.weak_from_this();
  if (weak.expired()) return;
  map[&button] = Entry{weak, *path};
}

}  // namespace nimbra
