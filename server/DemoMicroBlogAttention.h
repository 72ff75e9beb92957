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
#include "server/DemoServer.h"

namespace nimbra::server {

void installMicroBlogAttention(DemoServer& server);

}  // namespace nimbra::server
