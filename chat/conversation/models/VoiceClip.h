#pragma once
// One hold-to-talk voice clip, without views: the recording while the
// finger holds the talk strip (the platform's recorder in its record
// category writing 16-bit stereo PCM at 44.1 kHz into "<key>.wav" in the
// temporary folder, its level meter read every 0.01 s on the clock), a lift
// more than 20 points above the strip that drops it, the 300 s limit that
// stops it, and the lift that finishes it: the WAV converted to MP3 off the
// main thread (SpeechConverter, which removes both files whatever
// happens), measured by the player, and handed to the host when it lasts
// at least one whole second.
//
//   idle -> recording -> cancelled             (a lift above the strip, a
//                     |                          cancelled hold, the screen
//                     |                          going away)
//                     -> finishing -> sent      (the host has the MP3)
//                                  -> too short (under one second)
//                                  -> failed    (unreadable or unencodable)
//   idle -> failed                              (the recorder refused)
//
// Whatever ends a recording stops the recorder and the meter: nothing
// keeps the microphone on. The host hears the outcome on the main thread;
// a clip whose host is gone is dropped.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"

namespace nimbra::chat {

class VoiceClip {
 public:
  enum class State { Idle, Recording, Cancelled, Finishing, Sent, TooShort, Failed };

  static constexpr double kLimit = 300;
  static constexpr double kTick = 0.01;
  // A lift higher than this above the strip (its y below it) drops the clip.
  static constexpr double kCancelBelow = -20;
  // The alert's keys.
  static constexpr const char* kSystemError = "System error";
  static constexpr const char* kEquipmentError = "Voice recording equipment error";

  class Host {
   public:
    virtual ~Host() = default;
    // The level picture for the meter's power now.
    virtual void voiceLevel(const std::string& picture) {}
    // The 300 s were reached: the recorder stopped.
    virtual void voiceOvertime() {}
    // The recorder could not be made (the reason in words).
    virtual void voiceRefused(const std::string& reason) {}
    virtual void voiceTooShort() {}
    // The recording could not be read or encoded (the reason in words).
    virtual void voiceFailed(const std::string& reason) {}
    // A clip to send: its MP3 and its length in seconds.
    virtual void voiceReady(const std::string& mp3, double seconds) {}
  };

  explicit VoiceClip(std::weak_ptr<Host> host);
  ~VoiceClip();
  VoiceClip(const VoiceClip&) = delete;
  VoiceClip& operator=(const VoiceClip&) = delete;

  State state() const { return state_; }
  bool isRecording() const { return state_ == State::Recording; }
  // The current clip's file key (a new UUID per recording).
  const std::string& key() const { return key_; }
  std::string wavPath() const { return wavPathFor(key_); }
  static std::string wavPathFor(const std::string& key);
  static std::string mp3PathFor(const std::string& key);
  // Seconds recorded so far (0 without a recorder).
  double recorded() const;

  // The hold began: a new recording (one still running is dropped first).
  void began();
  // The finger lifted at `liftY` in the strip's coordinates.
  void ended(double liftY);
  // The hold was cancelled or failed, or the screen goes away: as a lift
  // above the strip.
  void cancel();

  // Rules.
  static bool cancels(double liftY) { return liftY < kCancelBelow; }
  // The whole seconds of a clip are at least one.
  static bool longEnough(double seconds);
  // The level picture for a power (0 silence, 1 full scale).
  static std::string levelPicture(double power, bool listening);

  // The finished clip of a recording: MP3 and length. Any thread.
  struct Clip {
    std::string mp3;
    double seconds = 0;
  };
  [[nodiscard]] static platform::Result<Clip> convert(const std::string& key);

 private:
  void tick();
  // Stops the timer, the recorder and the meter.
  void stopRecording();

  std::weak_ptr<Host> host_;
  State state_ = State::Idle;
  std::string key_;
  std::unique_ptr<platform::AudioRecorder> recorder_;
  std::shared_ptr<platform::Timer> timer_;
  std::optional<double> timerToDate_;
  platform::WeakPtrFactory<VoiceClip> weakFactory_{this};
};

}  // namespace nimbra::chat
