#pragma once
// Where the user picks a picture from the computer's files: the desktop
// host installs a file dialog here. Headless nothing is installed, and the
// photo library reads its configured folder instead.
#include <functional>
#include <optional>
#include <string>

namespace platform {

class ImageFileChooser {
 public:
  // The path of the chosen image, or nullopt when the person cancelled.
  using Done = std::function<void(std::optional<std::string> path)>;
  // Shows the chooser and later calls `done` once, on the main thread.
  using Handler = std::function<void(Done done)>;

  static void install(Handler handler);
  static bool isInstalled();
  // Asks the installed chooser; false (and `done` not called) when there is
  // none, so the caller picks from its folder.
  static bool choose(Done done);
};

}  // namespace platform
