#pragma once
// The client in the desktop window while the chat hands over thousands of
// texts: a colleague ("token") on a plain chat stream of the fixture's own
// writes to the user, before his login (the server keeps the texts and
// hands them all over at once when he comes online) or while he is online;
// and the window's frames counted as its frame clock gives them, each with
// how many of the texts were stored by then. The clock is kept running
// (a tick callback, as an animation keeps it): every frame the loop lets it
// give is counted, whether or not the screen changed.
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "im/MessageBody.h"
#include "im/MessageData.h"
#include "platform/xmpp/XmppClient.h"
#include "tests/host/ChatWindowFixture.h"

namespace nimbra::test {

class ChatFloodWindow : public ChatWindowFixture {
 protected:
  using Steady = std::chrono::steady_clock;

  // A frame of the window's clock: when, and how many texts were stored.
  struct Frame {
    Steady::time_point at;
    size_t stored = 0;
  };

  void TearDown() override {
    stopCountingFrames();
    following_ = {};
    colleagueStream_.disconnect();
    ChatWindowFixture::TearDown();
  }

  // The colleague's stream online.
  void colleagueStreamOnline() {
    colleagueStream_.setDelegate(acks_);
    ASSERT_TRUE(colleagueStream_.connect(prosody->config(kColleague)));
    ASSERT_TRUE(waitUntil([&] { return colleagueStream_.isOnline(); }));
  }
  // `count` texts to the user, each under an id of its own, waited for
  // until the server has taken them all.
  void colleagueFloods(int count) {
    const std::string to = std::string("demo@") + prosody->domain();
    const size_t before = acks_->acknowledged;
    for (int i = 0; i < count; ++i)
      (void)colleagueStream_.send(im::messageStanza("chat", to,
                                                    im::body::oneToOne(im::body::text("flood " + std::to_string(i)),
                                                                       "2026-03-01 10:00:00"),
                                                    im::newMessageId()));
    ASSERT_TRUE(waitUntil([&] { return acks_->acknowledged >= before + size_t(count); }, 300))
        << "the chat server took " << acks_->acknowledged - before << " of " << count << " texts";
  }

  // From now on: every text of the colleague the engine stores is counted,
  // and every frame of the window's clock.
  void countStoredAndFrames() {
    following_ = im::MessageData::sharedInstance()->followRecords({.stored = [this](const im::MessageRecord& r) {
      if (r.loginid != kColleague) return;
      if (++stored_ == 1) firstStoredAt_ = Steady::now();
      lastStoredAt_ = Steady::now();
    }});
    GtkWidget* canvas = desktop->window().canvas();
    tick_ = gtk_widget_add_tick_callback(
        canvas,
        [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
          auto* fixture = static_cast<ChatFloodWindow*>(self);
          fixture->frames_.push_back({Steady::now(), fixture->stored_});
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
  }
  void stopCountingFrames() {
    if (tick_ && desktop) gtk_widget_remove_tick_callback(desktop->window().canvas(), tick_);
    tick_ = 0;
  }
  size_t stored() const { return stored_; }
  // When the first and the last text counted so far were stored.
  Steady::time_point firstStoredAt() const { return firstStoredAt_; }
  Steady::time_point lastStoredAt() const { return lastStoredAt_; }
  const std::vector<Frame>& frames() const { return frames_; }

  // The frames given while texts were being stored: after the first was
  // stored, before the last (`total`) was.
  std::vector<Frame> framesWhileStoring(size_t total) const {
    std::vector<Frame> during;
    for (const Frame& f : frames_)
      if (f.stored > 0 && f.stored < total) during.push_back(f);
    return during;
  }

 private:
  class Acks : public platform::XmppClientDelegate {
   public:
    void xmppDidAcknowledge(platform::XmppClient&, uint64_t) override { ++acknowledged; }
    size_t acknowledged = 0;
  };
  std::shared_ptr<Acks> acks_ = std::make_shared<Acks>();
  platform::XmppClient colleagueStream_;
  platform::Subscription following_;
  size_t stored_ = 0;
  Steady::time_point firstStoredAt_{}, lastStoredAt_{};
  guint tick_ = 0;
  std::vector<Frame> frames_;
};

}  // namespace nimbra::test
