#pragma once
// The viewer of a chat's stored pictures: a tap on a picture bubble opens
// them all at the tapped one (at the first when the store lacks it). The
// pictures are made from the stored bytes on a worker, within the decode
// bounds of pictures from outside, never on the main thread; only the
// newest tap opens the viewer, and `show` hands it to the screen.
//
// Main thread only (the worker hands its pictures back to it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "im/Conversation.h"
#include "platform/ui/ViewController.h"

namespace nimbra::chat {

class PictureViewer : public std::enable_shared_from_this<PictureViewer> {
 public:
  using Show = std::function<void(const std::shared_ptr<platform::ViewController>& viewer)>;
  explicit PictureViewer(Show show) : show_(std::move(show)) {}

  // The bubble of `tapped`, a row of `conversation`, was tapped (nothing
  // for a row that is no picture, nor for a chat that stores none).
  void open(im::Conversation& conversation, const im::MessageRecord& tapped);

  // Where the viewer opens among the `stored` pictures for the `tapped`
  // one: the last equal one, else the first.
  static size_t viewerIndex(const std::vector<std::string>& stored, const std::string& tapped);
  // Waits until the viewer's pictures handed aside are decoded (tests).
  static bool waitForViewer(double timeout = 10.0);

 private:
  Show show_;
  uint64_t opening_ = 0;
};

}  // namespace nimbra::chat
