// Arbitrary bytes as what a browser sends the web console, through the real transport: a
// console is started once on a loopback port over a small data set, and each input becomes one
// request on a new connection. Its first byte picks the route (and whether the request carries
// a signed-in session), the text up to the first line end is the Cookie header, the rest the
// query (pages) or the urlencoded form (changes, sign-in). The transport reads the head, the
// cookies and the form; the routes parse what they need of them. Every request is answered
// within the deadline, with a status the console gives, never a server fault; and no change is
// made, since no request carries the session's CSRF token.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "ferrow/admin/admin_commands.h"
#include "ferrow/web/server.h"
#include "ferrow/web/supervisors.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace {

using namespace ferrow;
using namespace ferrow::admin;
using namespace ferrow::admin::web;

constexpr const char* kSupervisor = "boss";
constexpr const char* kPassword = "correct horse battery";
constexpr int kAnswerSeconds = 15;  // above the server's own request deadline

struct Route {
  const char* method;
  const char* path;
};
constexpr std::array kRoutes{
    Route{"GET", "/"},
    Route{"GET", "/now"},
    Route{"GET", "/timesheets"},
    Route{"GET", "/timesheets.csv"},
    Route{"GET", "/employees"},
    Route{"GET", "/employee"},
    Route{"GET", "/check"},
    Route{"GET", "/static/"},
    Route{"GET", "/login"},
    Route{"POST", "/login"},
    Route{"POST", "/employee/edit"},
    Route{"POST", "/employees/add"},
    Route{"POST", "/employee/clock-out"},
    Route{"POST", "/zones/rename"},
    Route{"POST", "/logout"},
};
// What the console answers with: pages, redirects, refusals of the request or of the client.
constexpr std::array kAnswers{200, 303, 400, 401, 403, 404, 405, 413, 414, 429, 431};

void Check(bool ok) {
  if (!ok) std::abort();
}

class Console {
 public:
  Console()
      : clock_(MakeReading(2026, 3, 10, 12, 0)),
        server_(ServeOptions{dir_, "127.0.0.1", 0, {}, {}}, clock_, steady_, log_) {
    std::string error;
    Check(server_.Bind(error));
    thread_ = std::thread([this] { server_.Run(); });
  }
  ~Console() {
    server_.Stop();
    thread_.join();
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  int Port() const { return server_.Port(); }
  std::string& SessionCookie() { return session_cookie_; }

 private:
  static std::filesystem::path WriteDataSet(const std::filesystem::path& dir) {
    std::ostringstream out, err;
    const SimulatedClock clock(MakeReading(2026, 3, 1, 9, 0));
    Admin admin(dir, clock, out, err);
    Check(admin.Init({{"Front", "Shipping"}, false}) == kExitOk);
    Check(admin.Add({"13", "Ann", "Tag", "1"}) == kExitOk);
    Check(admin.Add({"14", "Bo", "Punch", "1,2"}) == kExitOk);
    Supervisors(dir).Add(kSupervisor, kPassword);
    return dir;
  }

  ScratchDir scratch_{"ferrow-web-fuzz"};
  const std::filesystem::path dir_ = WriteDataSet(scratch_.path());
  SimulatedClock clock_;
  SteadyClock steady_;
  std::ostringstream log_;
  ConsoleServer server_;
  std::thread thread_;
  std::string session_cookie_;
};

Console* console = nullptr;

// Sends `request` on a new connection and reads the answer until the server closes it.
std::string Exchange(const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  Check(fd >= 0);
  timeval timeout{kAnswerSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(console->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Check(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may refuse a request before it has read all of it
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      Check(n == 0 || errno == ECONNRESET);  // a timeout is a request left unanswered
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

int StatusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return -1;
  return std::atoi(answer.substr(9, 3).c_str());
}

// Text for the request target: bytes a URL may hold as they are ('%' too, so that broken escapes
// reach the parser), every other byte as its escape, so that any bytes at all arrive decoded.
std::string TargetText(std::string_view text) {
  static constexpr std::string_view kAsIs =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~&=+%/:,;";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    if (kAsIs.find(c) != std::string_view::npos) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return out;
}

// One line of header text: what a line end would end is dropped.
std::string HeaderText(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') line += c;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static Console running;
  console = &running;
  // A session for the requests that carry one: the sign-in's cookie.
  const std::string form = std::string("name=") + kSupervisor + "&password=correct+horse+battery";
  const std::string answer = Exchange(
      "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(form.size()) + "\r\n\r\n" + form);
  const auto at = answer.find("Set-Cookie: ");
  Check(StatusOf(answer) == 303 && at != std::string::npos);
  const auto from = at + std::string_view("Set-Cookie: ").size();
  running.SessionCookie() = answer.substr(from, answer.find(';', from) - from);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Route& route = kRoutes[(data[0] & 0x7F) % kRoutes.size()];
  const bool signed_in = (data[0] & 0x80) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto line_end = rest.find('\n');
  std::string cookie = HeaderText(rest.substr(0, line_end));
  const std::string_view tail =
      line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
  if (signed_in) cookie = console->SessionCookie() + (cookie.empty() ? "" : "; " + cookie);

  const bool post = std::string_view(route.method) == "POST";
  std::string target = route.path;
  if (!post) target += (target.ends_with("/static/") ? "" : "?") + TargetText(tail);
  std::string request = std::string(route.method) + " " + target +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  if (post) {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(tail.size()) + "\r\n\r\n";
    request += tail;
  } else {
    request += "\r\n";
  }

  const int status = StatusOf(Exchange(request));
  bool known = false;
  for (const int answer : kAnswers) known = known || answer == status;
  Check(known);
  return 0;
}
