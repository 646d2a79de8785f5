// `ferrow-admin serve`: the web console over HTTP (or HTTPS with a certificate and key). The
// transport, the only unit that knows the HTTP library (libmicrohttpd): one thread waits on
// every connection at once (epoll), so that slow or idle clients hold no thread; a request
// whose head and body have arrived is answered by the routes (console_routes.h) on a small
// pool of workers. What one client can hold is bounded: connections per address, the time
// for a whole request, the count and bytes of its headers (431), its body counted as it
// arrives (413).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ferrow/data/calendar.h"
#include "ferrow/web/sessions.h"

namespace ferrow::admin::web {

inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxHeaderCount = 100;
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{16} * 1024;
inline constexpr unsigned kConnectionsPerAddress = 32;
// From a connection's start, or the end of its last answer, to the last byte of the next
// request; an idle kept-alive connection is closed then too.
inline constexpr std::chrono::seconds kRequestDeadline{10};
inline constexpr int kDefaultPort = 8080;

struct ServeOptions {
  std::filesystem::path data_dir = ".";
  std::string host = "127.0.0.1";
  int port = kDefaultPort;  // 0: any free port
  std::optional<std::filesystem::path> tls_cert;
  std::optional<std::filesystem::path> tls_key;
};

// "ADDR:PORT" (an IPv6 address in brackets) into `options`; false when it is not one.
bool ParseListen(const std::string& text, ServeOptions& options);

class ConsoleServer {
 public:
  ConsoleServer(ServeOptions options, const Clock& clock, const MonotonicClock& monotonic,
                std::ostream& log);
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Binds the listening socket; the error says why not.
  bool Bind(std::string& error);
  int Port() const { return port_; }
  bool Tls() const;
  // Answers requests until Stop.
  void Run();
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// Runs the console until SIGINT or SIGTERM; says where it listens on `out`. The exit code.
int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ferrow::admin::web
