#pragma once
// Bundled pictures decoded ahead of the screen that shows them.
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Decodes the bundled pictures `names` (as Image::named takes them) on the
// background pool into the cache Image::named answers from, so a screen
// built a moment later finds them decoded instead of decoding them on the
// main thread. Names already cached or missing are skipped; `done`, when
// given, runs on the main thread once all are in. Any thread.
void preloadNamedImages(std::vector<std::string> names, std::function<void()> done = nullptr);

}  // namespace platform
