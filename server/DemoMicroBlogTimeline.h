#pragma once
// The micro-blog's home timeline on the demo server's operation page,
// from microblog.json and what users did since (kept per server):
//
//   getUnreadCount   {"comment": comments by others on the session user's
//                    entries that his comments list has not listed yet,
//                    "homepage": unread entries} (numbers)
//   viewBlogDynamic  page 1 of every entry, newest first (kPageSize a page)
//   getBlogDynamic   `pageindex`: that page, with "ishavenext" "1" while a
//                    later page holds entries, "0" from the last one on
//   getCommentList   the entries the session user wrote or commented on,
//                    kPageSize a page (`pageindex`, 1 without one), with
//                    "ishavenext" as for the timeline; its first page
//                    counts the comments on his entries as read
//   markBlogRead     `blogid`: every entry of that author read by the
//                    session user: {"status": "1"}, "0" when none was unread
//   saveBlogReply    a comment on the newest entry (timeline or work log) of `blogid` on
//                    `workdate` (`content`, `commentType`, `relatedid`),
//                    listed under it from now on: {"status": "1"}; "0" for
//                    no such entry or an empty content
//   delComment       `replyid` of `discussid`: "1" deleted; "-1" when newer
//                    comments follow it; "0" when older than 10 minutes or
//                    not the session user's
//   addScore         `discussid`, `score` 0 to 5: kept as the entry's score
//                    (no session needed): {"status": "1"}, "0" otherwise
//
// Unread at the start: the entries of others written today. The menu's
// count of the micro-blog module (client.do "getcount", module "11") is
// the session user's unread entries now ("" for none).
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "server/DemoServer.h"

namespace nimbra::server {

inline constexpr int kTimelinePageSize = 3;

void installMicroBlogTimeline(DemoServer& server);
void forgetMicroBlogTimeline(const DemoServer& server);

// Every entry of `userid`, of the timeline and of the work log, with its
// comments as they stand now (added and deleted ones, for the own blog).
std::vector<platform::Value> microBlogEntriesOf(DemoServer& server, const std::string& userid);

}  // namespace nimbra::server
