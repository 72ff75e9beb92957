/*
 * Binds class names to the shell's screen types in the shared registry, so a screen can be made
 * from its name alone, as a platform::ViewController.
 */
#include "shell/Classes.h"

#include "core/Services.h"
#include "platform/base/ClassRegistry.h"
#include "shell/FingerprintVC.h"
#include "shell/LoginView.h"
#include "shell/ResetGesView.h"
#include "shell/TestViewController.h"
#include "shell/SettingView.h"
#include "shell/AccountView.h"
#include "shell/AboutView.h"

namespace nimbra::shell {

void registerClasses() {
  auto& classes = platform::ClassRegistry::shared();
  // Two names come from constants in services::classname; the other five are literals, so changing
  // one here means changing it wherever a screen is asked for by that name.
  classes.registerClass<platform::ViewController, LoginView>(services::classname::kLoginView);
  classes.registerClass<platform::ViewController, TestViewController>("TestViewController");
  classes.registerClass<platform::ViewController, ResetGesView>("ResetGesView");
  classes.registerClass<platform::ViewController, FingerprintVC>("FingerprintVC");
  classes.registerClass<platform::ViewController, SettingView>(services::classname::kSettingView);
  classes.registerClass<platform::ViewController, AccountView>("AccountView");
  classes.registerClass<platform::ViewController, AboutView>("AboutView");
}

}  // namespace nimbra::shell
