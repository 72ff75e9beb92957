#pragma once
// Attachments of the demo server: "download.do?fileid=<id>" serves a file of
// the data folder's files/ as files.json maps the id, with its length, its
// content type and, for the entries that say so, without a length (chunked)
// or failing (the connection closes after the headers). The address may
// carry "&filename=<name>", which the client reads; the server ignores it.
// Unknown ids are answered with 404.
#include "server/DemoServer.h"

namespace nimbra::server {

void installDownloads(DemoServer& server);

}  // namespace nimbra::server
