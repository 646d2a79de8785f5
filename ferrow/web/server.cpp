#include "ferrow/web/server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <thread>

#include "ferrow/admin/admin_commands.h"
#include "ferrow/web/console_routes.h"
#include "ferrow/web/supervisors.h"

namespace ferrow::admin::web {
namespace {

constexpr int kWorkerThreads = 8;
constexpr int kMaxPort = 65535;
constexpr auto kSignalPoll = std::chrono::milliseconds(200);

// What the routes see of a request the library has read.
HttpRequest ExchangeOf(const httplib::Request& req) {
  HttpRequest request;
  request.method = req.method;
  request.path = req.path;
  const auto mark = req.target.find('?');
  httplib::Params params;
  if (mark != std::string::npos)
    httplib::detail::parse_query_text(req.target.substr(mark + 1), params);
  request.query.insert(params.begin(), params.end());
  params.clear();
  if (req.method == "POST" &&
      req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    httplib::detail::parse_query_text(req.body, params);
  }
  request.form.insert(params.begin(), params.end());
  for (const auto& [name, value] : req.headers) request.headers.emplace(name, value);
  request.cookies = ParseCookies(req.get_header_value("Cookie"));
  request.peer_address = req.remote_addr;
  return request;
}

void Send(const HttpResponse& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (!answer.content_type.empty() || !answer.body.empty()) {
    res.set_content(answer.body, answer.content_type.c_str());
  }
}

}  // namespace

bool ParseListen(const std::string& text, ServeOptions& options) {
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
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 ||
      port > kMaxPort) {
    return false;
  }
  options.host = host;
  options.port = port;
  return true;
}

class ConsoleServer::Impl {
 public:
  Impl(ServeOptions options, const Clock& clock, const MonotonicClock& monotonic, std::ostream& log)
      : options_(std::move(options)),
        log_(log),
        routes_({options_.data_dir, options_.tls_cert.has_value()}, clock, monotonic, log_) {
    if (options_.tls_cert) {
      server_ = std::make_unique<httplib::SSLServer>(options_.tls_cert->c_str(),
                                                     options_.tls_key->c_str());
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    Configure();
  }

  bool Tls() const { return options_.tls_cert.has_value(); }

  bool Bind(std::string& error, int& port) {
    if (!server_->is_valid()) {
      error = "the TLS certificate or key cannot be read";
      return false;
    }
    if (options_.port == 0) {
      port = server_->bind_to_any_port(options_.host);
    } else {
      port = server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    }
    if (port < 0) {
      error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port);
      return false;
    }
    return true;
  }

  void Run() { server_->listen_after_bind(); }
  void Stop() { server_->stop(); }

 private:
  void Configure() {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server_->set_payload_max_length(kMaxBodyBytes);
    // Headers and body go out in separate writes; without this each answer waits for the
    // client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) {
      Send(routes_.Answer(ExchangeOf(req)), res);
    };
    // Every path and method goes to the routes, which answer 404 for what they do not know.
    server_->Get(".*", answer);
    server_->Post(".*", answer);
    server_->Put(".*", answer);
    server_->Delete(".*", answer);
    server_->Options(".*", answer);
    server_->Patch(".*", answer);
    server_->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
      for (const auto& [name, value] : SecurityHeaders()) res.set_header(name, value);
    });
    server_->set_error_handler([this](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      const HttpResponse refusal = routes_.Refusal(res.status);
      res.set_content(refusal.body, refusal.content_type.c_str());
    });
    // The path alone: a query string may hold what a supervisor typed.
    server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      log_.Line(req.remote_addr + " " + req.method + " " + req.path + " " +
                std::to_string(res.status));
    });
  }

  ServeOptions options_;
  ConsoleLog log_;
  ConsoleRoutes routes_;
  std::unique_ptr<httplib::Server> server_;
};

ConsoleServer::ConsoleServer(ServeOptions options, const Clock& clock,
                             const MonotonicClock& monotonic, std::ostream& log)
    : impl_(std::make_unique<Impl>(std::move(options), clock, monotonic, log)) {}

ConsoleServer::~ConsoleServer() = default;

bool ConsoleServer::Bind(std::string& error) { return impl_->Bind(error, port_); }
bool ConsoleServer::Tls() const { return impl_->Tls(); }
void ConsoleServer::Run() { impl_->Run(); }
void ConsoleServer::Stop() { impl_->Stop(); }

namespace {

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace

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
    err << "ferrow-admin: serve: " << e.what() << "\n";
    return 1;
  }
  out << "Ctrl-C stops it.\n" << std::flush;
  std::atomic<bool> running{true};
  std::thread stopper([&] {
    const timespec poll{0, std::chrono::nanoseconds(kSignalPoll).count()};
    while (running) {
      if (sigtimedwait(&stop_signals, nullptr, &poll) > 0) {
        server.Stop();
        return;
      }
    }
  });
  server.Run();
  running = false;
  stopper.join();
  out << "Stopped.\n";
  return 0;
}

}  // namespace ferrow::admin::web
