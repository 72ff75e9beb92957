// MobileUtils::playSound: the bundle's short sounds, played once.
#include <gtest/gtest.h>

#include "core/MobileUtils.h"
#include "platform/base/Files.h"
#include "platform/device/Audio.h"

namespace nimbra {
namespace {

TEST(PlaySoundTest, PlaysBundleSoundsAndRefusesOthers) {
  EXPECT_TRUE(MobileUtils::playSound("alert", "wav"));
  EXPECT_EQ(platform::SystemSound::played(),
            (std::vector<std::string>{platform::fs::resourcePath("sounds/alert.wav")}));
  EXPECT_FALSE(MobileUtils::playSound("no-such-sound", "wav"));
  // A name may not reach outside the sounds folder.
  EXPECT_FALSE(MobileUtils::playSound("../l10n/en", "json"));
  EXPECT_FALSE(MobileUtils::playSound("", ""));
  EXPECT_EQ(platform::SystemSound::played().size(), 1u);
}

}  // namespace
}  // namespace nimbra
