/*
 * Carries web requests from libmicrohttpd to the console's routes and the answers back. The
 * library's one epoll thread gathers a request's head and form into an Exchange, suspends the
 * connection and hands the Exchange to a worker; the worker stores the answer in it and resumes
 * the connection, and the library's thread then sends it. Meanwhile the thread in Run sweeps a set
 * of Watch records, one per connection, and shuts those past their deadline. Bind must succeed
 * before Run, and shutting down closes the worker pool before the library. Serve turns SIGINT or
 * SIGTERM into Stop.
 */
#include "ferrow/web/server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "ferrow/data/data_files.h"
#include "ferrow/web/console_routes.h"
#include "ferrow/web/supervisors.h"
#include "ferrow/web/worker_pool.h"

namespace ferrow::admin::web {
namespace {

constexpr int kWorkerThreads = 8;
constexpr int kMaxPort = 65535;
// The longest the signal thread in Serve waits before it looks at `running` again.
constexpr auto kSignalPoll = std::chrono::milliseconds(200);
// How often connections are looked at for a request past its deadline.
constexpr auto kDeadlineSweep = std::chrono::milliseconds(200);
// The ceiling even where the descriptor limit would leave room for more.
constexpr unsigned kMaxConnections = 4096;
// Descriptors kept back from the connections: data files, journal, log, TLS.
constexpr unsigned kReservedDescriptors = 64;
// The library's memory for one connection: its read buffer and the request's head. A head
// that does not fit is answered 431 by the library itself.
constexpr std::size_t kConnectionMemory = std::size_t{32} * 1024;
// A connection that the deadline somehow missed is closed after this long without a byte.
constexpr unsigned kIdleSeconds = 30;
constexpr std::size_t kFormReaderBuffer = 4096;
// Matched as a prefix, so that a parameter such as "; charset=UTF-8" may follow.
constexpr const char* kFormType = "application/x-www-form-urlencoded";

using SteadyInstant = std::chrono::steady_clock::time_point;

// One connection, watched for its request's deadline.
struct Watch {
  // -1 when the library names no descriptor; CutOverdue passes over such a watch.
  int fd = -1;
  SteadyInstant since;  // when the connection began to wait for its next request
  bool reading = true;  // false while its request is being answered
  // Set once the socket has been shut, so that later sweeps leave it alone until the library
  // closes it.
  bool cut = false;
};

// One request, from its head to its answer.
struct Exchange {
  HttpRequest request;
  // Null unless the request is a POST of a urlencoded form. It holds a pointer to this exchange,
  // so the two end together.
  MHD_PostProcessor* form_reader = nullptr;
  // Counts the bytes thrown away too, so that the limit is judged on the whole body.
  std::size_t body_bytes = 0;
  bool refused = false;
  std::optional<HttpResponse> answer;  // set by a worker
  ~Exchange() {
    if (form_reader != nullptr) MHD_destroy_post_processor(form_reader);
  }
};

// The address without its port, so that every connection of one client gives the same text. Empty
// when there is no address or it is neither IPv4 nor IPv6.
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr) return text;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

struct HeadSize {
  std::size_t count = 0;
  std::size_t bytes = 0;
};

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* exchange = static_cast<Exchange*>(cls);
  exchange->request.headers.emplace(key, value != nullptr ? value : "");
  return MHD_YES;
}

// Adds up names and values alone, without separators or line ends: "Host" with "localhost" counts
// 4 + 9 = 13 bytes.
MHD_Result MeasureHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* size = static_cast<HeadSize*>(cls);
  ++size->count;
  size->bytes += std::strlen(key) + (value != nullptr ? std::strlen(value) : 0);
  return MHD_YES;
}

MHD_Result CollectQuery(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Exchange*>(cls)->request.query.emplace(key, value != nullptr ? value : "");
  return MHD_YES;
}

MHD_Result CollectCookie(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<Exchange*>(cls)->request.cookies.emplace(key, value != nullptr ? value : "");
  return MHD_YES;
}

// A field of a urlencoded form; a long value comes in pieces.
MHD_Result CollectFormField(void* cls, MHD_ValueKind, const char* key, const char*, const char*,
                            const char*, const char* data, uint64_t offset, size_t size) {
  auto& form = static_cast<Exchange*>(cls)->request.form;
  const std::string_view piece(data != nullptr ? data : "", size);
  // Offset 0 begins a new value, even under a name already seen. A later piece belongs to the
  // value begun last, which is the final one among the equal keys.
  if (offset == 0) {
    form.emplace(key, std::string(piece));
  } else {
    const auto [from, to] = form.equal_range(std::string_view(key));
    if (from != to) std::prev(to)->second += piece;
  }
  return MHD_YES;
}

void FreeBody(void* body) { delete static_cast<std::string*>(body); }

// A response that sends the body where it is and frees it when done with it: a timesheet of
// megabytes is not copied again.
MHD_Response* ResponseOwning(std::string body) {
  // On the heap, because the library reads these bytes after Send has returned; FreeBody deletes
  // the string when the response is destroyed.
  auto* owned = new std::string(std::move(body));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      owned->size(), owned->data(), &FreeBody, owned);
  // Without a response nothing will ever call FreeBody, so the string is deleted here.
  if (response == nullptr) delete owned;
  return response;
}

// A Content-Length that already says the body is too large.
bool DeclaresTooLarge(const HttpRequest& request) {
  const std::string length = request.Header("Content-Length");
  std::size_t bytes = 0;
  // 65536 passes and 65537 is too large. A number too big for size_t is too large as well, while
  // text that is no number passes here and leaves the decision to the count in OnRequest.
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bytes);
  if (ec == std::errc::result_out_of_range) return true;
  return ec == std::errc() && bytes > kMaxBodyBytes;
}

// Nullopt when the file cannot be opened; an empty file gives an empty text.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// The soft limit on descriptors raised to the hard one, for many connections at once; the
// connections the limit leaves room for.
unsigned ConnectionLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kMaxConnections;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Read again because raising the limit may have failed: the room is worked out from the limit
    // in force.
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur == RLIM_INFINITY) return kMaxConnections;
  // A limit of 1024 leaves 960 connections, and one of 65536 is capped at 4096. At 64 or below the
  // answer is 1, since the unsigned subtraction would give 0 or wrap around to a huge number.
  const rlim_t room =
      limit.rlim_cur > kReservedDescriptors ? limit.rlim_cur - kReservedDescriptors : 1;
  return static_cast<unsigned>(std::min<rlim_t>(room, kMaxConnections));
}

}  // namespace

bool ParseListen(const std::string& text, ServeOptions& options) {
  // The last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives the host "::1"
  // and the port 8080. An empty host, as in ":8080", is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    host = host.substr(1, host.size() - 2);
  }
  const std::string port_text = text.substr(colon + 1);
  int port = -1;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The port must be digits to the very end: "80a", an empty port, "-1" and "65536" all fail.
  // `options` is written only after every check, so a refused text leaves it as it was.
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 ||
      port > kMaxPort) {
    return false;
  }
  options.host = host;
  options.port = port;
  return true;
}

// Three kinds of thread meet here: the library's own, which runs the static callbacks; the
// workers, which run the routes; and the caller of Run. An Exchange passes from one to the next by
// suspending and resuming, while the watches and the stop flag are each guarded by a mutex.
class ConsoleServer::Impl {
 public:
  // Members are initialised in the order they are declared: routes_ reads options_ and log_, so
  // both must stay declared before it.
  Impl(ServeOptions options, const Clock& clock, const MonotonicClock& monotonic, std::ostream& log)
      : options_(std::move(options)),
        log_(log),
        routes_({options_.data_dir, options_.tls_cert.has_value()}, clock, monotonic, log_),
        workers_(kWorkerThreads) {}

  // After Run this is the second Shut, so closing the worker pool twice must do no harm.
  ~Impl() { Shut(); }

  bool Tls() const { return options_.tls_cert.has_value(); }

  bool Bind(std::string& error, int& port) {
    // Read before the socket is opened, so that a wrong path fails without taking the port.
    if (Tls() && !ReadTls()) {
      error = "the TLS certificate or key cannot be read";
      return false;
    }
    const int fd = Listen(error, port);
    if (fd < 0) return false;
    // From here the library's thread accepts and answers connections; Run adds the deadline sweep
    // and the wait for Stop.
    if (!Start(fd)) {
      close(fd);
      error = Tls() ? "the TLS certificate or key cannot be used" : "the HTTP server cannot start";
      return false;
    }
    return true;
  }

  void Run() {
    std::unique_lock lock(stop_mutex_);
    while (!stopping_) {
      // Wakes at every sweep or as soon as Stop notifies. The flag is tested again afterwards, so
      // that no sweep runs once stopping has begun.
      stop_wake_.wait_for(lock, kDeadlineSweep);
      if (!stopping_) CutOverdue();
    }
    // Let go first, because Shut waits for the answers under way and a call of Stop must not block
    // for that long.
    lock.unlock();
    Shut();
  }

  void Stop() {
    {
      // The flag changes under the mutex, so that the notification cannot fall between Run's test
      // and its wait. Stop only asks: it returns at once, and the thread in Run does the closing.
      // The flag is never cleared, so a stopped server cannot run again.
      const std::lock_guard lock(stop_mutex_);
      stopping_ = true;
    }
    stop_wake_.notify_all();
  }

 private:
  // Both paths must be set, which Serve checks beforehand. The texts are kept in members because
  // Start gives the library bare pointers to them.
  bool ReadTls() {
    auto cert = ReadWhole(*options_.tls_cert);
    auto key = ReadWhole(*options_.tls_key);
    if (!cert || !key) return false;
    tls_cert_ = std::move(*cert);
    tls_key_ = std::move(*key);
    return true;
  }

  // The listening socket, without SO_REUSEPORT: a second console on a port in use is refused.
  int Listen(std::string& error, int& port) {
    const std::string where = options_.host + ":" + std::to_string(options_.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options_.port);
    if (getaddrinfo(options_.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
      error = "cannot listen on " + where + ": no such address";
      return -1;
    }
    // Only the first address found is used, even when a name such as "localhost" has several.
    const addrinfo& address = *found;
    const int fd = socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    int saved = 0;
    bool ok = fd >= 0;
    // SO_REUSEADDR only lets a restart bind past connections still closing.
    if (ok) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Keeps an IPv6 socket to IPv6: listening on "::" does not take IPv4 connections as well.
    if (ok && address.ai_family == AF_INET6)
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    ok = ok && bind(fd, address.ai_addr, address.ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0;
    // Saved at once, because freeaddrinfo and close may overwrite errno before the message is
    // made.
    if (!ok) saved = errno;
    ipv6_ = address.ai_family == AF_INET6;
    freeaddrinfo(found);
    if (!ok) {
      if (fd >= 0) close(fd);
      error = "cannot listen on " + where + ": " + std::strerror(saved);
      return -1;
    }
    // The port is asked of the socket, since with port 0 the system has picked one.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
  }

  bool Start(int fd) {
    // One internal thread serves all connections. Hand depends on the suspend flag: the library
    // does not let a connection be suspended without it.
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (ipv6_) flags |= MHD_USE_IPv6;
    if (Tls()) flags |= MHD_USE_TLS;
    // The logger comes first, so that complaints about the options after it already reach the
    // console's log.
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&OnLibraryMessage), this},
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, ConnectionLimit(), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemory), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&OnCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&OnConnection), this},
    };
    if (Tls()) {
      items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, tls_cert_.data()});
      items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, tls_key_.data()});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    // The port is 0 because the library takes the bound socket from the options instead.
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &OnRequest, this, MHD_OPTION_ARRAY,
                               items.data(), MHD_OPTION_END);
    return daemon_ != nullptr;
  }

  // Runs the answers still queued, then closes every connection.
  void Shut() {
    // The workers go first: their jobs resume suspended connections, which needs a living daemon,
    // and the library must not be stopped while a connection is still suspended. A request that
    // arrives in between gets a 503 from Hand if the pool no longer takes it.
    workers_.Close();
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
    // Cleared so that a second Shut does not stop the daemon again.
    daemon_ = nullptr;
  }

  // The library calls this several times for one request. For a form of 100 bytes: first with the
  // head (Begin), then with the bytes in one or more calls, then with size 0 (Hand), and once more
  // after the worker has resumed the connection (Send). The branches are told apart by the state
  // in the Exchange.
  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url,
                              const char* method, const char*, const char* upload,
                              size_t* upload_size, void** request_state) {
    auto& self = *static_cast<Impl*>(cls);
    auto* exchange = static_cast<Exchange*>(*request_state);
    if (exchange == nullptr) {
      // Owned through the library's request state until OnCompleted deletes it.
      exchange = new Exchange;
      *request_state = exchange;
      return self.Begin(connection, *exchange, url, method);
    }
    // Tested before the size: the call after a resume also has size 0, and would otherwise be
    // handed to a worker again without end.
    if (exchange->answer) {
      return self.Send(connection, std::move(*exchange->answer), exchange->request);
    }
    if (exchange->refused) {
      *upload_size = 0;
      return MHD_YES;
    }
    if (*upload_size > 0) {
      // Counted as it arrives and never kept past the limit. The library cannot answer in the
      // middle of a body, so a body without a declared length that outgrows the limit is
      // read to its end (or to the request's deadline) and thrown away, then refused.
      exchange->body_bytes += *upload_size;
      // The count is raised first, so a piece that crosses the limit is not parsed at all, not
      // even in part.
      if (exchange->body_bytes <= kMaxBodyBytes && exchange->form_reader != nullptr) {
        MHD_post_process(exchange->form_reader, upload, *upload_size);
      }
      *upload_size = 0;
      return MHD_YES;
    }
    if (exchange->body_bytes > kMaxBodyBytes) {
      return self.Refuse(connection, *exchange, MHD_HTTP_CONTENT_TOO_LARGE);
    }
    return self.Hand(connection, *exchange);
  }

  // The head has arrived: what the routes will see of it, or a refusal before the body.
  MHD_Result Begin(MHD_Connection* connection, Exchange& exchange, const char* url,
                   const char* method) {
    // Measured before anything is copied, so that an oversized head takes no further memory.
    HeadSize head;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &MeasureHeader, &head);
    HttpRequest& request = exchange.request;
    request.method = method;
    request.path = url;
    const auto* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // Method, path and address are filled in before any refusal, because Send writes them to the
    // log.
    if (client != nullptr) request.peer_address = AddressText(client->client_addr);
    // Exactly 100 headers or 16384 bytes still pass; one more is refused.
    if (head.count > kMaxHeaderCount || head.bytes > kMaxHeaderBytes) {
      return Refuse(connection, exchange, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE);
    }
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &exchange);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectQuery, &exchange);
    MHD_get_connection_values(connection, MHD_COOKIE_KIND, &CollectCookie, &exchange);
    // Looks in the collected headers, so it must come after CollectHeader has run.
    if (DeclaresTooLarge(request)) {
      return Refuse(connection, exchange, MHD_HTTP_CONTENT_TOO_LARGE);
    }
    // A body of any other kind is counted against the limit but not kept, and the form stays
    // empty.
    if (request.method == "POST" && request.Header("Content-Type").starts_with(kFormType)) {
      exchange.form_reader =
          MHD_create_post_processor(connection, kFormReaderBuffer, &CollectFormField, &exchange);
    }
    return MHD_YES;
  }

  // The whole request has arrived: a worker answers it while the connection waits.
  MHD_Result Hand(MHD_Connection* connection, Exchange& exchange) {
    // Stops the deadline: the time a worker takes is not the client's.
    SetReading(connection, false);
    // Suspended before the job is queued, since a worker may finish and resume the connection
    // before Submit even returns.
    MHD_suspend_connection(connection);
    // The reference stays valid because the library does not complete a request while its
    // connection is suspended. The answer must be stored before the resume, which lets the
    // library's thread go on to read it.
    const bool queued = workers_.Submit([this, connection, &exchange] {
      exchange.answer = routes_.Answer(exchange.request);
      MHD_resume_connection(connection);
    });
    // With no worker to answer, the refusal takes the same way back: stored, then sent by the call
    // that follows the resume.
    if (!queued) {
      exchange.answer = routes_.Refusal(MHD_HTTP_SERVICE_UNAVAILABLE);
      MHD_resume_connection(connection);
    }
    return MHD_YES;
  }

  MHD_Result Refuse(MHD_Connection* connection, Exchange& exchange, int status) {
    // Any body bytes still delivered after this are dropped by OnRequest.
    exchange.refused = true;
    HttpResponse refusal = routes_.Refusal(status);
    // The rest of what the client sends is not read.
    refusal.SetHeader("Connection", "close");
    return Send(connection, std::move(refusal), exchange.request);
  }

  MHD_Result Send(MHD_Connection* connection, HttpResponse answer, const HttpRequest& request) {
    MHD_Response* response = ResponseOwning(std::move(answer.body));
    // MHD_NO makes the library close the connection; no log line is written then.
    if (response == nullptr) return MHD_NO;
    for (const auto& [name, value] : SecurityHeaders()) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    for (const auto& [name, value] : answer.headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    if (!answer.content_type.empty()) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.content_type.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
    // Gives up this method's own reference. A queued response is held by the library until it is
    // sent, and one that could not be queued is freed here with its body.
    MHD_destroy_response(response);
    // The path alone: a query string may hold what a supervisor typed.
    log_.Line(request.peer_address + " " + request.method + " " + request.path + " " +
              std::to_string(answer.status));
    return queued;
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void** request_state,
                          MHD_RequestTerminationCode) {
    // Runs for finished and broken-off requests alike, so this is the one place where an Exchange
    // is freed. Reading is then set again, which gives a kept-alive connection a fresh deadline.
    delete static_cast<Exchange*>(*request_state);
    *request_state = nullptr;
    static_cast<Impl*>(cls)->SetReading(connection, true);
  }

  static void OnConnection(void* cls, MHD_Connection* connection, void** socket_state,
                           MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<Impl*>(cls);
    const std::lock_guard lock(self.watch_mutex_);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      // Reading from the start, so that a client that connects and sends nothing is cut as well.
      auto* watch = new Watch{info != nullptr ? info->connect_fd : -1,
                              std::chrono::steady_clock::now(), true, false};
      self.watches_.insert(watch);
      *socket_state = watch;
    } else {
      auto* watch = static_cast<Watch*>(*socket_state);
      // Removed and deleted under the mutex that CutOverdue holds for its whole sweep, so that no
      // sweep meets a deleted watch.
      self.watches_.erase(watch);
      delete watch;
      *socket_state = nullptr;
    }
  }

  static void OnLibraryMessage(void* cls, const char* format, va_list arguments) {
    char text[512];
    // A message longer than 511 characters is cut short.
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    static_cast<Impl*>(cls)->log_.Line("http: " + line);
  }

  // Each change restarts the clock, but only a reading connection is measured against it.
  void SetReading(MHD_Connection* connection, bool reading) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr || info->socket_context == nullptr) return;
    auto* watch = static_cast<Watch*>(info->socket_context);
    const std::lock_guard lock(watch_mutex_);
    watch->reading = reading;
    watch->since = std::chrono::steady_clock::now();
  }

  // A connection whose request has not wholly arrived by its deadline is shut; the library
  // then sees it end and closes it. The watch is removed before the library closes the
  // descriptor, and not while this holds the lock, so the descriptor is still the connection's.
  void CutOverdue() {
    const SteadyInstant now = std::chrono::steady_clock::now();
    const std::lock_guard lock(watch_mutex_);
    for (Watch* watch : watches_) {
      // With a deadline of 10 s and a sweep every 200 ms, a silent connection is shut between 10
      // and about 10.2 s after it began to wait.
      if (watch->reading && !watch->cut && watch->fd >= 0 &&
          now - watch->since > kRequestDeadline) {
        // Shut but not closed: closing is left to the library, since a number closed here could be
        // given to a new connection while the library still uses it.
        shutdown(watch->fd, SHUT_RDWR);
        watch->cut = true;
      }
    }
  }

  ServeOptions options_;
  ConsoleLog log_;
  ConsoleRoutes routes_;
  WorkerPool workers_;
  // Must stay unchanged while the daemon runs, because it was given pointers into both texts.
  std::string tls_cert_;
  std::string tls_key_;
  // Set by Listen and read by Start, which must tell the library the socket's family.
  bool ipv6_ = false;
  MHD_Daemon* daemon_ = nullptr;
  // Guards the set and the fields of each watch in it. Run takes it while holding stop_mutex_, so
  // the two must never be locked the other way round.
  std::mutex watch_mutex_;
  std::unordered_set<Watch*> watches_;
  std::mutex stop_mutex_;
  std::condition_variable stop_wake_;
  bool stopping_ = false;
};

ConsoleServer::ConsoleServer(ServeOptions options, const Clock& clock,
                             const MonotonicClock& monotonic, std::ostream& log)
    : impl_(std::make_unique<Impl>(std::move(options), clock, monotonic, log)) {}

// Defined here, where Impl is complete, as the unique_ptr needs in order to delete it.
ConsoleServer::~ConsoleServer() = default;

bool ConsoleServer::Bind(std::string& error) { return impl_->Bind(error, port_); }
bool ConsoleServer::Tls() const { return impl_->Tls(); }
void ConsoleServer::Run() { impl_->Run(); }
void ConsoleServer::Stop() { impl_->Stop(); }

namespace {

// Judges the text alone, without resolving names. It decides whether Serve prints its notice, not
// what is bound.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace

// Returns 2 for options that do not fit together, 1 when the server cannot start or the
// supervisors cannot be read, and 0 after a normal stop.
int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err) {
  if (options.tls_cert.has_value() != options.tls_key.has_value()) {
    err << "ferrow-admin: serve: --tls-cert and --tls-key go together\n";
    return 2;
  }
  // SIGINT and SIGTERM are taken by a thread of their own, which stops the server; the
  // workers inherit the mask and never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Must come before the server is made, as threads started earlier would not inherit the mask. A
  // signal that arrives before the stopper runs stays pending and is taken then.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  const SystemClock clock;
  const SteadyClock monotonic;
  ConsoleServer server(options, clock, monotonic, err);
  std::string error;
  if (!server.Bind(error)) {
    err << "ferrow-admin: serve: " << error << "\n";
    return 1;
  }
  const std::string scheme = server.Tls() ? "https" : "http";
  // An IPv6 host gets its brackets back for the URL: "::1" is shown as "[::1]".
  const bool v6 = options.host.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + options.host + "]" : options.host;
  out << "Serving the web console of " << options.data_dir.string() << " at " << scheme << "://"
      << host << ":" << server.Port() << "/\n";
  if (!IsLoopback(options.host)) {
    out << "Listening on " << host << ", not only on this machine: other computers of the "
        << "network can reach the console" << (server.Tls() ? "" : ", and without TLS") << ".\n";
  }
  try {
    if (Supervisors(options.data_dir).Names().empty()) {
      out << "No supervisor can sign in yet: ferrow-admin supervisor add NAME\n";
    }
  } catch (const AdminError& e) {
    // The server already listens by now; its destructor shuts it down on this return.
    err << "ferrow-admin: serve: " << e.what() << "\n";
    return 1;
  }
  out << "Ctrl-C stops it.\n" << std::flush;
  std::atomic<bool> running{true};
  std::thread stopper([&] {
    const timespec poll{0, std::chrono::nanoseconds(kSignalPoll).count()};
    while (running) {
      // A positive result is the signal taken. After a timeout or an interruption it is -1, and
      // the loop looks at `running` again.
      if (sigtimedwait(&stop_signals, nullptr, &poll) > 0) {
        server.Stop();
        return;
      }
    }
  });
  server.Run();
  running = false;
  // Joined before returning, because the thread uses this function's locals by reference.
  stopper.join();
  out << "Stopped.\n";
  return 0;
}

}  // namespace ferrow::admin::web
