// HTTPS servers for the tests, each with a self-signed certificate of the
// given kind made on the spot (OpenSSL; Linux only).
#pragma once

#include <httplib.h>

#include <memory>

#include "tls_peer.h"

namespace sl::test {

std::unique_ptr<httplib::Server> MakeTlsServer(Certificate certificate);

}  // namespace sl::test
