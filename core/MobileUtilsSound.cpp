// The sound helper of MobileUtils, on the device layer's system sounds.
#include "core/MobileUtils.h"
#include "platform/base/Files.h"
#include "platform/device/Audio.h"

namespace nimbra {

platform::Result<void> MobileUtils::playSound(const std::string& name, const std::string& type) {
  const std::string file = type.empty() ? name : name + "." + type;
  // Only a file of the sounds folder: a name may not climb out of it.
  if (!platform::fs::isSafeName(file))
    return platform::Error(platform::Error::Code::RefusedInput, "not a sound name: " + file);
  return platform::SystemSound::playFile(platform::fs::resourcePath("sounds/" + file));
}

}  // namespace nimbra
