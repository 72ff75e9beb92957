#pragma once
// What the demo server answers for the micro-blog, from microblog.json:
//
//   BlogOperation.jsp      the operation page (any path; the client asks it
//                          directly under host and port), by `operation`,
//                          from the query or the form:
//     getBlogCount         `userid`: that person's counts now, from the
//                          follow lists: {"myAttentionCount",
//                          "attentionMeCount", "blogCount"} (texts)
//     addAttention,        the session's user starts or stops following
//     cancelAttention      `blogid`: {"status": "1"}, or "0" when nothing
//                          changed (already so, or no such person)
//                          Every operation needs a session ("005" without
//                          one); an unknown one answers the error envelope
//                          "999". Later features add theirs with
//                          addBlogOperation().
//   blog/showLocation.jsp?discussid=<id>
//                          a page listing where that entry was written (its
//                          positions' times, places and coordinates); no
//                          session needed.
//   quelor.file.FileDownload?fileid=<id>
//                          an entry's picture: a PNG drawn at the size and
//                          in the colour microblog.json gives it; 404 for
//                          an unknown id (no session needed).
//
// Dates of the seeded entries and comments are relative to the moment the
// server answers (platform::Clock): "day" is days from today (-1
// yesterday) with a "time", or "minutesAgo" a moment that many minutes
// back. Entries written through the editor are kept as written, at the
// moment they were written, with their text, plain text ("textstr"),
// mood, pictures and position; an edit of any entry keeps its comments,
// positions and score, and a position it sends is added to the others.
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "server/DemoServer.h"

namespace nimbra::server {

void installMicroBlog(DemoServer& server);
// Answers `operation` of the operation page with `handler` from now on
// (the session is checked before).
void addBlogOperation(DemoServer& server, const std::string& operation, DemoServer::PageHandler handler);
void forgetMicroBlog(const DemoServer& server);

// Whom `userid` follows now, in the order followed.
std::vector<std::string> microBlogFollows(DemoServer& server, const std::string& userid);
// The entries as the server sends them now (the seeded ones as edited, and
// every entry written since the start), newest first: "id", "userid",
// "username", "imageurl", "jobtitle", "workdate", "createdate",
// "createtime", "contents" {"htmlstr", "imageids"}, "appItemVo" {"id"},
// "score", "managerid", "isnew", "isReplenish", "isHasLocation",
// "locationList" and "replyVoArray" (the comments, oldest first).
std::vector<platform::Value> microBlogEntries(DemoServer& server);
// The earlier days of the work logs ("workLog" of microblog.json), in the
// same form: listed on their author's own blog only, never in the
// timelines, so the timelines' pages stay as they are.
std::vector<platform::Value> microBlogWorkLog(DemoServer& server);

// Keeps what `userid` wrote through the editor (a save's or an update's
// fields: "workdate", "content", "moodid", "imageids", "location", and for
// an update "blogid"): false for an empty content, or an update of an entry
// that is not there or not his.
bool microBlogKeepEntry(DemoServer& server, const std::string& userid, const Request& request, bool update);
// Serves the upload under `key` as the picture of document `docid`.
void microBlogRegisterPicture(DemoServer& server, const std::string& docid, const std::string& key);

}  // namespace nimbra::server
