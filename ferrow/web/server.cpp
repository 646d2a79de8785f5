#include "ferrow/web/server.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "ferrow/admin/admin_commands.h"
#include "ferrow/data/dates.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/web/assets.h"
#include "ferrow/web/console_data.h"
#include "ferrow/web/console_fixes.h"
#include "ferrow/web/pages.h"
#include "ferrow/web/supervisors.h"

namespace ferrow::admin::web {
namespace {

constexpr const char* kSessionCookie = "ferrow_session";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr int kWorkerThreads = 8;
constexpr int kMaxPort = 65535;
constexpr auto kSignalPoll = std::chrono::milliseconds(200);
constexpr int kMaxRangeDays = 366;  // a timesheet by full dates covers at most a year
constexpr double kHoursPerWeek = 168;

// Served with every answer: no script, style or frame from elsewhere, no sniffing, no caching
// of payroll data, no referrer leaving the console.
constexpr std::pair<const char*, const char*> kSecurityHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
     "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "same-origin"},
    {"Cache-Control", "no-store"},
};

// The value of one cookie in a Cookie header; empty when it is not there.
std::string CookieValue(const std::string& header, std::string_view name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
      return std::string(pair.substr(eq + 1));
    }
    at = end + 1;
  }
  return "";
}

std::string Today(const ClockReading& now) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d-%02d", now.month, now.day);
  return text;
}

std::string NowText(const ClockReading& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

// "404 Not Found", for the answers the library makes itself.
std::string StatusTitle(int status) {
  static constexpr std::pair<int, const char*> kTitles[] = {
      {400, "Bad Request"},          {403, "Forbidden"},         {404, "Not Found"},
      {405, "Method Not Allowed"},   {413, "Payload Too Large"}, {414, "URI Too Long"},
      {500, "Internal Server Error"}};
  for (const auto& [code, title] : kTitles) {
    if (code == status) return std::to_string(code) + " " + title;
  }
  return std::to_string(status);
}

void Redirect(httplib::Response& res, const std::string& to) {
  res.status = 303;
  res.set_header("Location", to);
}

// "1,3,5" from the checked zone boxes of a form.
std::string CheckedZones(const httplib::Request& req) {
  std::string zones;
  const std::size_t count = req.get_param_value_count("zone");
  for (std::size_t i = 0; i < count; ++i) {
    zones += (zones.empty() ? "" : ",") + req.get_param_value("zone", i);
  }
  return zones;
}

std::string Param(const httplib::Request& req, const char* name) {
  return req.get_param_value(name);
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
        clock_(clock),
        data_{options_.data_dir},
        supervisors_(options_.data_dir),
        sessions_(monotonic),
        limiter_(monotonic),
        fixes_(options_.data_dir, clock),
        clock_ins_(options_.data_dir),
        log_(log) {
    if (options_.tls_cert) {
      server_ = std::make_unique<httplib::SSLServer>(options_.tls_cert->c_str(),
                                                     options_.tls_key->c_str());
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    Configure();
    Routes();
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
  struct SignedIn {
    std::string token;
    Session session;
    Viewer AsViewer() const { return {session.supervisor, session.csrf}; }
  };

  void Configure() {
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server_->set_payload_max_length(kMaxBodyBytes);
    // Headers and body go out in separate writes; without this each answer waits for the
    // client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    server_->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
      for (const auto& [name, value] : kSecurityHeaders) res.set_header(name, value);
    });
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      res.set_content(MessagePage(std::nullopt, StatusTitle(res.status),
                                  "The console cannot answer this request."),
                      kHtml);
    });
    server_->set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, const std::exception_ptr& ep) {
          std::string what = "unknown error";
          try {
            std::rethrow_exception(ep);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          Log("error: " + what);
          res.status = 500;
          res.set_content(MessagePage(std::nullopt, "Something went wrong", what), kHtml);
        });
    // The path alone: a query string may hold what a supervisor typed.
    server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      Log(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
    });
  }

  void Log(const std::string& line) {
    const std::lock_guard lock(log_mutex_);
    log_ << line << "\n" << std::flush;
  }

  using PageHandler = void (Impl::*)(const httplib::Request&, httplib::Response&, const SignedIn&);

  void Routes() {
    server_->Get("/login", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(LoginPage("", ""), kHtml);
    });
    server_->Post("/login",
                  [this](const httplib::Request& req, httplib::Response& res) { Login(req, res); });
    server_->Get(R"(/static/([a-z.]+))", [](const httplib::Request& req, httplib::Response& res) {
      const auto asset = FindAsset(req.matches[1].str());
      if (!asset) {
        res.status = 404;
        return;
      }
      res.set_content(std::string(asset->body), std::string(asset->content_type).c_str());
    });
    server_->Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      if (!Current(req)) return Redirect(res, "/login");
      Redirect(res, "/now");
    });
    server_->Get("/now/rows", [this](const httplib::Request& req, httplib::Response& res) {
      if (!Current(req)) {
        res.status = 401;
        res.set_content("", "text/plain");
        return;
      }
      res.set_content(NowRows(ClockedIn(clock_.Now()), ReadZoneNames(data_)), kHtml);
    });
    Page("/now", &Impl::Now);
    Page("/timesheets", &Impl::Timesheets);
    Page("/timesheets.csv", &Impl::TimesheetCsv);
    Page("/employees", &Impl::Employees);
    Page("/employee", &Impl::Employee);
    Page("/check", &Impl::Check);
    Change("/logout", &Impl::Logout);
    Change("/employee/clock-out", &Impl::ClockOut);
    Change("/employee/clear", &Impl::Clear);
    Change("/employee/edit", &Impl::Edit);
    Change("/employee/remove", &Impl::Remove);
    Change("/employees/add", &Impl::Add);
    Change("/zones/rename", &Impl::RenameZone);
  }

  // A GET page: without a session it sends the browser to the login page.
  void Page(const char* path, PageHandler handler) {
    server_->Get(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
      const auto signed_in = Current(req);
      if (!signed_in) return Redirect(res, "/login");
      Guarded(res, signed_in->AsViewer(), [&] { (this->*handler)(req, res, *signed_in); });
    });
  }

  // A POST that changes something: it needs a session and that session's CSRF token, or it
  // changes nothing and answers 403.
  void Change(const char* path, PageHandler handler) {
    server_->Post(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
      const auto signed_in = Current(req);
      const bool token_ok = signed_in && SameSecret(Param(req, "csrf"), signed_in->session.csrf);
      if (!token_ok) {
        res.status = 403;
        res.set_content(MessagePage(std::nullopt, "403 Forbidden",
                                    "This form did not come from a page of your session, or the "
                                    "session has ended. Nothing was changed; sign in again."),
                        kHtml);
        return;
      }
      Guarded(res, signed_in->AsViewer(), [&] { (this->*handler)(req, res, *signed_in); });
    });
  }

  // A data file that cannot be read is shown on the page, not as a server fault.
  template <typename Body>
  void Guarded(httplib::Response& res, const Viewer& viewer, Body&& body) {
    try {
      body();
    } catch (const AdminError& e) {
      res.status = 500;
      res.set_content(MessagePage(viewer, "The data files cannot be read", e.what()), kHtml);
    }
  }

  // The session of the request's cookie, while its supervisor is still in the file.
  std::optional<SignedIn> Current(const httplib::Request& req) {
    const std::string token = CookieValue(req.get_header_value("Cookie"), kSessionCookie);
    auto session = sessions_.Use(token);
    if (!session) return std::nullopt;
    if (!supervisors_.Exists(session->supervisor)) {
      sessions_.EndAllOf(session->supervisor);
      return std::nullopt;
    }
    return SignedIn{token, *session};
  }

  std::string CookieAttributes() const {
    return std::string("; Path=/; HttpOnly; SameSite=Strict") + (Tls() ? "; Secure" : "");
  }

  // A sign-in form posted from another site is refused: the browser names its origin.
  bool FromOwnOrigin(const httplib::Request& req) const {
    if (!req.has_header("Origin")) return true;
    const std::string origin = req.get_header_value("Origin");
    return origin == (Tls() ? "https://" : "http://") + req.get_header_value("Host");
  }

  void Login(const httplib::Request& req, httplib::Response& res) {
    const std::string name = Param(req, "name");
    if (!FromOwnOrigin(req)) {
      res.status = 403;
      res.set_content(LoginPage("Sign in from this console's own page.", ""), kHtml);
      return;
    }
    if (!limiter_.Allowed(req.remote_addr)) {
      res.status = 429;
      res.set_header("Retry-After", "60");
      res.set_content(LoginPage("Too many failed sign-ins. Wait a minute and try again.", name),
                      kHtml);
      return;
    }
    if (!supervisors_.Verify(name, Param(req, "password"))) {
      limiter_.Failed(req.remote_addr);
      Log("failed sign-in from " + req.remote_addr);
      res.status = 401;
      res.set_content(LoginPage("The name or the password is wrong.", name), kHtml);
      return;
    }
    const std::string token = sessions_.Start(name);
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + token + CookieAttributes());
    Log(name + " signed in from " + req.remote_addr);
    Redirect(res, "/now");
  }

  void Logout(const httplib::Request&, httplib::Response& res, const SignedIn& who) {
    sessions_.End(who.token);
    res.set_header("Set-Cookie",
                   std::string(kSessionCookie) + "=" + CookieAttributes() + "; Max-Age=0");
    Redirect(res, "/login");
  }

  // Who is clocked in, a clock-in dated by the journal marked by its real age.
  std::vector<EmployeeRow> ClockedIn(const ClockReading& now) {
    std::vector<EmployeeRow> rows = ReadEmployees(data_, now, true);
    clock_ins_.Refresh();
    DateClockIns(rows, clock_ins_, now);
    return rows;
  }

  void Now(const httplib::Request&, httplib::Response& res, const SignedIn& who) {
    const ClockReading now = clock_.Now();
    res.set_content(NowPage(who.AsViewer(), ClockedIn(now), ReadZoneNames(data_), NowText(now)),
                    kHtml);
  }

  // The range of the form, this week when none is given.
  TimesheetChoice Choice(const httplib::Request& req) const {
    if (req.has_param("from") || req.has_param("to")) return {Param(req, "from"), Param(req, "to")};
    const DayRangeChoice week = WeekOf(clock_.Now());
    return {DayText(week.from), DayText(week.to)};
  }

  static std::optional<DayRangeChoice> ParseChoice(const TimesheetChoice& choice) {
    // The shared day 60 is shown as 02-29/03-01; either half names it.
    const auto day = [](const std::string& text) {
      return ParseMonthDay(text.substr(0, text.find('/')));
    };
    const auto from = day(choice.from);
    const auto to = day(choice.to);
    if (!from || !to) return std::nullopt;
    return DayRangeChoice{*from, *to};
  }

  struct JournalRange {
    DateRange dates;
    bool weeks = false;
    std::optional<double> overtime_hours;
  };

  JournalChoice JournalChoiceOf(const httplib::Request& req) const {
    JournalChoice choice{Param(req, "from"), Param(req, "to"), Param(req, "by") == "week",
                         Param(req, "overtime")};
    if (!req.has_param("from") && !req.has_param("to")) {
      const DateRange week = FullWeekOf(clock_.Now());
      choice.from = DateText(week.from);
      choice.to = DateText(week.to);
    }
    return choice;
  }

  // The form's range, or why it cannot be one.
  static std::variant<JournalRange, std::string> ParseJournalChoice(const JournalChoice& choice) {
    using std::chrono::sys_days;
    const auto from = ParseIsoDate(choice.from);
    const auto to = ParseIsoDate(choice.to);
    if (!from || !to) return std::string("Give both dates as YYYY-MM-DD.");
    if (sys_days{*from} > sys_days{*to}) return std::string("The first date comes after the last.");
    if (sys_days{*to} - sys_days{*from} >= std::chrono::days{kMaxRangeDays}) {
      return std::string("Choose at most a year.");
    }
    JournalRange range{{*from, *to}, choice.weeks, std::nullopt};
    if (!choice.overtime.empty()) {
      char* end = nullptr;
      const double hours = std::strtod(choice.overtime.c_str(), &end);
      if (end != choice.overtime.c_str() + choice.overtime.size() || !(hours >= 0) ||
          hours > kHoursPerWeek) {
        return std::string("Give the overtime limit as hours a week, 0 to 168.");
      }
      if (!choice.weeks) return std::string("Overtime counts by week: choose By ISO week.");
      range.overtime_hours = hours;
    }
    return range;
  }

  void JournalTimesheets(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    const JournalChoice choice = JournalChoiceOf(req);
    const auto parsed = ParseJournalChoice(choice);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
      res.status = 400;
      res.set_content(
          JournalTimesheetPage(who.AsViewer(), choice, std::nullopt, Notice{true, *problem}),
          kHtml);
      return;
    }
    const JournalRange& range = std::get<JournalRange>(parsed);
    std::optional<int> limit;
    if (range.overtime_hours) limit = static_cast<int>(std::lround(*range.overtime_hours * 100));
    res.set_content(JournalTimesheetPage(
                        who.AsViewer(), choice,
                        ReadJournalTimesheet(data_, range.dates,
                                             range.weeks ? ReportBy::kWeek : ReportBy::kDay, limit),
                        std::nullopt),
                    kHtml);
  }

  // The very output of `ferrow-admin report --from YYYY-MM-DD ... --csv`.
  void JournalTimesheetCsv(const httplib::Request& req, httplib::Response& res) {
    const JournalChoice choice = JournalChoiceOf(req);
    const auto parsed = ParseJournalChoice(choice);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
      res.status = 400;
      res.set_content(*problem + "\n", "text/plain; charset=utf-8");
      return;
    }
    const JournalRange& range = std::get<JournalRange>(parsed);
    ReportOptions options{DateText(range.dates.from),   DateText(range.dates.to), true,
                          range.weeks ? "week" : "day", range.overtime_hours,     std::nullopt};
    SendCsv(res, options);
  }

  void SendCsv(httplib::Response& res, const ReportOptions& options) {
    std::ostringstream out, err;
    Admin admin(options_.data_dir, clock_, out, err, kConsoleLockWait);
    if (admin.Report(options) != kExitOk) {
      res.status = 500;
      res.set_content(err.str(), "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Content-Disposition", "attachment; filename=\"timesheet-" + options.from +
                                              "-to-" + options.to + ".csv\"");
    res.set_content(out.str(), "text/csv; charset=utf-8");
  }

  void Timesheets(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    if (JournalIsOn(options_.data_dir)) return JournalTimesheets(req, res, who);
    const TimesheetChoice choice = Choice(req);
    const auto range = ParseChoice(choice);
    if (!range) {
      res.status = 400;
      res.set_content(TimesheetPage(who.AsViewer(), choice, std::nullopt, ReadZoneNames(data_),
                                    Notice{true, "Give both dates as MM-DD."}),
                      kHtml);
      return;
    }
    res.set_content(TimesheetPage(who.AsViewer(), choice, ReadTimesheets(data_, *range),
                                  ReadZoneNames(data_), std::nullopt),
                    kHtml);
  }

  // The very output of `ferrow-admin report --csv` for the range.
  void TimesheetCsv(const httplib::Request& req, httplib::Response& res, const SignedIn&) {
    if (JournalIsOn(options_.data_dir)) return JournalTimesheetCsv(req, res);
    const TimesheetChoice choice = Choice(req);
    const auto range = ParseChoice(choice);
    if (!range) {
      res.status = 400;
      res.set_content("Give both dates as MM-DD.\n", "text/plain; charset=utf-8");
      return;
    }
    ReportOptions options;
    options.from = DayText(range->from);
    options.to = DayText(range->to);
    options.csv = true;
    SendCsv(res, options);
  }

  void Employees(const httplib::Request&, httplib::Response& res, const SignedIn& who) {
    ShowEmployees(res, who, std::nullopt);
  }

  void ShowEmployees(httplib::Response& res, const SignedIn& who,
                     const std::optional<Notice>& notice) {
    res.set_content(EmployeesPage(who.AsViewer(), ReadEmployees(data_, clock_.Now(), false),
                                  ReadZoneNames(data_), notice),
                    kHtml);
  }

  void Employee(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    ShowEmployee(res, who, Param(req, "number"), std::nullopt);
  }

  // The employee's page, with the result of a fix when there was one; the list of employees
  // when the number no longer names one (removed, renumbered).
  void ShowEmployee(httplib::Response& res, const SignedIn& who, const std::string& number,
                    const std::optional<Notice>& notice) {
    const ClockReading now = clock_.Now();
    std::optional<EmployeeRow> employee;
    if (!number.empty()) employee = FindEmployee(data_, number, now);
    if (!employee) {
      if (!notice) res.status = 404;
      ShowEmployees(res, who,
                    notice ? notice : Notice{true, "No employee has the number " + number + "."});
      return;
    }
    EmployeeTexts texts;
    texts.show = CommandText([&](Admin& a) { return a.Show(number); }).text;
    if (JournalIsOn(options_.data_dir)) {
      texts.history = CommandText([&](Admin& a) {
                        return a.History({number, {}, {}, false});
                      }).text;
    }
    res.set_content(
        EmployeePage(who.AsViewer(), *employee, texts, ReadZoneNames(data_), Today(now), notice),
        kHtml);
  }

  static FixAuthor Author(const httplib::Request& req, const SignedIn& who) {
    return {who.session.supervisor, Param(req, "reason")};
  }

  static Notice NoticeOf(const FixResult& result) { return {!result.done, result.message}; }

  // A refused fix answers 422 with the page and the reason.
  void AfterFix(httplib::Response& res, const SignedIn& who, const std::string& number,
                const FixResult& result) {
    ShowEmployee(res, who, number, NoticeOf(result));
    if (!result.done) res.status = 422;
  }

  void ClockOut(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    ClockOutOptions options{Param(req, "number"), Param(req, "at"), Param(req, "date"),
                            std::nullopt};
    if (req.has_param("zone")) options.zone = Param(req, "zone");
    AfterFix(res, who, options.number, fixes_.ClockOut(Author(req, who), options));
  }

  void Clear(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    const std::string number = Param(req, "number");
    AfterFix(res, who, number, fixes_.Clear(Author(req, who), number));
  }

  void Edit(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    const std::string number = Param(req, "number");
    const auto current = FindEmployee(data_, number, clock_.Now());
    EditOptions options;
    options.number = number;
    // Only what the form changes is handed on, so that an edit names the fields it changes.
    const auto changed = [&](const char* name, const std::string& was) {
      std::optional<std::string> value;
      if (req.has_param(name) && (!current || Param(req, name) != was)) value = Param(req, name);
      return value;
    };
    std::string zones_was;
    if (current) {
      for (int z = 1; z <= kZoneCount; ++z) {
        if (current->zones[z - 1]) zones_was += (zones_was.empty() ? "" : ",") + std::to_string(z);
      }
    }
    options.first = changed("first", current ? current->first : "");
    options.last = changed("last", current ? current->last : "");
    options.new_number = changed("new_number", number);
    const std::string zones = CheckedZones(req);
    if (!current || zones != zones_was) options.zones = zones;
    if (!options.first && !options.last && !options.new_number && !options.zones) {
      return AfterFix(res, who, number, {false, "Nothing to change: the form is as the record."});
    }
    const FixResult result = fixes_.Edit(Author(req, who), options);
    AfterFix(res, who, result.done && options.new_number ? *options.new_number : number, result);
  }

  void Remove(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    const std::string number = Param(req, "number");
    const FixResult result = fixes_.Remove(Author(req, who), number, Param(req, "force") == "1");
    if (!result.done) return AfterFix(res, who, number, result);
    ShowEmployees(res, who, NoticeOf(result));
  }

  void Add(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    const AddOptions options{Param(req, "number"), Param(req, "first"), Param(req, "last"),
                             CheckedZones(req)};
    const FixResult result = fixes_.Add(Author(req, who), options);
    if (result.done) return ShowEmployee(res, who, options.number, NoticeOf(result));
    ShowEmployees(res, who, NoticeOf(result));
    res.status = 422;
  }

  void RenameZone(const httplib::Request& req, httplib::Response& res, const SignedIn& who) {
    const FixResult result =
        fixes_.RenameZone(Author(req, who), Param(req, "zone"), Param(req, "name"));
    ShowEmployees(res, who, NoticeOf(result));
    if (!result.done) res.status = 422;
  }

  void Check(const httplib::Request&, httplib::Response& res, const SignedIn& who) {
    std::vector<CheckSection> sections;
    const CommandOutput check = CommandText([](Admin& a) { return a.Check(); });
    sections.push_back({"The data files (check)", check.text, check.clean});
    if (JournalIsOn(options_.data_dir)) {
      const CommandOutput verify = CommandText([](Admin& a) { return a.Verify(); });
      sections.push_back(
          {"The journal against the data files (verify)", verify.text, verify.clean});
    }
    res.set_content(CheckPage(who.AsViewer(), sections), kHtml);
  }

  struct CommandOutput {
    std::string text;  // what it printed, its errors after
    bool clean = false;
  };

  // Runs a ferrow-admin command that only reads, for its output.
  template <typename Command>
  CommandOutput CommandText(Command&& command) {
    std::ostringstream out, err;
    Admin admin(options_.data_dir, clock_, out, err, kConsoleLockWait);
    const bool clean = command(admin) == kExitOk;
    return {out.str() + err.str(), clean};
  }

  ServeOptions options_;
  const Clock& clock_;
  DataDir data_;
  Supervisors supervisors_;
  SessionStore sessions_;
  LoginLimiter limiter_;
  ConsoleFixes fixes_;
  ClockInDates clock_ins_;
  std::ostream& log_;
  std::mutex log_mutex_;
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
