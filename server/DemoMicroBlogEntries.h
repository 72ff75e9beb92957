#pragma once
// Writing micro-blog entries on the demo server's operation page:
//
//   uploadFile   registers a picture the "upload" method stored: `uploaddata`
//                "nimbra:upload:<key>" names it; answers {"docid": "<id>"}
//                (ids count from 9001 per server), or the error envelope
//                "999" for a key nothing was uploaded under. Sent to the page
//                with "method=getpage&dataType=json" in its query.
//   saveBlog     keeps a new entry: `userid`, `workdate`, `content`,
//                `moodid`, `imageids`, `location`; answers {"status": "1"}
//   updateBlog   the same for an edit, with `blogid` and `discussid`
//   viewBlog     a blog, day by day from today, a week a page: the
//                session user's own (an empty `blogid` or his id) or a
//                colleague's (its entries of the timeline and of the work
//                log, with their comments as they stand now):
//                {"discessList": [the day's entry (a save of that
//                day wins), or {"workdate", "createdate": "", "contents":
//                null} for a day without one], "enddatestr": the newest
//                day the page leaves out, "ishavenext": "1", or "0" on the
//                third week, "status": how the user stands to the blog
//                ("5" his own; a colleague's "0" or "-1" (closed: no days)
//                or "5" as microblog.json says, else from the follow lists
//                now: "1" neither follows, "2" only the colleague follows
//                the user, "3" the user follows him, "4" both),
//                "userInfo": {"userid", "username", "sex", "blogCount",
//                "attentionCount", "attentionMeCount"} (counts as texts)}
//   getBlogListBydate  the page of `blogid` (the user's own when empty)
//                from `enddatestr` on, likewise (a closed blog: no days)
//   sendRemind   reminds `blogid` to write the entry of `workdate`:
//                {"status": "1"}, or "0" for no such person, oneself or
//                no day
//
// Every operation needs a session ("005" without one). What was saved is
// kept, in arrival order, for tests and the demo to read.
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "server/DemoServer.h"

namespace nimbra::server {

void installMicroBlogEntries(DemoServer& server);
void forgetMicroBlogEntries(const DemoServer& server);

// The saves and updates `server` kept, oldest first: the sent fields with
// "operation" among them.
std::vector<platform::Value> microBlogSaves(const DemoServer& server);
// The pictures registered so far: docid -> the upload key.
std::vector<std::pair<std::string, std::string>> microBlogRegisteredPictures(const DemoServer& server);

}  // namespace nimbra::server
