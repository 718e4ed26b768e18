// web_tls_peer PORTS-FILE: serves the transport tests' HTTPS cases to a test
// program that cannot serve them itself (the Windows tests under Wine). Writes
// its ports to PORTS-FILE once it listens, and ends when killed, on GET /quit
// at its control port, or after ten minutes.
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tls_peer_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_tls_peer PORTS-FILE\n");
    return 2;
  }
  try {
    sl::test::TlsPeerServer peer;
    const std::string file = argv[1];
    {
      std::ofstream out(file + ".part", std::ios::trunc);
      out << sl::test::FormatPorts(peer.Ports());
      if (!out.flush()) throw std::runtime_error("cannot write " + file);
    }
    if (std::rename((file + ".part").c_str(), file.c_str()) != 0) {
      throw std::runtime_error("cannot write " + file);
    }
    peer.WaitForQuit(std::chrono::minutes(10));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_tls_peer: %s\n", e.what());
    return 1;
  }
  return 0;
}
