#pragma once
// The home's side-drawer container, made for a session that has just begun
// (a login, an account switch).
//
// buildHomeContainer():
//   1. resets the shared request helper (NetAccess::reset): the previous
//      session's requests end and its caches are made anew for the current
//      server and user, whether or not a home follows;
//   2. creates, by class name through platform::ClassRegistry with
//      platform::ViewController as the registered base,
//      services::classname::kLeftViewController ("LeftViewController"),
//      kRightViewController ("RightViewController") and
//      kSliderViewController ("SliderViewController"), each with its plain
//      constructor;
//   3. makes the container the session's drawer, services::Registry's
//      services::SideDrawer (what the shared widgets reach as the slider
//      view controller), replacing the drawer of an earlier
//      session, and gives it its panels with setLeftVC() and setRightVC()
//      before its view loads: the container builds its centre screens when
//      its view loads and installs the panels in the main loop's next item
//      (at once if a side is opened or dragged before then).
//
// The registered "SliderViewController" must derive from both
// platform::ViewController and services::SideDrawer; the two panels from
// platform::ViewController.
//
// The caller shows the container (the login screen sets its navigation
// stack to [login screen, container] without a transition). With any of
// the three names unregistered, or a container that is no SideDrawer, the
// result is empty and nothing but step 1 has happened: the home is absent,
// the session stays and the caller keeps its screen.
//
// Main thread only.
#include <memory>

#include "core/Services.h"
#include "platform/ui/ViewController.h"

namespace nimbra::shell {

struct HomeContainer {
  // The container as a screen, and the same object as the drawer.
  std::shared_ptr<platform::ViewController> controller;
  std::shared_ptr<services::SideDrawer> drawer;
  std::shared_ptr<platform::ViewController> left;
  std::shared_ptr<platform::ViewController> right;

  explicit operator bool() const { return controller && drawer; }
};

HomeContainer buildHomeContainer();

// Starts decoding, on a background thread, the bundled pictures the home
// shows as soon as its container is built (the drawer's backdrop, the
// panels' icons, the work centre's bars): a login that is answered finds
// them decoded instead of decoding them on the main thread while the home
// is laid out (80-230 ms under load, the drawer's full-screen backdrop the
// largest). Called when a login is sent; the server's answer takes longer
// than the decoding. Any thread.
void prepareHomeArtwork();

}  // namespace nimbra::shell
