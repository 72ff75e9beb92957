// The conversation's rows: the heights and the cells of every row of a
// conversation of 1,000 mixed stored messages (texts with faces, pictures,
// clips and positions), as the table asks for them: every height, then
// every cell made or reused and placed. Floor, in the same run: the same
// texts laid out once each with Pango, whole (one layout 196 points wide).
// The two take turns round by round (the order flips every round), so a
// machine that gets busier or quieter weighs on both alike.
//
//   build/bench/chatcells/bench_chatcells [rounds]
//
// Prints the medians and min–max of both, their ratio, and whether the aim
// (at most 3x) is met.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "chat/conversation/MessageCell.h"
#include "chat/conversation/models/MessageRowLayout.h"
#include "platform/graphics/Font.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace nimbra;
constexpr double kAim = 3.0;
constexpr int kMessages = 1000;

im::MessageRows conversation() {
  const std::vector<std::string> texts = {
      "好的", "收到[微笑]", "下午三点的评审会改到四点了，会议室不变。", "ok, see you at 4",
      "昨天的评审记录我整理好了，放在共享目录里，请大家有空看一下，有问题随时找我[握手]",
      "[强][鼓掌]", "Please review the attached budget before Friday, thanks!", "明天见[再见]",
      "这个需求我们再讨论一下吧，涉及到三个部门的接口，时间可能不太够", "[OK]"};
  im::MessageRows rows;
  for (int i = 0; i < kMessages; ++i) {
    im::MessageRecord r;
    r.id = std::to_string(i + 1);
    r.isfromme = i % 3 == 0 ? "1" : "0";
    r.didFinish = i % 97 == 0 ? im::SendState::notSent() : im::SendState::sent();
    const int minute = i * 2;
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-%02d %02d:%02d:00", 1 + minute / 1440, minute / 60 % 24, minute % 60);
    r.receiveTime = time;
    switch (i % 10) {
      case 7:
        r.msgType = "image";
        break;
      case 8:
        r.msgType = "voice";
        break;
      case 9:
        r.msgType = "location";
        r.msg = "杭州市西湖区文三路||30.2741,120.1551";
        break;
      default:
        r.msgType = "text";
        r.msg = texts[static_cast<size_t>(i * 7 % texts.size())] + (i % 4 == 0 ? " #" + std::to_string(i) : "");
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

double seconds(Steady::time_point from, Steady::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Every height, then every cell, as a 320-point table asks for them.
double rows(const im::MessageRows& records) {
  const auto start = Steady::now();
  chat::cells::RowInputs in;
  in.now = 1797000000;
  in.singleChat = false;
  double total = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    in.pictureSize = platform::Size(640, 480);
    in.voiceSeconds = static_cast<int>(i % 40);
    total += chat::cells::layoutRow(records, i, in).height;
  }
  std::map<std::string, chat::MessageCell::Ptr> reused;
  for (size_t i = 0; i < records.size(); ++i) {
    in.pictureSize = platform::Size(640, 480);
    in.voiceSeconds = static_cast<int>(i % 40);
    const auto layout = chat::cells::layoutRow(records, i, in);
    auto& cell = reused[layout.reuseIdentifier];
    if (!cell) cell = std::make_shared<chat::MessageCell>(layout.reuseIdentifier, layout.kind, layout.own, 320);
    cell->place(layout);
  }
  if (total <= 0) std::fprintf(stderr, "no rows\n");
  return seconds(start, Steady::now());
}

// The texts laid out once each, whole, 196 points wide.
double floorOf(const im::MessageRows& records) {
  const auto start = Steady::now();
  const platform::Font font = platform::Font::systemFont(17);
  double total = 0;
  for (const auto& r : records)
    if (r.msgType == "text") total += platform::boundingSize(r.msg.value_or(""), font, 196).height;
  if (total <= 0) std::fprintf(stderr, "no texts\n");
  return seconds(start, Steady::now());
}

struct Spread {
  double median, min, max;
};
Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const auto records = conversation();
  // One warm-up of each: fonts opened, bundled pictures read.
  rows(records);
  floorOf(records);
  std::vector<double> measured, floor;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      measured.push_back(rows(records));
      floor.push_back(floorOf(records));
    } else {
      floor.push_back(floorOf(records));
      measured.push_back(rows(records));
    }
  }
  const Spread m = spread(measured), f = spread(floor);
  std::printf("rows (heights and cells, %d messages): %.1f ms (%.1f–%.1f)\n", kMessages, m.median * 1e3,
              m.min * 1e3, m.max * 1e3);
  std::printf("floor (texts laid out once with Pango): %.1f ms (%.1f–%.1f)\n", f.median * 1e3, f.min * 1e3,
              f.max * 1e3);
  const double ratio = m.median / f.median;
  std::printf("ratio: %.2fx, %s the aim of at most %.1fx\n", ratio, ratio <= kAim ? "meets" : "misses", kAim);
  return 0;
}
