// The desktop's services behind the phone's: links to the desktop's default
// programs, pictures from a file chooser, sound to PulseAudio when a sound
// server answers and silence when none does.
#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "host/DeviceServices.h"
#include "platform/base/Files.h"
#include "platform/device/Audio.h"
#include "platform/device/ImageFileChooser.h"
#include "platform/graphics/Image.h"
#include "platform/base/Localization.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

namespace fs = platform::fs;

// The test process's desktop, whose program for tel: links and plain-text
// files writes what it was given to a file (desktopLinksOpened); nothing
// opens sms: links.
class DesktopLinksTest : public HostFixture {
 protected:
  void SetUp() override {
    (void)fs::remove(desktopLinksOpened());  // what an earlier test opened
    HostFixture::SetUp();
  }
  std::string openedText() { return fs::readFile(desktopLinksOpened()).value_or(""); }
  // Opens a last call and waits until the desktop's program has it: a link
  // handed over twice before would have been handed over before it.
  void openMarker() {
    ASSERT_TRUE(platform::Application::shared().openURL("tel:1"));
    ASSERT_TRUE(waitUntil([&] { return openedText().find("tel:1\n") != std::string::npos; }))
        << "the last call never reached the desktop's program";
  }
};

TEST_F(DesktopLinksTest, LinksGoToTheDesktopsDefaultProgram) {
  auto& app = platform::Application::shared();
  EXPECT_TRUE(app.openURL("tel:10086"));
  ASSERT_TRUE(waitUntil([&] { return openedText().find("tel:10086") != std::string::npos; }));
  // The phone's call-with-prompt links are calls too.
  EXPECT_TRUE(app.openURL("telprompt:95588"));
  ASSERT_TRUE(waitUntil([&] { return openedText().find("tel:95588") != std::string::npos; }));
  // No program for messages on this desktop: the screen hears it failed.
  EXPECT_FALSE(app.openURL("sms:10086"));
  ASSERT_NO_FATAL_FAILURE(openMarker());
  EXPECT_EQ(openedText(), "tel:10086\ntel:95588\ntel:1\n");
}

// A link no program takes is not silent: the window says which link went
// nowhere. A file goes to the program for its type (the desktop keeps no
// program for "file:" links, so Open in Another App went nowhere).
TEST_F(DesktopLinksTest, ALinkNoProgramTakesIsSaidOnTheWindow) {
  auto& app = platform::Application::shared();
  auto saidNothing = [] { return platform::AlertView::visibleAlerts().empty(); };
  auto says = [](const std::string& link) {
    auto alert = platform::AlertView::topAlert();
    return alert && alert->message.find(link) != std::string::npos &&
           alert->message != platform::localizedString("LinkNotOpened");
  };
  // No program at all: refused at once, and said.
  EXPECT_FALSE(app.openURL("sms://10086"));
  ASSERT_TRUE(says("sms:10086"));
  platform::AlertView::topAlert()->pressButton(0);
  EXPECT_TRUE(saidNothing());

  // Files from the client's own folder: a text goes to its viewer, a file
  // of a type nothing opens is said.
  const std::string text = fs::join(fs::documentsDir(), "notes.txt");
  const std::string odd = fs::join(fs::documentsDir(), "drawing.nimbra-unknown");
  ASSERT_TRUE(fs::writeFileAtomic(text, std::string("hello"), 0644).ok());
  ASSERT_TRUE(fs::writeFileAtomic(odd, std::string("\x01\x02\x03\x04", 4), 0644).ok());
  EXPECT_TRUE(app.openURL("file://" + text));
  ASSERT_TRUE(waitUntil([&] { return openedText().find("notes.txt") != std::string::npos; }));
  EXPECT_TRUE(saidNothing());
  EXPECT_FALSE(app.openURL("file://" + odd));
  EXPECT_TRUE(says("drawing.nimbra-unknown"));
  platform::AlertView::topAlert()->pressButton(0);
  // The working program said nothing.
  EXPECT_TRUE(app.openURL("tel:10086"));
  ASSERT_TRUE(waitUntil([&] { return openedText().find("tel:10086") != std::string::npos; }));
  ASSERT_NO_FATAL_FAILURE(openMarker());
  EXPECT_TRUE(saidNothing());
}

// The screens write "tel://", "sms://" and "mailto://" links: the desktop's
// programs get them in their own form, each once.
TEST_F(DesktopLinksTest, ThePhonesLinkFormsReachTheDesktopInItsForm) {
  auto& app = platform::Application::shared();
  EXPECT_TRUE(app.openURL("tel://10010"));
  ASSERT_TRUE(waitUntil([&] { return openedText().find("tel:10010") != std::string::npos; }));
  EXPECT_TRUE(app.openURL("telprompt://95588"));
  ASSERT_TRUE(waitUntil([&] { return openedText().find("tel:95588") != std::string::npos; }));
  ASSERT_NO_FATAL_FAILURE(openMarker());
  EXPECT_EQ(openedText(), "tel:10010\ntel:95588\ntel:1\n");

  struct Case {
    const char* given;
    const char* desktop;
  };
  const Case cases[] = {
      {"tel://10086", "tel:10086"},
      {"tel:10086", "tel:10086"},
      {"telprompt:95588", "tel:95588"},
      {"sms://10086", "sms:10086"},
      {"mailto://demo%40example.com", "mailto:demo@example.com"},
      {"mailto:demo@example.com?subject=a%20b", "mailto:demo@example.com?subject=a%20b"},
      {"MAILTO://li%40example.com", "mailto:li@example.com"},
      {"http://127.0.0.1:8080/a%40b", "http://127.0.0.1:8080/a%40b"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::desktopFormOf(c.given), c.desktop) << c.given;
}

// The desktop host captures nothing from the desktop's sound server: a
// recording there saved silence as if a microphone had heard it. Without a
// file standing in for the microphone (NIMBRA_AUDIO_INPUT) there is none,
// and asking to record fails, which the voice panel says.
class DesktopMicrophoneTest : public HostFixture {
 protected:
  void SetUp() override {
    if (const char* given = std::getenv("NIMBRA_AUDIO_INPUT")) saved_ = given;
    ::unsetenv("NIMBRA_AUDIO_INPUT");
    HostFixture::SetUp();
  }
  void TearDown() override {
    HostFixture::TearDown();
    if (saved_) ::setenv("NIMBRA_AUDIO_INPUT", saved_->c_str(), 1);
    platform::AudioSession::shared().reset();
  }
  std::optional<std::string> saved_;
};

TEST_F(DesktopMicrophoneTest, WithoutAnInputFileTheDesktopHasNoMicrophone) {
  auto& session = platform::AudioSession::shared();
  EXPECT_FALSE(session.inputAvailable());
  EXPECT_FALSE(session.setCategory(platform::AudioSession::Category::Record));
  EXPECT_FALSE(session.setCategory(platform::AudioSession::Category::PlayAndRecord));
  EXPECT_TRUE(session.setCategory(platform::AudioSession::Category::Playback)) << "playing needs no microphone";

  // A file named for the microphone is one.
  host::uninstallDeviceServices();
  ::setenv("NIMBRA_AUDIO_INPUT", "/nonexistent/but-named.wav", 1);
  host::installDeviceServices(nullptr);
  EXPECT_TRUE(session.inputAvailable());
  ::unsetenv("NIMBRA_AUDIO_INPUT");
}

using PictureChooserTest = HostFixture;

// The file chooser dialog GTK opened for the native chooser.
GtkFileChooser* shownChooserDialog() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    g_object_unref(w);
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(w)) return GTK_FILE_CHOOSER(w);
  }
  return nullptr;
}

TEST_F(PictureChooserTest, PicturesAreChosenWithTheFileChooser) {
  const std::string picture = fs::join(sandboxRoot(), "Pictures/leave-form.png");
  ASSERT_TRUE(fs::makeDir(fs::parentDir(picture)));
  ASSERT_TRUE(platform::Image::withColor(platform::Color::gray(), platform::Size(8, 8))->writePng(picture));
  ASSERT_TRUE(platform::ImageFileChooser::isInstalled());

  std::optional<std::optional<std::string>> answer;
  ASSERT_TRUE(platform::ImageFileChooser::choose([&](std::optional<std::string> path) { answer = path; }));
  ASSERT_TRUE(waitUntil([&] { return shownChooserDialog() != nullptr; })) << "no chooser shown";
  GtkFileChooser* dialog = shownChooserDialog();
  GFile* file = g_file_new_for_path(picture.c_str());
  ASSERT_TRUE(gtk_file_chooser_set_file(dialog, file, nullptr));
  g_object_unref(file);
  // Its folder is read in the background before the file is selected.
  ASSERT_TRUE(waitUntil(
      [&] {
        GFile* chosen = gtk_file_chooser_get_file(dialog);
        bool ready = chosen != nullptr;
        if (chosen) g_object_unref(chosen);
        return ready;
      }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, picture);

  // Cancelled: no picture.
  answer.reset();
  ASSERT_TRUE(platform::ImageFileChooser::choose([&](std::optional<std::string> path) { answer = path; }));
  ASSERT_TRUE(waitUntil([&] { return shownChooserDialog() != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(shownChooserDialog()), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

// ---- Sound ----

// `seconds` of a sine at `hertz`, stereo 44.1 kHz.
std::shared_ptr<const platform::DecodedAudio> sine(double hertz, double seconds) {
  auto audio = std::make_shared<platform::DecodedAudio>();
  audio->sampleRate = 44100;
  audio->channels = 2;
  const size_t frames = static_cast<size_t>(seconds * 44100);
  for (size_t i = 0; i < frames; ++i) {
    auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * hertz * double(i) / 44100)));
    audio->samples.push_back(v);
    audio->samples.push_back(v);
  }
  return audio;
}

// A PulseAudio server of this test's own, with one sink that plays into
// nothing and whose monitor can be recorded.
class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socket = fs::join(sandboxRoot(), "pulse/native");
    ASSERT_TRUE(fs::makeDir(fs::parentDir(socket)));
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--disable-shm",
                                     "--use-pid-file=no",
                                     "-F",
                                     "/dev/null",
                                     "--load=module-null-sink sink_name=speaker",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    server = spawnServer(args);
    ASSERT_GT(server, 0) << "pulseaudio could not be started (scripts/install-deps installs it)";
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    // Ready once a client can connect; a server that ended will never be.
    bool ready = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(scaledWait(60));
    while (!ready && std::chrono::steady_clock::now() < until && serverRunning(server)) {
      pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
      if (pa_simple* probe = pa_simple_new(nullptr, "probe", PA_STREAM_RECORD, "speaker.monitor", "probe", &spec,
                                           nullptr, nullptr, nullptr)) {
        pa_simple_free(probe);
        ready = true;
      } else {
        usleep(50000);
      }
    }
    ASSERT_TRUE(ready) << "the sound server never answered" << serverOutput(server);
  }
  void TearDown() override {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
  std::string socket;
  pid_t server = 0;
};

// The speaker's monitor, read as it records: opened before a sound starts,
// it keeps what the server played until it is read, however late the
// reading thread gets the core.
class Ear {
 public:
  Ear() {
    pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    in_ = pa_simple_new(nullptr, "ear", PA_STREAM_RECORD, "speaker.monitor", "ear", &spec, nullptr, nullptr, nullptr);
  }
  ~Ear() {
    if (in_) pa_simple_free(in_);
  }
  bool open() const { return in_ != nullptr; }
  // The RMS of the next `seconds` recorded, 0 to 1.
  double loudness(double seconds) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100) * 2);
    if (!in_ || pa_simple_read(in_, samples.data(), samples.size() * sizeof(int16_t), nullptr) < 0) return -1;
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(samples.size())) / 32768.0;
  }
  // The loudest tenth of a second among the recorded ones, reading until one
  // is louder than `enough` or `seconds` of recording went by.
  double loudestUntil(double enough, double seconds) {
    double loudest = 0;
    for (int i = 0; i < int(seconds * 10) && loudest <= enough; ++i) loudest = std::max(loudest, loudness(0.1));
    return loudest;
  }

 private:
  pa_simple* in_ = nullptr;
};

TEST_F(SoundServerTest, SoundsArePlayedToTheServer) {
  host::PulseAudioOutput speaker;
  Ear ear;
  ASSERT_TRUE(ear.open());
  EXPECT_LT(ear.loudness(0.2), 0.01);
  speaker.start(sine(440, 1.0), 0);
  // Recorded time, not wall time: a second of sine lies within the next
  // minute of recording however busy the machine.
  EXPECT_GT(ear.loudestUntil(0.1, 60), 0.1);  // the sine is about 0.26 of full scale
  EXPECT_EQ(speaker.streamsOpened(), 1u);
  EXPECT_EQ(speaker.streamsWithoutServer(), 0u);
}

TEST_F(SoundServerTest, AStoppedSoundEndsAtOnce) {
  host::PulseAudioOutput speaker;
  uint64_t id = 0;
  {
    // Stopped once the server plays it.
    Ear playing;
    ASSERT_TRUE(playing.open());
    id = speaker.start(sine(440, 10.0), 0);
    ASSERT_GT(playing.loudestUntil(0.1, 60), 0.1) << "the sound never reached the server";
  }
  EXPECT_EQ(speaker.activeStreams(), 1u);
  speaker.stop(id);
  auto start = std::chrono::steady_clock::now();
  while (speaker.activeStreams() > 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::duration<double>(scaledWait(60)))
    usleep(20000);
  EXPECT_EQ(speaker.activeStreams(), 0u);
  Ear ear;
  EXPECT_LT(ear.loudness(0.3), 0.01);
}

TEST(NoSoundServerTest, SoundsAreSilentWithoutAServer) {
  setenv("PULSE_SERVER", ("unix:" + fs::join(sandboxRoot(), "no-such-socket")).c_str(), 1);
  host::PulseAudioOutput speaker;
  speaker.start(sine(440, 0.2), 0);
  speaker.start(sine(440, 0.2), 0);
  auto start = std::chrono::steady_clock::now();
  while (speaker.activeStreams() > 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::duration<double>(scaledWait(60)))
    usleep(20000);
  EXPECT_EQ(speaker.activeStreams(), 0u);
  EXPECT_EQ(speaker.streamsWithoutServer(), 2u);
  EXPECT_EQ(speaker.streamsOpened(), 0u);
}

}  // namespace
}  // namespace nimbra::test
