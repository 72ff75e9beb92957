// The window goes on painting while the chat hands over thousands of texts
// kept for the user while he was away: the client's work runs in turns
// shorter than a frame and below the priority of the window's redraw, so
// the frame clock gets its frames between them. (The loop's source
// outranked the redraw and ran in turns of 20 ms: the window gave no frame
// from the first text stored to the last.) How many frames a second is the
// desktop bench's to say (bench_frames); this holds that they come.
#include <gtest/gtest.h>

#include "tests/host/ChatFloodWindow.h"

namespace nimbra::test {
namespace {

class FramesWhileChatArrives : public ChatFloodWindow {};

TEST_F(FramesWhileChatArrives, TheWindowGivesFramesWhileHeldTextsAreHandedOver) {
  constexpr int kHeld = 8000;
  colleagueStreamOnline();
  if (HasFatalFailure()) return;
  colleagueFloods(kHeld);
  if (HasFatalFailure()) return;
  countStoredAndFrames();
  logInWithChat(kColleague);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return stored() >= size_t(kHeld); }, 600)) << stored() << " of " << kHeld << " stored";
  const auto during = framesWhileStoring(kHeld);
  // Frames came all along, not only at the start or the end of it: while
  // the first half was stored and while the second was.
  size_t firstHalf = 0, secondHalf = 0;
  for (const auto& frame : during) (frame.stored < kHeld / 2 ? firstHalf : secondHalf)++;
  EXPECT_GT(firstHalf, 0u) << during.size() << " frames while " << kHeld << " texts were stored";
  EXPECT_GT(secondHalf, 0u) << during.size() << " frames while " << kHeld << " texts were stored";
}

}  // namespace
}  // namespace nimbra::test
