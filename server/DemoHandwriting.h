#pragma once
// The handwriting palette's upload on the demo server: the server page
// "Nimbra/App/Init.php?m=handWritten_Upload&type=<upload type>" (added
// around the Init.php pages installed before it). A form POST with
// "sessionkey", "uploadKey", "uploadFileName", "uploadContentType" and
// "imageBase64String" (the picture's bytes in Base64) keeps the picture in
// the upload store (server/DemoUploads.h) under the upload key, so that
// "getupload" hands it back and "delupload" deletes it, and answers
//
//   {"result": "1", "uploadKey": <key>, "fileName": <name>,
//    "url": "client.do?method=getupload&uploadID=<key>"}
//
// Without a session: the session-expired envelope ("005"). Without a key,
// or with no picture in Base64: the error envelope ("201").
#include "server/DemoServer.h"

namespace nimbra::server {

void installHandwriting(DemoServer& server);

}  // namespace nimbra::server
