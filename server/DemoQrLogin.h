#pragma once
// QR login of the demo server: the web client on a computer shows a QR code
// holding "lumbraelogin:<key>"; a phone that scanned it confirms the login
// with "QCLoginManagerOperation.jsp?loginkey=<key>", answered "1" (and a
// line end) for a key the server issued, else "0". The keys issued are those
// of qrlogin.json and those "QCLoginKey.jsp" hands out, one per request, as
// the QR text itself.
#include <string>

#include "server/DemoServer.h"

namespace nimbra::server {

void installQrLogin(DemoServer& server);

}  // namespace nimbra::server
