#pragma once
// What the broadcast composer keeps and decides, without views: its
// recipients (the user first, then whom the picker added), edit mode with
// its delete marks, and whether a text goes out.
//
// Removing a recipient removes every copy of his login id; the user
// himself is never removed and never shows a mark. Edit mode is toggled
// by the delete tile, left by the add tile and by a tap on an avatar, and
// survives a rebuild of the grid.
//
// A text is sent only when it holds more than white space: spaces, tabs
// and line breaks alone are empty. It is sent only while the chat is
// online: the chat engine drops what it cannot send, so an offline send
// keeps the text and the composer open and says why. Sent, it goes as one
// notice to each recipient and to the user, exactly as typed.
//
// Main thread only. Draws nothing.
#include <string>
#include <vector>

#include "im/MessageData.h"

namespace nimbra::chat {

class BroadcastModel {
 public:
  enum class SendOutcome {
    Empty,    // nothing but white space: "Can't send empty content"
    Offline,  // the chat is not online: the text stays
    Sent,     // one notice per recipient and the user went out
  };

  // A new opening: the recipients it starts with (the user first).
  void setLoginIdArr(std::vector<std::string> loginIds) { loginIdArr_ = std::move(loginIds); }
  std::vector<std::string>& loginIdArr() { return loginIdArr_; }
  const std::vector<std::string>& loginIdArr() const { return loginIdArr_; }
  int count() const { return static_cast<int>(loginIdArr_.size()); }

  bool isEdit() const { return isEdit_; }
  // The delete tile: edit mode on or off.
  void toggleEdit() { isEdit_ = !isEdit_; }
  // The add tile and a tap on an avatar end edit mode.
  void leaveEdit() { isEdit_ = false; }
  // Whether recipient `index` shows his delete mark in the current mode.
  bool markShown(int index) const;
  // Removes every entry of recipient `index`'s login id; false (nothing
  // removed) for the user himself or an index past the list.
  bool removeRecipient(int index);

  static bool isEmptyText(const std::string& text);
  // Sends `text` to every recipient through `chat` (see above).
  SendOutcome send(const std::string& text, im::MessageData& chat) const;

 private:
  std::vector<std::string> loginIdArr_;
  bool isEdit_ = false;
};

}  // namespace nimbra::chat
