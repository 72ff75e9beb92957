#pragma once
// The micro-blog's attention lists on the demo server's operation page,
// from microblog.json and the follow lists as they stand now:
//
//   getAttentionList   whom `blogid` (else `userid`) follows, in the order
//                      followed: {"attentionList": [{"userid", "username",
//                      "deptName", "subName", "jobtitle", "imageUrl",
//                      "isnew"}], "ishavenext": "1" or "0"}, page
//                      `pageindex` (from 1) of `pagesize` (10); with
//                      `groupid` only that attention group's members, with
//                      `userName` only names containing it (letters of
//                      either case).
//   getGroupList       the attention groups of `userid`: {"groupList":
//                      [{"id", "groupname", "count"}]} (count: members, as
//                      text).
//   requestAttention   the session's user asks `blogid` for leave to read
//                      the blog: {"status": "1"}, or "0" for no such person
//                      or oneself.
//   getAttentionMeList who follows `blogid`: {"attentionMeList": [as
//                      above; every other one of the people without
//                      "isnew"], "ishavenext"}, paged as above; the demo
//                      user also has "moreFollowers" (23 in all).
#include <string>

#include "platform/base/Value.h"
#include "server/DemoServer.h"

namespace nimbra::server {

void installMicroBlogAttention(DemoServer& server);

// How `viewer` may see `blogid`'s blog: microblog.json's "status" (or a
// further follower's "blogStatus"); null when it names none.
platform::Value microBlogStatusOf(DemoServer& server, const std::string& viewer, const std::string& blogid);

}  // namespace nimbra::server
