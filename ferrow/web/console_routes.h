// The web console's answers: sign-in and sign-out, the pages, the fixes and the CSV, each one an
// HttpRequest in and an HttpResponse out, with no HTTP library behind them. Every page but the
// login page and its static files needs a signed-in supervisor; every change is a POST that
// carries the session's CSRF token. Each answer reads the data files afresh and holds no lock
// past its own reads and writes, so that the transport may call Answer from many threads.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "ferrow/data/calendar.h"
#include "ferrow/web/http_exchange.h"
#include "ferrow/web/sessions.h"

namespace ferrow::admin::web {

// What the routes need to know of the transport.
struct RouteSettings {
  std::filesystem::path data_dir = ".";
  bool tls = false;  // the Secure cookie flag, the origin's scheme
};

// The request log, shared by the transport and the routes; one line at a time.
class ConsoleLog {
 public:
  explicit ConsoleLog(std::ostream& out) : out_(out) {}
  void Line(const std::string& line);

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

class ConsoleRoutes {
 public:
  ConsoleRoutes(RouteSettings settings, const Clock& clock, const MonotonicClock& monotonic,
                ConsoleLog& log);
  ~ConsoleRoutes();
  ConsoleRoutes(const ConsoleRoutes&) = delete;
  ConsoleRoutes& operator=(const ConsoleRoutes&) = delete;

  // The answer to a request; a fault inside becomes a 500 page, never an exception. HEAD is
  // answered as GET (the transport sends no body).
  HttpResponse Answer(const HttpRequest& request);
  // The page for a request the transport itself refuses (400, 413, 431, ...).
  HttpResponse Refusal(int status) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The headers served with every answer, the transport's refusals too.
const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();

}  // namespace ferrow::admin::web
