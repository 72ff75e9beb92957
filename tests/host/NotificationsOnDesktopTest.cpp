// A local notification on the desktop goes to the session bus's
// notification service; without a session bus it is written to the
// terminal. The bus is a dbus-daemon of the test's own, the service a
// recording one the test registers on it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/Files.h"
#include "platform/ui/Application.h"
#include "tests/host/HostFixture.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

constexpr const char* kNotificationsXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "</method></interface></node>";

// The bodies of the notes the service was asked to show.
std::vector<std::string> shown;

void notify(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "Notify") {
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 4, "&s", &body);
    shown.push_back(body ? body : "");
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
}

class NotificationsOnDesktopTest : public HostFixture {
 protected:
  void TearDown() override {
    if (service) g_object_unref(service);
    if (info) g_dbus_node_info_unref(info);
    HostFixture::TearDown();
    if (daemon > 0) {
      kill(daemon, SIGTERM);
      waitpid(daemon, nullptr, 0);
    }
  }
  // A session bus of the test's own with a recording notification service.
  void startBus() {
    const std::string socket = platform::fs::join(sandboxRoot(), "bus");
    const std::string address = "unix:path=" + socket;
    daemon = spawnServer({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    ASSERT_GT(daemon, 0) << "dbus-daemon could not be started (scripts/install-deps installs it)";
    // Open once a client gets in: the socket's file is there from its bind,
    // a moment before the daemon listens, and a connection in that moment
    // is refused.
    GError* error = nullptr;
    (void)waitUntil([&] {
      if (!serverRunning(daemon)) return true;
      g_clear_error(&error);
      service = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      return service != nullptr;
    });
    ASSERT_TRUE(service) << "the bus never opened: " << (error ? error->message : "") << serverOutput(daemon);
    g_clear_error(&error);
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    info = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
    static const GDBusInterfaceVTable vtable = {notify, nullptr, nullptr, {}};
    ASSERT_GT(g_dbus_connection_register_object(service, "/org/freedesktop/Notifications", info->interfaces[0],
                                                &vtable, nullptr, nullptr, nullptr),
              0u);
    GVariant* owned = g_dbus_connection_call_sync(
        service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error);
    ASSERT_TRUE(owned) << (error ? error->message : "");
    g_variant_unref(owned);
  }
  static platform::LocalNotification note(const std::string& body) {
    platform::LocalNotification n;
    n.alertBody = body;
    n.alertAction = "OK";
    n.soundName = "alert.wav";
    return n;
  }
  pid_t daemon = 0;
  GDBusConnection* service = nullptr;
  GDBusNodeInfo* info = nullptr;
};

TEST_F(NotificationsOnDesktopTest, ANoteReachesTheSessionBussNotificationService) {
  ASSERT_NO_FATAL_FAILURE(startBus());
  shown.clear();
  platform::Application::shared().presentLocalNotificationNow(note("You got a message from 项目组"));
  ASSERT_TRUE(waitUntil([] { return !shown.empty(); })) << "the service was never asked";
  EXPECT_EQ(shown, std::vector<std::string>{"You got a message from 项目组"});
}

TEST_F(NotificationsOnDesktopTest, WithoutASessionBusTheNoteIsWrittenToTheTerminal) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  testing::internal::CaptureStderr();
  platform::Application::shared().presentLocalNotificationNow(note("You got a message from 李二"));
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("nimbra: You got a message from 李二"), std::string::npos) << written;
}

}  // namespace
}  // namespace nimbra::test
