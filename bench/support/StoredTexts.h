#pragma once
// A long one-to-one conversation for the benchmarks: texts of mixed lengths
// and faces, two minutes apart with a longer gap every seventh (a time
// label now and then), stored in the conversation table as the chat engine
// stores them.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/db/DatabaseQueue.h"

namespace nimbra::bench {

inline std::string textTimeOf(int n) {
  // Two minutes apart, a longer gap every seventh message (a time label).
  const long minute = n * 2L + (n / 7) * 5L;
  char text[32];
  std::snprintf(text, sizeof text, "2026-%02ld-%02ld %02ld:%02ld:00", 1 + minute / (1440L * 28) % 12,
                1 + minute / 1440 % 28, minute / 60 % 24, minute % 60);
  return text;
}

// `count` texts with `peer` in the conversation table, as the engine stores
// them, in one transaction.
inline bool fillConversation(const std::string& path, const std::string& peer, int count) {
  auto queue = platform::DatabaseQueue::open(path).valueOr(nullptr);
  if (!queue) return false;
  const std::vector<std::string> texts = {
      "好的", "收到[微笑]", "下午三点的评审会改到四点了，会议室不变。", "ok, see you at 4",
      "昨天的评审记录我整理好了，放在共享目录里，请大家有空看一下，有问题随时找我[握手]",
      "[强][鼓掌]", "Please review the attached budget before Friday, thanks!", "明天见[再见]",
      "这个需求我们再讨论一下吧，涉及到三个部门的接口，时间可能不太够", "[OK]"};
  auto stored = queue->inTransaction([&](platform::Db& db) {
    if (!db.execute(std::string("create table if not exists detail") + peer +
                    " (id integer primary key autoincrement, detailId integer, resource varchar(64), senderimage "
                    "varchar(512), receiveTime varchar(128), isfromme varchar(64), result varchar(64), didFinish "
                    "varchar(64), detail varchar(64), msgType varchar(64), receiveResource varchar(64), msg "
                    "varchar(512), speechData blob, imageData blob);"))
      return false;
    auto insert = db.prepare(std::string("insert into detail") + peer +
                             " (detailId,resource,senderimage,receiveTime,isfromme,result,didFinish,detail,msgType,"
                             "receiveResource,msg,speechData,imageData) values (?,?,?,?,?,?,?,?,?,?,?,NULL,NULL)");
    if (!insert) return false;
    for (int n = 0; n < count; ++n) {
      const bool own = n % 3 == 0;
      const platform::SqlValues values{platform::SqlValue(-(n % 5) - 1),
                                       platform::SqlValue(own ? "王一" : "李二"),
                                       platform::SqlValue(""),
                                       platform::SqlValue(textTimeOf(n)),
                                       platform::SqlValue(own ? "1" : "0"),
                                       platform::SqlValue("1"),
                                       platform::SqlValue("1"),
                                       platform::SqlValue(),
                                       platform::SqlValue("text"),
                                       platform::SqlValue(),
                                       platform::SqlValue(texts[size_t(n * 7) % texts.size()] + " #" +
                                                          std::to_string(n + 1))};
      if (!insert->bindAll(values) || !insert->run()) return false;
    }
    return true;
  });
  return stored.ok();
}

}  // namespace nimbra::bench
