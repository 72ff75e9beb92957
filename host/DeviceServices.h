#pragma once
// What the desktop gives in place of the phone's services:
// - links the client opens (tel:, sms:, mailto:, http:) go to the
//   desktop's default program for their scheme;
// - pictures are picked with GTK's file chooser;
// - speech is typed into a small box (no microphone time-outs: Enter ends
//   the words, Escape abandons them); text messages are composed inside
//   the phone's screen and handed to the desktop's program for "sms:"
//   links, or said not possible where there is none (never "sent");
// - sound plays to the PulseAudio server when one answers, and is silent
//   (never an error) when none does.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/device/Audio.h"

namespace host {

// Installs the three services; `parent` is the window dialogs belong to.
void installDeviceServices(GtkWindow* parent);
void uninstallDeviceServices();

// Hands `url` to the desktop's default program for its scheme, in the
// desktop's form (desktopFormOf). False when the desktop has none for it.
bool openWithDesktop(const std::string& url);

// A link as desktop programs take it. The phone's screens write calls,
// messages and mails as "tel://10086", "sms://10086" and
// "mailto://demo%40example.com", which a desktop's dialler or mail program
// does not open: those become "tel:10086", "sms:10086" and
// "mailto:demo@example.com" ("telprompt" is a call too). Other links are
// left as they are.
std::string desktopFormOf(const std::string& url);

// The file chooser open now (tests answer it), or null.
GtkNativeDialog* openImageChooser();

// Sound to PulseAudio, one stream per sound, written from a thread of its
// own. Without a sound server each sound is dropped once, with a log line
// for the first.
class PulseAudioOutput : public platform::AudioOutput {
 public:
  PulseAudioOutput();
  ~PulseAudioOutput() override;
  uint64_t start(std::shared_ptr<const platform::DecodedAudio> audio, double fromSeconds) override;
  uint64_t startUnasked(std::shared_ptr<const platform::DecodedAudio> audio, double fromSeconds) override;
  void stop(uint64_t id) override;

  // Streams still writing (tests).
  size_t activeStreams() const;
  // Streams that reached a sound server, and that did not (tests).
  uint64_t streamsOpened() const;
  uint64_t streamsWithoutServer() const;

 private:
  uint64_t play(std::shared_ptr<const platform::DecodedAudio> audio, double fromSeconds, bool sayWhenSilent);
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace host
