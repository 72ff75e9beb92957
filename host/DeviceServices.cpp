#include "host/DeviceServices.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "host/MessageComposeScreen.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "platform/device/CalendarAccess.h"
#include "platform/device/ImageFileChooser.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/device/SpeechUnderstanding.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageComposer.h"

namespace host {

namespace {

GtkFileChooserNative* gChooser = nullptr;

std::string schemeOf(const std::string& url) {
  // Lower case and interned by GLib: nothing to free.
  const char* s = g_uri_peek_scheme(url.c_str());
  return s ? s : "";
}

// Says on the window that `url` went to no program. The screens that hand
// links over mostly cannot tell (a launch fails after openURL answered), and
// a refused link looked like a dead button.
void sayNotOpened(const std::string& url) {
  std::string text = platform::localizedString("LinkNotOpened");
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, url);
  platform::AlertView::make("", text, {}, platform::localizedString("OK"))->show();
}

// Says on the window that sounds play silently: no sound server answered.
void saySilent(const std::string& reason) {
  std::string text = platform::localizedString("NoSoundServer");
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, reason);
  platform::AlertView::make(platform::localizedString("NoSoundServerTitle"), text, {},
                            platform::localizedString("OK"))
      ->show();
}

}  // namespace

std::string desktopFormOf(const std::string& given) {
  std::string scheme = schemeOf(given);
  if (scheme != "tel" && scheme != "telprompt" && scheme != "sms" && scheme != "mailto") return given;
  std::string rest = given.substr(given.find(':') + 1);
  if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
  if (scheme == "telprompt") scheme = "tel";
  if (scheme == "mailto") {
    // The address part only; the query after "?" keeps its escapes.
    const size_t query = rest.find('?');
    std::string address = rest.substr(0, query);
    if (char* plain = g_uri_unescape_string(address.c_str(), nullptr)) {
      address = plain;
      g_free(plain);
    }
    rest = address + (query == std::string::npos ? "" : rest.substr(query));
  }
  return scheme + ":" + rest;
}

bool openWithDesktop(const std::string& given) {
  const std::string url = desktopFormOf(given);
  const std::string scheme = schemeOf(url);
  if (scheme.empty()) return false;
  // A file goes to the program for what it holds (the desktop keeps no
  // program for the scheme "file"); a link to the program for its scheme.
  GAppInfo* app = nullptr;
  if (scheme == "file") {
    GFile* file = g_file_new_for_uri(url.c_str());
    app = g_file_query_default_handler(file, nullptr, nullptr);
    g_object_unref(file);
  } else {
    app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  }
  if (!app) {
    std::fprintf(stderr, "nimbra: no program on this desktop opens %s\n", url.c_str());
    sayNotOpened(url);
    return false;
  }
  g_object_unref(app);
  auto* copy = new std::string(url);
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* u = static_cast<std::string*>(data);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          std::fprintf(stderr, "nimbra: %s could not be opened: %s\n", u->c_str(), error ? error->message : "?");
          sayNotOpened(*u);
        }
        if (error) g_error_free(error);
        delete u;
      },
      copy);
  return true;
}

namespace {

// A local notification on the desktop: the freedesktop notification
// service of the session bus shows it with the bundle's sound; without a
// session bus (a bare X server) it is written to the terminal instead.
bool hasSessionBus() {
  // Never let GLib autolaunch a bus for one notification.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && platform::fs::exists(std::string(runtime) + "/bus");
}

void showNotification(const platform::LocalNotification& note) {
  if (!hasSessionBus()) {
    std::fprintf(stderr, "nimbra: %s\n", note.alertBody.c_str());
    return;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "nimbra: %s\n", note.alertBody.c_str());
    if (error) g_error_free(error);
    return;
  }
  // A session bus that goes away must not take the client with it (GLib
  // ends the process when its shared session connection closes).
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!note.soundName.empty()) {
    const std::string sound = platform::fs::resourcePath("sounds/" + note.soundName);
    g_variant_builder_add(&hints, "{sv}", "sound-file", g_variant_new_string(sound.c_str()));
  }
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (!note.alertAction.empty()) {
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", note.alertAction.c_str());
  }
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", "Nimbra", 0u, "", "Nimbra", note.alertBody.c_str(),
                                       &actions, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer data) {
                           GError* failed = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failed);
                           auto* body = static_cast<std::string*>(data);
                           if (reply) g_variant_unref(reply);
                           // No notification service on this desktop: the terminal shows it.
                           if (failed) {
                             std::fprintf(stderr, "nimbra: %s\n", body->c_str());
                             g_error_free(failed);
                           }
                           delete body;
                         },
                         new std::string(note.alertBody));
  g_object_unref(bus);
}

}  // namespace

GtkNativeDialog* openImageChooser() { return gChooser ? GTK_NATIVE_DIALOG(gChooser) : nullptr; }

namespace {

void chooseImage(GtkWindow* parent, platform::ImageFileChooser::Done done) {
  if (gChooser) {
    // One chooser at a time; a second request is a cancelled one.
    done(std::nullopt);
    return;
  }
  gChooser = gtk_file_chooser_native_new("Choose a picture", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open",
                                         "_Cancel");
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "Pictures");
  gtk_file_filter_add_mime_type(filter, "image/*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(gChooser), filter);
  g_object_unref(filter);
  // It opens on the photo library's folder ($NIMBRA_PHOTOS, else
  // Media/Photos under the client's home), where the phone's album is.
  const std::string photos = platform::ImagePickerController::libraryFolder();
  if (platform::fs::isDirectory(photos)) {
    GFile* folder = g_file_new_for_path(photos.c_str());
    GError* error = nullptr;
    if (!gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(gChooser), folder, &error) && error) {
      g_printerr("nimbra: the picture chooser cannot open on %s: %s\n", photos.c_str(), error->message);
      g_error_free(error);
    }
    g_object_unref(folder);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(gChooser), TRUE);
  auto* held = new platform::ImageFileChooser::Done(std::move(done));
  g_signal_connect(gChooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                     auto* d = static_cast<platform::ImageFileChooser::Done*>(data);
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                         if (char* p = g_file_get_path(file)) {
                           path = p;
                           g_free(p);
                         }
                         g_object_unref(file);
                       }
                     }
                     gChooser = nullptr;
                     auto done = std::move(*d);
                     delete d;
                     g_object_unref(dialog);
                     // The answer reaches the screens through their own loop.
                     platform::dispatchMain([done = std::move(done), path] { done(path); });
                   }),
                   held);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(gChooser));
}

}  // namespace

namespace {

// The microphone of the speech service: a small box whose typed words are
// what the user said, a sentence at most. Enter ends speaking; Escape, or
// closing the box, abandons the command.
class SpeechBox : public platform::SpeechInput::Box {
 public:
  explicit SpeechBox(GtkWindow* parent) : parent_(parent) {}
  ~SpeechBox() override { destroy(); }

  void open(std::function<void(std::optional<std::string>)> heard) override {
    destroy();
    heard_ = std::move(heard);
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window_, "Speak (type the words, then Enter)");
    gtk_window_set_transient_for(window_, parent_);
    gtk_window_set_default_size(window_, 320, -1);
    entry_ = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "What you say");
    gtk_entry_set_max_length(GTK_ENTRY(entry_), static_cast<int>(platform::kCommandCharacters));
    gtk_window_set_child(window_, entry_);
    g_signal_connect(entry_, "activate", G_CALLBACK(+[](GtkEntry*, gpointer self) {
                       static_cast<SpeechBox*>(self)->finish();
                     }),
                     this);
    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                       static_cast<SpeechBox*>(self)->answer(std::nullopt);
                       return TRUE;
                     }),
                     this);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer self) -> gboolean {
                       if (key != GDK_KEY_Escape) return FALSE;
                       static_cast<SpeechBox*>(self)->answer(std::nullopt);
                       return TRUE;
                     }),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(window_), keys);
    gtk_window_present(window_);
  }
  void finish() override {
    answer(entry_ ? std::optional<std::string>(gtk_editable_get_text(GTK_EDITABLE(entry_))) : std::nullopt);
  }
  void close() override {
    heard_ = nullptr;
    destroy();
  }

 private:
  void answer(std::optional<std::string> words) {
    auto heard = std::exchange(heard_, nullptr);
    destroy();
    // The words reach the session through the client's own loop.
    if (heard) platform::dispatchMain([heard = std::move(heard), words] { heard(words); });
  }
  void destroy() {
    if (!window_) return;
    g_signal_handlers_disconnect_by_data(entry_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(std::exchange(window_, nullptr));
    entry_ = nullptr;
  }

  GtkWindow* parent_;
  GtkWindow* window_ = nullptr;
  GtkWidget* entry_ = nullptr;
  std::function<void(std::optional<std::string>)> heard_;
};

// A text message to the desktop's program for "sms:" links, as
// "sms:<numbers>?body=<text>" (RFC 5724); `handed` says, on the main loop,
// whether a program took it.
void handOverMessage(const platform::MessageComposition& message, std::function<void(bool)> handed) {
  std::string numbers;
  for (const auto& r : message.recipients) {
    std::string dial;
    for (char c : r)
      if ((c >= '0' && c <= '9') || c == '+') dial += c;
    if (!dial.empty()) numbers += (numbers.empty() ? "" : ",") + dial;
  }
  GAppInfo* app = g_app_info_get_default_for_uri_scheme("sms");
  if (!app || numbers.empty()) {
    if (app) g_object_unref(app);
    std::fprintf(stderr, "nimbra: no program on this desktop sends text messages\n");
    platform::dispatchMain([handed = std::move(handed)] { handed(false); });
    return;
  }
  g_object_unref(app);
  char* body = g_uri_escape_string(message.body.c_str(), nullptr, FALSE);
  const std::string url = "sms:" + numbers + "?body=" + (body ? body : "");
  g_free(body);
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
        GError* error = nullptr;
        const bool ok = g_app_info_launch_default_for_uri_finish(result, &error);
        if (!ok) std::fprintf(stderr, "nimbra: the text message could not be handed over: %s\n", error ? error->message : "?");
        if (error) g_error_free(error);
        platform::dispatchMain([done = std::move(*done), ok] { done(ok); });
      },
      new std::function<void(bool)>(std::move(handed)));
}

}  // namespace

void installDeviceServices(GtkWindow* parent) {
  platform::SpeechInput::installBox(std::make_shared<SpeechBox>(parent));
  // The composer is drawn inside the phone's screen; Send hands the
  // message to the desktop's program for "sms:" links.
  platform::MessageComposer::installPresenter(
      [](const platform::MessageComposition& message, platform::MessageComposer::Done done) {
        MessageComposeScreen::present(message, std::move(done), &handOverMessage);
      });
  platform::Application::shared().setUrlHandler(&openWithDesktop);
  platform::Application::shared().setLocalNotificationPresenter(&showNotification);
  platform::ImageFileChooser::install([parent](platform::ImageFileChooser::Done done) {
    chooseImage(parent, std::move(done));
  });
  platform::AudioOutput::install(std::make_shared<PulseAudioOutput>());
  // The calendar's access question, as the phone asks it: over the window.
  platform::CalendarAccess::installPrompt(platform::CalendarAccess::alertPrompt());
  // Nothing is captured from the desktop's sound server: the recorder's only
  // source here is a WAV file named by NIMBRA_AUDIO_INPUT. Without one the
  // desktop has no microphone, and a recording says so instead of saving
  // silence.
  const char* input = std::getenv("NIMBRA_AUDIO_INPUT");
  platform::AudioSession::shared().setInputAvailable(input && *input);
}

void uninstallDeviceServices() {
  platform::SpeechInput::installBox(nullptr);
  platform::MessageComposer::installPresenter(nullptr);
  platform::Application::shared().setUrlHandler(nullptr);
  platform::Application::shared().setLocalNotificationPresenter(nullptr);
  platform::ImageFileChooser::install(nullptr);
  platform::AudioOutput::install(nullptr);
  platform::CalendarAccess::installPrompt(nullptr);
  platform::AudioSession::shared().setInputAvailable(true);
}

// ---------------------------------------------------------------------------

struct PulseAudioOutput::State {
  mutable std::mutex mutex;
  std::map<uint64_t, std::shared_ptr<std::atomic<bool>>> streams;  // id -> stop flag
  uint64_t nextId = 1;
  std::atomic<uint64_t> opened{0};
  std::atomic<uint64_t> withoutServer{0};
  std::atomic<bool> warned{false};
  std::atomic<bool> logged{false};
};

PulseAudioOutput::PulseAudioOutput() : state_(std::make_shared<State>()) {}

PulseAudioOutput::~PulseAudioOutput() {
  std::lock_guard lock(state_->mutex);
  for (auto& [id, flag] : state_->streams) *flag = true;
}

uint64_t PulseAudioOutput::start(std::shared_ptr<const platform::DecodedAudio> audio, double fromSeconds) {
  return play(std::move(audio), fromSeconds, true);
}

uint64_t PulseAudioOutput::startUnasked(std::shared_ptr<const platform::DecodedAudio> audio, double fromSeconds) {
  return play(std::move(audio), fromSeconds, false);
}

uint64_t PulseAudioOutput::play(std::shared_ptr<const platform::DecodedAudio> audio, double fromSeconds,
                                bool sayWhenSilent) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  uint64_t id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextId++;
    state_->streams[id] = stop;
  }
  if (!audio || audio->sampleRate <= 0 || audio->channels <= 0) {
    std::lock_guard lock(state_->mutex);
    state_->streams.erase(id);
    return id;
  }
  std::thread([state = state_, audio, fromSeconds, stop, id, sayWhenSilent] {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(audio->sampleRate);
    spec.channels = static_cast<uint8_t>(audio->channels);
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "Nimbra", PA_STREAM_PLAYBACK, nullptr, "sound", &spec, nullptr, nullptr, &error);
    if (!stream) {
      ++state->withoutServer;
      const std::string reason = pa_strerror(error);
      if (!state->logged.exchange(true))
        std::fprintf(stderr, "nimbra: no sound server (%s); sounds are silent\n", reason.c_str());
      // Said in the window too, once, for a clip the user played: a clip
      // that plays without a sound looked like a broken clip. A spoken
      // answer or a system sound nobody asked for raises no alert over
      // whatever the user is doing.
      if (sayWhenSilent && !state->warned.exchange(true))
        platform::dispatchMain([reason] { saySilent(reason); });
    } else {
      ++state->opened;
      const size_t channels = static_cast<size_t>(audio->channels);
      size_t at = std::min(audio->samples.size(),
                           static_cast<size_t>(std::max(0.0, fromSeconds) * audio->sampleRate) * channels);
      // A twentieth of a second at a time, so a stop is heard at once.
      const size_t chunk = std::max<size_t>(channels, static_cast<size_t>(audio->sampleRate / 20) * channels);
      bool ok = true;
      while (ok && at < audio->samples.size() && !*stop) {
        size_t n = std::min(chunk, audio->samples.size() - at);
        ok = pa_simple_write(stream, audio->samples.data() + at, n * sizeof(int16_t), &error) >= 0;
        at += n;
      }
      if (*stop) pa_simple_flush(stream, &error);
      else if (ok) pa_simple_drain(stream, &error);
      pa_simple_free(stream);
    }
    std::lock_guard lock(state->mutex);
    state->streams.erase(id);
  }).detach();
  return id;
}

void PulseAudioOutput::stop(uint64_t id) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->streams.find(id);
  if (it == state_->streams.end()) return;
  *it->second = true;
}

size_t PulseAudioOutput::activeStreams() const {
  std::lock_guard lock(state_->mutex);
  return state_->streams.size();
}

uint64_t PulseAudioOutput::streamsOpened() const { return state_->opened; }

uint64_t PulseAudioOutput::streamsWithoutServer() const { return state_->withoutServer; }

}  // namespace host
