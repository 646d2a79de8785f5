/*
 * Answers the HTTP requests of the supervisors' console. A request enters at Answer, and Route
 * sends it to the login, a static asset, the bare rows of the clocked-in list or a handler from
 * the Routes table. Page and Change check the session before a handler runs, and Change checks the
 * form's token as well. Handlers read through ops calls made with the Ops context and change data
 * through fixes_, whose result goes onto a freshly read page as a notice. Sessions, the login
 * limiter, the clock-in dates and the check lock live in one Impl shared by the requests.
 */
#include "ferrow/web/console_routes.h"

#include <malloc.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <span>
#include <variant>

#include "ferrow/data/dates.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/ops/check.h"
#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/history.h"
#include "ferrow/ops/list.h"
#include "ferrow/ops/report.h"
#include "ferrow/ops/show.h"
#include "ferrow/ops/verify.h"
#include "ferrow/ops/zone_names.h"
#include "ferrow/texts/check_texts.h"
#include "ferrow/texts/employee_texts.h"
#include "ferrow/texts/history_text.h"
#include "ferrow/texts/printed.h"
#include "ferrow/texts/report_text.h"
#include "ferrow/texts/timesheet_text.h"
#include "ferrow/web/assets.h"
#include "ferrow/web/console_data.h"
#include "ferrow/web/console_fixes.h"
#include "ferrow/web/employee_page.h"
#include "ferrow/web/exceptions_page.h"
#include "ferrow/web/pages.h"
#include "ferrow/web/periods_page.h"
#include "ferrow/web/supervisors.h"
#include "ferrow/web/timesheet_page.h"

namespace ferrow::admin::web {
namespace {

// Login sets the cookie, Logout clears it and Current reads it, so the three must agree on this
// name.
constexpr const char* kSessionCookie = "ferrow_session";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr int kMaxRangeDays = 366;  // a timesheet by full dates covers at most a year
constexpr double kHoursPerWeek = 168;
constexpr std::string_view kStaticPrefix = "/static/";
constexpr const char* kCheckRetrySeconds = "5";  // a check of a large file takes seconds

// MM-DD with leading zeros: 5 March gives 03-05, five characters and the closing null.
std::string Today(const ClockReading& now) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d-%02d", now.month, now.day);
  return text;
}

// Gives text such as 2024-03-05 17:04:09. ShowExceptions takes the first ten characters as the
// date, so the date must stay in front and at that width.
std::string NowText(const ClockReading& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

// "404 Not Found", for the refusals of the transport and of the routes.
std::string StatusTitle(int status) {
  static constexpr std::pair<int, const char*> kTitles[] = {
      {400, "Bad Request"},          {403, "Forbidden"},         {404, "Not Found"},
      {405, "Method Not Allowed"},   {413, "Payload Too Large"}, {414, "URI Too Long"},
      {500, "Internal Server Error"}};
  for (const auto& [code, title] : kTitles) {
    if (code == status) return std::to_string(code) + " " + title;
  }
  // A status without a title is shown as its bare number: 404 gives 404 Not Found, while 422 gives
  // just 422.
  return std::to_string(status);
}

// A 303 makes the browser fetch the target with GET even after a POST, so reloading the page after
// a sign-in does not post the form again.
void Redirect(HttpResponse& res, const std::string& to) {
  res.status = 303;
  res.SetHeader("Location", to);
}

// "1,3,5" from the checked zone boxes of a form.
std::string CheckedZones(const HttpRequest& req) {
  std::string zones;
  // The zones keep the order in which the form sent them, and a form with no box ticked gives an
  // empty text.
  for (const std::string& zone : req.Params("zone")) zones += (zones.empty() ? "" : ",") + zone;
  return zones;
}

// A static file's name: lower-case letters and dots only, so that no path leaves the assets.
bool IsAssetName(std::string_view name) {
  // The empty name needs its own test, as all_of holds for an empty range. With these letters
  // app.js passes, while a slash, a digit, a capital or a hyphen is refused, so an asset must be
  // named to fit.
  return !name.empty() &&
         std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '.'; });
}

}  // namespace

// The lock keeps the lines of requests served at the same time from mixing, and the flush sends
// each one out before the next is written.
void ConsoleLog::Line(const std::string& line) {
  const std::lock_guard lock(mutex_);
  out_ << line << "\n" << std::flush;
}

// The list is built at the first call and lives as long as the program, so a caller may keep the
// reference.
const std::vector<std::pair<std::string, std::string>>& SecurityHeaders() {
  // No script, style or frame from elsewhere, no sniffing, no caching of payroll data, no
  // referrer leaving the console.
  static const std::vector<std::pair<std::string, std::string>> kHeaders = {
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
       "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "same-origin"},
      {"Cache-Control", "no-store"},
  };
  return kHeaders;
}

class ConsoleRoutes::Impl {
 public:
  // The parameter is moved into settings_ first, and the later members read settings_.data_dir
  // instead of the emptied parameter. This depends on settings_ being declared ahead of them,
  // since members are initialised in the order of declaration. The clock and the log are held by
  // reference and must outlive this object.
  Impl(RouteSettings settings, const Clock& clock, const MonotonicClock& monotonic, ConsoleLog& log)
      : settings_(std::move(settings)),
        clock_(clock),
        data_{settings_.data_dir},
        supervisors_(settings_.data_dir),
        sessions_(monotonic),
        limiter_(monotonic),
        fixes_(settings_.data_dir, clock),
        clock_ins_(settings_.data_dir),
        log_(log) {}

  // The last stop for exceptions: a std::exception that leaves a route is logged and becomes a 500
  // page, so it does not reach the caller.
  HttpResponse Answer(const HttpRequest& req) {
    HttpResponse res;
    try {
      Route(req, res);
    } catch (const std::exception& e) {
      Log(std::string("error: ") + e.what());
      // Starting afresh drops the headers and content that the route had set before it threw.
      res = HttpResponse{};
      res.status = 500;
      res.SetContent(MessagePage(std::nullopt, "Something went wrong", e.what()), kHtml);
    }
    // A route may set just an error status, as Route does for an unknown path, and gets its page
    // here. The whole response is replaced, so headers set beside an empty error body are lost.
    if (res.status >= 400 && res.body.empty()) res = Refusal(res.status);
    return res;
  }

  // Static and drawn without a viewer, so it needs neither a session nor a data file and can
  // answer a request that never reached a route.
  static HttpResponse Refusal(int status) {
    HttpResponse res;
    res.status = status;
    res.SetContent(
        MessagePage(std::nullopt, StatusTitle(status), "The console cannot answer this request."),
        kHtml);
    return res;
  }

 private:
  // The session is a copy held for this one request. The token is kept beside it because Logout
  // ends the session by its token.
  struct SignedIn {
    std::string token;
    Session session;
    Viewer AsViewer() const { return {session.supervisor, session.csrf}; }
  };

  using PageHandler = void (Impl::*)(const HttpRequest&, HttpResponse&, const SignedIn&);

  // The kind settles two things: the method that reaches the handler, GET or HEAD against POST,
  // and the checks made before it runs.
  enum class Kind { kPage, kChange };
  struct RouteEntry {
    std::string_view path;
    Kind kind;
    PageHandler handler;
  };
  // A function, not a member table: the handlers are declared further down.
  static std::span<const RouteEntry> Routes() {
    // A new page or form needs a row here, and its kind matters: a handler that changes data but
    // is listed as kPage would run on a GET without the token check. Paths are compared whole, so
    // /employee does not catch /employee/edit.
    static constexpr RouteEntry kRoutes[] = {
        {"/now", Kind::kPage, &Impl::Now},
        {"/timesheets", Kind::kPage, &Impl::Timesheets},
        {"/timesheets.csv", Kind::kPage, &Impl::TimesheetCsv},
        {"/employees", Kind::kPage, &Impl::Employees},
        {"/employee", Kind::kPage, &Impl::Employee},
        {"/check", Kind::kPage, &Impl::Check},
        {"/periods", Kind::kPage, &Impl::Periods},
        {"/periods/approve", Kind::kChange, &Impl::ApprovePeriod},
        {"/periods/reopen", Kind::kChange, &Impl::ReopenPeriod},
        {"/logout", Kind::kChange, &Impl::Logout},
        {"/employee/clock-out", Kind::kChange, &Impl::ClockOut},
        {"/employee/clear", Kind::kChange, &Impl::Clear},
        {"/employee/edit", Kind::kChange, &Impl::Edit},
        {"/employee/remove", Kind::kChange, &Impl::Remove},
        {"/employees/add", Kind::kChange, &Impl::Add},
        {"/zones/rename", Kind::kChange, &Impl::RenameZone},
        {"/employee/shift/add", Kind::kChange, &Impl::ShiftAdd},
        {"/employee/shift/change", Kind::kChange, &Impl::ShiftChange},
        {"/employee/shift/delete", Kind::kChange, &Impl::ShiftDelete},
        {"/exceptions", Kind::kPage, &Impl::Exceptions},
        {"/exceptions/file", Kind::kChange, &Impl::FileException},
        {"/exceptions/dismiss", Kind::kChange, &Impl::DismissException},
    };
    return kRoutes;
  }

  void Log(const std::string& line) { log_.Line(line); }
  bool Tls() const { return settings_.tls; }

  // The paths matched before the table either work without a session or deal with a missing one in
  // their own way. What is left goes to the table, where Page or Change does that check.
  void Route(const HttpRequest& req, HttpResponse& res) {
    const bool get = req.method == "GET" || req.method == "HEAD";
    const bool post = req.method == "POST";
    if (get && req.path == "/login") return res.SetContent(LoginPage("", ""), kHtml);
    if (post && req.path == "/login") return Login(req, res);
    if (get && req.path.starts_with(kStaticPrefix))
      return Static(req.path.substr(kStaticPrefix.size()), res);
    if (get && req.path == "/") {
      if (!Current(req)) return Redirect(res, "/login");
      return Redirect(res, "/now");
    }
    // Kept out of the table because Page would answer a missing session with a redirect to the
    // login page, where this request gets a 401.
    if (get && req.path == "/now/rows") return NowRowsOnly(req, res);
    for (const RouteEntry& route : Routes()) {
      // A known path asked with the wrong method fits neither test below, leaves the loop and ends
      // as a 404; GET /logout is one such case.
      if (route.path != req.path) continue;
      if (route.kind == Kind::kPage && get) return Page(req, res, route.handler);
      if (route.kind == Kind::kChange && post) return Change(req, res, route.handler);
    }
    res.status = 404;
  }

  static void Static(std::string_view name, HttpResponse& res) {
    // The name is tested before it is looked up: /static/app.css leaves app.css, which is, while
    // a/b.css is not because of its slash. A refused name and an unknown one both give 404.
    const auto asset = IsAssetName(name) ? FindAsset(std::string(name)) : std::nullopt;
    if (!asset) {
      res.status = 404;
      return;
    }
    res.SetContent(std::string(asset->body), std::string(asset->content_type));
  }

  // Answers the rows without the page around them, from the same ClockedIn list that the Now page
  // shows. It runs outside Page, so it checks the session and reports unreadable files itself.
  void NowRowsOnly(const HttpRequest& req, HttpResponse& res) {
    if (!Current(req)) {
      res.status = 401;
      res.SetContent("", "text/plain");
      return;
    }
    const auto in = ClockedIn(clock_.Now());
    if (!in) {
      res.status = 500;
      res.SetContent(MessagePage(std::nullopt, "The data files cannot be read", in.error().message),
                     kHtml);
      return;
    }
    res.SetContent(NowRows(*in, ops::ReadZoneNames(data_, nullptr)), kHtml);
  }

  // A GET page: without a session it sends the browser to the login page.
  void Page(const HttpRequest& req, HttpResponse& res, PageHandler handler) {
    const auto signed_in = Current(req);
    if (!signed_in) return Redirect(res, "/login");
    // The lambda runs before Guarded returns, so signed_in is still there when the handler uses it
    // by reference.
    Guarded(res, signed_in->AsViewer(), [&] { (this->*handler)(req, res, *signed_in); });
  }

  // A POST that changes something: it needs a session and that session's CSRF token, or it
  // changes nothing and answers 403.
  void Change(const HttpRequest& req, HttpResponse& res, PageHandler handler) {
    const auto signed_in = Current(req);
    // The session is tested first because signed_in must not be read when it is empty. A missing
    // session and a wrong token then share one answer.
    const bool token_ok = signed_in && SameSecret(req.Param("csrf"), signed_in->session.csrf);
    if (!token_ok) {
      res.status = 403;
      res.SetContent(MessagePage(std::nullopt, "403 Forbidden",
                                 "This form did not come from a page of your session, or the "
                                 "session has ended. Nothing was changed; sign in again."),
                     kHtml);
      return;
    }
    Guarded(res, signed_in->AsViewer(), [&] { (this->*handler)(req, res, *signed_in); });
  }

  // A data file that cannot be read is shown on the page, not as a server fault.
  template <typename Body>
  void Guarded(HttpResponse& res, const Viewer& viewer, Body&& body) {
    // Only AdminError is turned into a page here, with the viewer still shown as signed in and
    // nothing logged. Other exceptions pass on to Answer, which logs them and draws its page
    // without a viewer.
    try {
      body();
    } catch (const AdminError& e) {
      res.status = 500;
      res.SetContent(MessagePage(viewer, "The data files cannot be read", e.what()), kHtml);
    }
  }

  // The session of the request's cookie, while the supervisor's entry is the one it began
  // with: a supervisor removed, added anew or given a new password signs in again.
  std::optional<SignedIn> Current(const HttpRequest& req) {
    const std::string token = req.Cookie(kSessionCookie);
    auto session = sessions_.Use(token);
    if (!session) return std::nullopt;
    // The comparison is made on each request, so a changed entry counts from the supervisor's next
    // click and not from the next sign-in.
    if (supervisors_.EntryOf(session->supervisor) != session->entry) {
      // Ending the session, and not merely refusing the request, keeps the cookie useless even if
      // the old entry were put back.
      sessions_.End(token);
      return std::nullopt;
    }
    return SignedIn{token, *session};
  }

  std::string CookieAttributes() const {
    // HttpOnly hides the token from scripts, and Strict keeps the cookie off requests that start
    // at another site. Secure is added under TLS alone, since a browser does not send such a
    // cookie back over plain http.
    return std::string("; Path=/; HttpOnly; SameSite=Strict") + (Tls() ? "; Secure" : "");
  }

  // A sign-in form posted from another site is refused: the browser names its origin.
  bool FromOwnOrigin(const HttpRequest& req) const {
    // A request without the header is let through; the check bites only when the browser names an
    // origin.
    if (!req.HasHeader("Origin")) return true;
    const std::string origin = req.Header("Origin");
    return origin == (Tls() ? "https://" : "http://") + req.Header("Host");
  }

  // There is no session yet and so no CSRF token to compare, which is why this form is checked by
  // its origin. The order of the steps matters: origin, limiter, password, and a session only
  // after all three.
  void Login(const HttpRequest& req, HttpResponse& res) {
    const std::string name = req.Param("name");
    if (!FromOwnOrigin(req)) {
      res.status = 403;
      res.SetContent(LoginPage("Sign in from this console's own page.", ""), kHtml);
      return;
    }
    // Asked after the origin test, so posts from other sites do not use up the attempts for a
    // name, and before the password is tried, so a blocked client learns nothing about it.
    const auto attempt = limiter_.Admit(name, req.peer_address);
    if (!attempt) {
      res.status = 429;
      res.SetHeader("Retry-After", "60");
      res.SetContent(LoginPage("Too many failed sign-ins. Wait a minute and try again.", name),
                     kHtml);
      return;
    }
    // An unknown name and a wrong password get the same answer, which therefore does not tell
    // which names exist.
    const auto entry = supervisors_.VerifiedEntry(name, req.Param("password"));
    if (!entry) {
      Log("failed sign-in from " + req.peer_address);
      res.status = 401;
      res.SetContent(LoginPage("The name or the password is wrong.", name), kHtml);
      return;
    }
    // A sign-in that worked is reported back to the limiter with the attempt it admitted; a failed
    // one returns above without this call.
    limiter_.Succeeded(*attempt);
    // The verified entry is stored with the session, and Current compares it with the supervisor's
    // entry on later requests.
    const std::string token = sessions_.Start(name, *entry);
    res.SetHeader("Set-Cookie", std::string(kSessionCookie) + "=" + token + CookieAttributes());
    Log(name + " signed in from " + req.peer_address);
    Redirect(res, "/now");
  }

  void Logout(const HttpRequest&, HttpResponse& res, const SignedIn& who) {
    // The session is ended on the server first, so the token stops working even if a browser keeps
    // the cookie.
    sessions_.End(who.token);
    // The name and path must match those of the sign-in, or the browser would take this for a
    // different cookie and keep the old one. Max-Age=0 makes it drop the cookie.
    res.SetHeader("Set-Cookie",
                  std::string(kSessionCookie) + "=" + CookieAttributes() + "; Max-Age=0");
    Redirect(res, "/login");
  }

  // The operations on the data directory, for a request: they wait for a lock held by a
  // stopped program only so long.
  ops::Context Ops() const {
    // The reason and the writer are left empty, so this context is for the operations that read.
    // Changes go through fixes_, which fills in both.
    return {settings_.data_dir, clock_, kConsoleLockWait, nullptr, std::nullopt, std::nullopt};
  }

  // An operation that only reads and was refused: the data files cannot be read.
  static void CannotRead(HttpResponse& res, const SignedIn& who, const ops::Refusal& refusal) {
    // This writes the whole answer, so a handler returns right after calling it.
    res.status = 500;
    res.SetContent(MessagePage(who.AsViewer(), "The data files cannot be read", refusal.message),
                   kHtml);
  }

  // Who is clocked in, a clock-in dated by the journal marked by its real age.
  ops::Expected<std::vector<EmployeeRow>, ops::Refusal> ClockedIn(const ClockReading& now) {
    const auto listed = ops::List(Ops());
    if (!listed) return ops::Unexpected<ops::Refusal>(listed.error());
    std::vector<EmployeeRow> rows = RowsOf(listed->employees, now, true);
    // The clock-in dates are shared between requests and are refreshed before the rows are dated
    // from them.
    clock_ins_.Refresh();
    DateClockIns(rows, clock_ins_, now);
    return rows;
  }

  void Now(const HttpRequest&, HttpResponse& res, const SignedIn& who) {
    // One reading of the clock serves both the rows and the time printed on the page, so the two
    // agree.
    const ClockReading now = clock_.Now();
    const auto in = ClockedIn(now);
    if (!in) return CannotRead(res, who, in.error());
    // Stays empty while the journal is off, which lets the page tell that case from zero open
    // exceptions.
    std::optional<std::size_t> open;
    if (JournalIsOn(settings_.data_dir)) {
      const auto exceptions = ops::ListExceptions(Ops(), ops::kDefaultMaxShiftHours);
      if (!exceptions) return CannotRead(res, who, exceptions.error());
      open = exceptions->rows.size();
    }
    res.SetContent(
        NowPage(who.AsViewer(), *in, ops::ReadZoneNames(data_, nullptr), NowText(now), open),
        kHtml);
  }

  // The range of the form, this week when none is given.
  TimesheetChoice Choice(const HttpRequest& req) const {
    // One date is enough for both to be taken from the form, so a half-filled form is judged as it
    // was sent and not replaced by this week.
    if (req.HasParam("from") || req.HasParam("to")) {
      return {req.Param("from"), req.Param("to"), FilterChoiceOf(req)};
    }
    const DayRangeChoice week = WeekOf(clock_.Now());
    return {DayText(week.from), DayText(week.to), FilterChoiceOf(req)};
  }

  static SheetFilterChoice FilterChoiceOf(const HttpRequest& req) {
    return {req.Param("q"), req.Param("zone")};
  }

  // The employees and the zone the form keeps, or why it cannot.
  static std::variant<ops::ReportFilter, std::string> FilterOf(const SheetFilterChoice& choice) {
    ops::ReportFilter filter;
    if (!choice.zone.empty()) {
      const char* end = choice.zone.data() + choice.zone.size();
      // An empty zone skips this and leaves the filter's own default. from_chars skips no blanks
      // and stops at the first character that is no digit, so 3x is read as 3 but refused because
      // the text is not used up. The range test then refuses 0 and numbers above kZoneCount.
      const auto read = std::from_chars(choice.zone.data(), end, filter.zone);
      if (read.ec != std::errc() || read.ptr != end || filter.zone < 1 ||
          filter.zone > kZoneCount) {
        return std::string("Choose a zone from the list.");
      }
    }
    // A search made of blanks sets no employee test at all, so it keeps everyone as an empty
    // search does.
    if (choice.search.find_first_not_of(" \t") != std::string::npos) {
      // The lambda takes its own copy of the search text, because the filter outlives the choice:
      // FormArgs passes a temporary. A reference would point at a text that is gone.
      filter.employees = [search = choice.search](const std::string& number,
                                                  const std::string& name) {
        return MatchesSearch(number, name, search);
      };
    }
    return filter;
  }

  // The report's dates as the day form gives them, or nullopt when they are no MM-DD.
  static std::optional<ops::ReportArgs> ParseChoice(const TimesheetChoice& choice) {
    // The shared day 60 is shown as 02-29/03-01; either half names it.
    const auto day = [](const std::string& text) { return text.substr(0, text.find('/')); };
    // A text without a slash comes through whole, as find then gives npos; 02-29/03-01 becomes
    // 02-29.
    ops::ReportArgs args{day(choice.from), day(choice.to), "day", std::nullopt};
    if (!ParseMonthDay(args.from) || !ParseMonthDay(args.to)) return std::nullopt;
    return args;
  }

  JournalChoice JournalChoiceOf(const HttpRequest& req) const {
    // Whatever is sent as by, only week asks for weeks; other values and none at all ask for days.
    // The overtime text is kept as typed and is read in ParseJournalChoice, so a refused form can
    // show it again.
    JournalChoice choice{req.Param("from"), req.Param("to"), req.Param("by") == "week",
                         req.Param("overtime"), FilterChoiceOf(req)};
    // The week is filled in when neither date was sent. A date sent empty counts as sent and is
    // left for ParseJournalChoice to judge.
    if (!req.HasParam("from") && !req.HasParam("to")) {
      const DateRange week = FullWeekOf(clock_.Now());
      choice.from = DateText(week.from);
      choice.to = DateText(week.to);
    }
    return choice;
  }

  // The report's full dates and options as the form gives them, or why it cannot be one.
  static std::variant<ops::ReportArgs, std::string> ParseJournalChoice(
      const JournalChoice& choice) {
    using std::chrono::sys_days;
    // Checks run from the dates to their order to their span, and the first problem is the one
    // reported. The comparisons below need both dates parsed.
    const auto from = ParseIsoDate(choice.from);
    const auto to = ParseIsoDate(choice.to);
    if (!from || !to) return std::string("Give both dates as YYYY-MM-DD.");
    if (sys_days{*from} > sys_days{*to}) return std::string("The first date comes after the last.");
    // Both ends belong to the range, so a difference of 365 means 366 days. From 2023-01-01 to
    // 2024-01-01 the difference is 365 and passes; one day more gives 366 and is refused.
    if (sys_days{*to} - sys_days{*from} >= std::chrono::days{kMaxRangeDays}) {
      return std::string("Choose at most a year.");
    }
    ops::ReportArgs args{DateText(*from), DateText(*to), choice.weeks ? "week" : "day",
                         std::nullopt};
    if (!choice.overtime.empty()) {
      char* end = nullptr;
      const double hours = std::strtod(choice.overtime.c_str(), &end);
      // strtod must use up the whole text, so 40h is refused, and so is a text of blanks, where it
      // reads nothing. Writing the test as not hours >= 0 catches nan as well as negatives, and
      // inf fails the upper limit. Both 0 and 168 pass.
      if (end != choice.overtime.c_str() + choice.overtime.size() || !(hours >= 0) ||
          hours > kHoursPerWeek) {
        return std::string("Give the overtime limit as hours a week, 0 to 168.");
      }
      // Reached only with a readable limit, so a bad number is reported before the missing choice
      // of weeks. Without an overtime limit days are accepted.
      if (!choice.weeks) return std::string("Overtime counts by week: choose By ISO week.");
      args.overtime_after = hours;
    }
    return args;
  }

  // What the form asks the report for: its arguments and whose hours.
  struct FormReport {
    ops::ReportArgs args;
    ops::ReportFilter filter;
  };

  // The page asks for full dates when the report is best asked so (the journal is on), for
  // MM-DD otherwise: the report the form asks for, or why the form gives none.
  std::variant<FormReport, std::string> FormArgs(const HttpRequest& req, bool full_dates) const {
    // The zone and the search are checked first, so a wrong zone is reported ahead of a wrong
    // date.
    auto filter = FilterOf(FilterChoiceOf(req));
    if (const auto* problem = std::get_if<std::string>(&filter)) return *problem;
    // Every report of the site applies the site's pay rules.
    const auto rules = ops::SiteRulesFile(settings_.data_dir);
    if (full_dates) {
      auto args = ParseJournalChoice(JournalChoiceOf(req));
      if (const auto* problem = std::get_if<std::string>(&args)) return *problem;
      auto& report_args = std::get<ops::ReportArgs>(args);
      // Set in both branches, here and for MM-DD below, since the parsers leave the rules file
      // out.
      report_args.rules_file = rules;
      return FormReport{report_args, std::get<ops::ReportFilter>(filter)};
    }
    auto args = ParseChoice(Choice(req));
    if (!args) return std::string("Give both dates as MM-DD.");
    args->rules_file = rules;
    return FormReport{*args, std::get<ops::ReportFilter>(filter)};
  }

  bool AsksFullDates() const { return ops::BestReportForm(Ops()) == ops::ReportForm::kFullDates; }

  void Timesheets(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    // Asked once and kept, so the form that is parsed and the form drawn again after a problem are
    // of the same kind.
    const bool full_dates = AsksFullDates();
    const auto args = FormArgs(req, full_dates);
    if (const auto* problem = std::get_if<std::string>(&args)) {
      res.status = 400;
      // The page comes back with the choice as it was sent and no report, and the problem stands
      // in an error notice.
      const Notice notice{true, *problem};
      if (full_dates) {
        return res.SetContent(
            JournalTimesheetPage(who.AsViewer(), JournalChoiceOf(req), std::nullopt,
                                 ops::ReadZoneNames(data_, nullptr), notice),
            kHtml);
      }
      return res.SetContent(TimesheetPage(who.AsViewer(), Choice(req), std::nullopt,
                                          ops::ReadZoneNames(data_, nullptr), notice),
                            kHtml);
    }
    const FormReport& asked = std::get<FormReport>(args);
    auto report = ops::Report(Ops(), asked.args, asked.filter);
    if (!report) return CannotRead(res, who, report.error());
    // The page follows the type of the result and not full_dates, so the data and the page that
    // draws it fit each other.
    if (auto* days = std::get_if<ops::DayReportResult>(&*report)) {
      // The names are copied out before days is moved from. Arguments of one call have no fixed
      // order of evaluation, so reading them beside the move could find them already taken.
      const ZoneNames zones = days->zone_names;
      return res.SetContent(TimesheetPage(who.AsViewer(), Choice(req),
                                          TimesheetDataOf(std::move(*days)), zones, std::nullopt),
                            kHtml);
    }
    res.SetContent(
        JournalTimesheetPage(who.AsViewer(), JournalChoiceOf(req),
                             JournalTimesheetOf(std::get<ops::HoursReportResult>(*report)),
                             ops::ReadZoneNames(data_, nullptr), std::nullopt),
        kHtml);
  }

  // The very output of `ferrow-admin report --csv` for the range, of the employees and zone
  // the page shows.
  void TimesheetCsv(const HttpRequest& req, HttpResponse& res, const SignedIn&) {
    // The arguments come from the same FormArgs as the page's, so one query string gives the same
    // range, employees and zone in both.
    const auto args = FormArgs(req, AsksFullDates());
    if (const auto* problem = std::get_if<std::string>(&args)) {
      // Problems are answered as plain text here and below, not as a page, since this address
      // serves a file.
      res.status = 400;
      res.SetContent(*problem + "\n", "text/plain; charset=utf-8");
      return;
    }
    const FormReport& asked = std::get<FormReport>(args);
    const auto report = ops::Report(Ops(), asked.args, asked.filter);
    if (!report) {
      res.status = 500;
      res.SetContent(WarningLines(report.error().warnings) + RefusalLines(report.error()),
                     "text/plain; charset=utf-8");
      return;
    }
    if (const auto* days = std::get_if<ops::DayReportResult>(&*report)) {
      // The qualified name reaches the free function; the bare one would mean this handler.
      return SendCsvFile(
          res, DayText(days->range.from), DayText(days->range.to),
          admin::TimesheetCsv(days->sheets, days->zone_names, days->range.rules.Any()));
    }
    const auto& hours = std::get<ops::HoursReportResult>(*report);
    SendCsvFile(res, DateText(hours.report.from), DateText(hours.report.to),
                HoursCsv(hours.report, hours.rows, hours.names, hours.zone_names));
  }

  static void SendCsvFile(HttpResponse& res, const std::string& from, const std::string& to,
                          const std::string& csv) {
    // The attachment header has the browser save the file under a name built from the range, such
    // as timesheet-2024-03-04-to-2024-03-10.csv.
    res.SetHeader("Content-Disposition",
                  "attachment; filename=\"timesheet-" + from + "-to-" + to + ".csv\"");
    res.SetContent(csv, "text/csv; charset=utf-8");
  }

  void Employees(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    // Any sort but name, and none at all, falls back to the order by number.
    const EmployeesChoice choice{req.Param("q"), req.Param("sort") == "name"
                                                     ? EmployeeOrder::kName
                                                     : EmployeeOrder::kNumber};
    ShowEmployees(res, who, std::nullopt, choice);
  }

  // Also the page after a fix that leaves no single employee to show, and then the default choice
  // applies, without a search. The status is left to the caller, except when the files cannot be
  // read.
  void ShowEmployees(HttpResponse& res, const SignedIn& who, const std::optional<Notice>& notice,
                     const EmployeesChoice& choice = {}) {
    const ClockReading now = clock_.Now();
    const auto listed = ops::List(Ops());
    if (!listed) return CannotRead(res, who, listed.error());
    std::vector<EmployeeRow> rows = RowsOf(listed->employees, now, false);
    clock_ins_.Refresh();
    DateClockIns(rows, clock_ins_, now);
    if (JournalIsOn(settings_.data_dir)) {
      const auto exceptions = ops::ListExceptions(Ops(), ops::kDefaultMaxShiftHours);
      if (!exceptions) return CannotRead(res, who, exceptions.error());
      // Rows are marked before SearchedRows takes them over by move. A refused exception list has
      // already ended the page, so a missing mark does not hide a failed read.
      for (EmployeeRow& row : rows) {
        row.exception = std::ranges::any_of(
            exceptions->rows, [&](const ops::ExceptionRow& x) { return x.number == row.number; });
      }
    }
    res.SetContent(
        EmployeesPage(who.AsViewer(), SearchedRows(std::move(rows), choice.search, choice.order),
                      ops::ReadZoneNames(data_, nullptr), choice, notice),
        kHtml);
  }

  void Employee(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    ShowEmployee(res, who, req.Param("number"), std::nullopt);
  }

  // The employee's page, with the result of a fix when there was one; the list of employees
  // when the number no longer names one (removed, renumbered).
  void ShowEmployee(HttpResponse& res, const SignedIn& who, const std::string& number,
                    const std::optional<Notice>& notice) {
    const ClockReading now = clock_.Now();
    std::optional<EmployeeRow> employee;
    // An empty number skips the lookup and ends at the list, like a number nobody has.
    if (!number.empty()) {
      const auto found = ops::FindEmployee(Ops(), number);
      if (!found) return CannotRead(res, who, found.error());
      if (found->employee) employee = RowOf(*found->employee, now);
    }
    if (!employee) {
      // A plain request for an unknown number is a 404. After a fix the caller decides the status,
      // and the notice of the fix is shown on the list in place of the one about the number.
      if (!notice) res.status = 404;
      ShowEmployees(res, who,
                    notice ? notice : Notice{true, "No employee has the number " + number + "."});
      return;
    }
    const auto shown = ops::Show(Ops(), number);
    if (!shown) return CannotRead(res, who, shown.error());
    // DateClockIns works on a list, so the employee goes in as a list of one and is taken out
    // again dated. The view must therefore be built after it.
    std::vector<EmployeeRow> rows{*employee};
    clock_ins_.Refresh();
    DateClockIns(rows, clock_ins_, now);
    // History stays empty unless the journal is on. The clock-out date ends as the clock-in's day
    // when there is one: clocked in on 03-04 and looked at on 03-05, the form offers 03-04.
    EmployeeView view{rows.front(), shown->zone_names, RecentShiftsOf(shown->pairs, now),
                      std::nullopt, Today(now),        Today(now)};
    // A forgotten clock-out is filed on the day it was forgotten: the clock-in's.
    if (const auto& since = view.employee.in_since) view.clock_out_date = Today(*since);
    if (JournalIsOn(settings_.data_dir)) {
      const auto history = ops::History(Ops(), {number, {}, {}});
      if (!history) return CannotRead(res, who, history.error());
      view.history = history->events;
    }
    res.SetContent(EmployeePage(who.AsViewer(), view, notice), kHtml);
  }

  // The name comes from the session and not from the form, so a form cannot have a change recorded
  // under someone else's name.
  static FixAuthor Author(const HttpRequest& req, const SignedIn& who) {
    return {who.session.supervisor, req.Param("reason")};
  }

  // The fix's "after approval" box ticked: it may change a day of an approved pay period.
  static bool AfterApproval(const HttpRequest& req) { return req.Param("after_approval") == "1"; }

  // The first field of a notice marks an error, hence the turned-round flag.
  static Notice NoticeOf(const FixResult& result) { return {!result.done, result.message}; }

  // A refused fix answers 422 with the page and the reason.
  void AfterFix(HttpResponse& res, const SignedIn& who, const std::string& number,
                const FixResult& result) {
    ShowEmployee(res, who, number, NoticeOf(result));
    // Set after the page is drawn, so for a refused fix it replaces whatever status the drawing
    // left.
    if (!result.done) res.status = 422;
  }

  void ClockOut(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    ops::ClockOutArgs options{req.Param("number"), req.Param("at"), req.Param("date"),
                              std::nullopt};
    // A zone that was not sent stays empty, which is not the same as one sent blank.
    if (req.HasParam("zone")) options.zone = req.Param("zone");
    options.after_approval = AfterApproval(req);
    AfterFix(res, who, options.number, fixes_.ClockOut(Author(req, who), options));
  }

  void Clear(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    const std::string number = req.Param("number");
    AfterFix(res, who, number, fixes_.Clear(Author(req, who), number, AfterApproval(req)));
  }

  void Edit(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    const std::string number = req.Param("number");
    // The form whole: the operation leaves out what it does not change.
    const auto field = [&](const char* name) {
      return req.HasParam(name) ? std::optional<std::string>(req.Param(name)) : std::nullopt;
    };
    // The zones are passed even when no box is ticked: a browser sends nothing for an unticked
    // box, so no zones and no zone field look alike here. The other fields keep that difference
    // through field.
    const ops::EditArgs form{
        number, field("first"), field("last"), CheckedZones(req), field("new_number"), true};
    // A form sent back as it was counts as not done, so it answers 422 with the message that there
    // is nothing to change.
    const FixResult result = fixes_.Edit(Author(req, who), form);
    // After a renumbering from 12 to 40 the page must be looked up under 40, as 12 may no longer
    // exist; if the edit was refused, 12 still holds.
    AfterFix(res, who, result.done && form.new_number ? *form.new_number : number, result);
  }

  void Remove(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    const std::string number = req.Param("number");
    const FixResult result = fixes_.Remove(Author(req, who), number, req.Param("force") == "1");
    // A refusal goes back to the employee's page, where the form is. After a removal there is no
    // such page, so the list is shown.
    if (!result.done) return AfterFix(res, who, number, result);
    ShowEmployees(res, who, NoticeOf(result));
  }

  void Add(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    const ops::AddArgs options{req.Param("number"), req.Param("first"), req.Param("last"),
                               CheckedZones(req)};
    const FixResult result = fixes_.Add(Author(req, who), options);
    // The new employee has a page only if the add went through; a refused one is answered on the
    // list.
    if (result.done) return ShowEmployee(res, who, options.number, NoticeOf(result));
    ShowEmployees(res, who, NoticeOf(result));
    res.status = 422;
  }

  void RenameZone(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    const FixResult result =
        fixes_.RenameZone(Author(req, who), req.Param("zone"), req.Param("name"));
    ShowEmployees(res, who, NoticeOf(result));
    if (!result.done) res.status = 422;
  }

  // The pay periods the journal holds; the approve form keeps the dates of a refused approval.
  void ShowPeriods(HttpResponse& res, const SignedIn& who, const std::optional<Notice>& notice,
                   PeriodsView view = {}) {
    // Set here whatever the caller passed, so a view needs to bring no more than the dates to
    // keep. With the journal off the periods are not asked for.
    view.journal = JournalIsOn(settings_.data_dir);
    if (view.journal) {
      const auto listed = ops::ListPeriods(Ops());
      if (!listed) return CannotRead(res, who, listed.error());
      view.periods = listed->periods;
    }
    res.SetContent(PeriodsPage(who.AsViewer(), view, notice), kHtml);
  }

  void Periods(const HttpRequest&, HttpResponse& res, const SignedIn& who) {
    ShowPeriods(res, who, std::nullopt);
  }

  // Approved as ferrow-admin period approve does, under the site's pay rules.
  void ApprovePeriod(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    const ops::PeriodArgs args{
        req.Param("from"), req.Param("to"), ops::SiteRulesFile(settings_.data_dir), {}};
    const FixResult result = fixes_.ApprovePeriod(Author(req, who), args);
    // The dates go back into the form only after a refusal; after an approval the view is left at
    // its defaults. The rules file comes from the same SiteRulesFile as the timesheets'.
    PeriodsView view;
    if (!result.done) {
      view.from = args.from;
      view.to = args.to;
    }
    ShowPeriods(res, who, NoticeOf(result), view);
    if (!result.done) res.status = 422;
  }

  void ReopenPeriod(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    // A choice that cannot be parsed becomes a FixResult made on the spot, without calling the
    // operation, and is then shown and given its 422 like any other refusal.
    const auto chosen = ParsePeriodChoice(req.Param("period"));
    const FixResult result =
        chosen ? fixes_.ReopenPeriod(Author(req, who), {chosen->first, chosen->second})
               : FixResult{false, "Choose a pay period to reopen."};
    ShowPeriods(res, who, NoticeOf(result));
    if (!result.done) res.status = 422;
  }

  // A shift added, changed or deleted from the employee's page.
  void ShiftAdd(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    // The last field stays empty here; FileException fills the same field with the form's resolves
    // value and is otherwise the same operation.
    ops::ShiftAddArgs args{req.Param("number"), req.Param("date"), req.Param("in"),
                           req.Param("out"),    ZoneParam(req),    std::nullopt};
    args.after_approval = AfterApproval(req);
    AfterFix(res, who, args.number, fixes_.ShiftAdd(Author(req, who), args));
  }

  void ShiftChange(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    ops::ShiftChangeArgs args{req.Param("number"), req.Param("date"), req.Param("slot"),
                              req.Param("in"),     req.Param("out"),  ZoneParam(req)};
    args.after_approval = AfterApproval(req);
    AfterFix(res, who, args.number, fixes_.ShiftChange(Author(req, who), args));
  }

  void ShiftDelete(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    ops::ShiftDeleteArgs args{req.Param("number"), req.Param("date"), req.Param("slot")};
    args.after_approval = AfterApproval(req);
    AfterFix(res, who, args.number, fixes_.ShiftDelete(Author(req, who), args));
  }

  // Keeps a zone that was not sent apart from one sent blank, so the operation can treat the two
  // differently.
  static std::optional<std::string> ZoneParam(const HttpRequest& req) {
    if (!req.HasParam("zone")) return std::nullopt;
    return req.Param("zone");
  }

  void Exceptions(const HttpRequest&, HttpResponse& res, const SignedIn& who) {
    ShowExceptions(res, who, std::nullopt);
  }

  void ShowExceptions(HttpResponse& res, const SignedIn& who, const std::optional<Notice>& notice) {
    // The same shift limit is used here, for the count on the Now page, for the marks on the
    // employees list and for Dismiss. A different one in any of them could make them disagree on
    // what is an exception.
    const auto listed = ops::ListExceptions(Ops(), ops::kDefaultMaxShiftHours);
    if (!listed) return CannotRead(res, who, listed.error());
    // The first ten characters of the time text are the date: 2024-03-05 17:04:09 gives
    // 2024-03-05.
    ExceptionsView view{listed->journal_on, listed->rows, ops::ReadZoneNames(data_, nullptr),
                        NowText(clock_.Now()).substr(0, 10)};
    res.SetContent(ExceptionsPage(who.AsViewer(), view, notice), kHtml);
  }

  // An exception settled from its page: the shift filed, or dismissed; refused with 422.
  void AfterException(HttpResponse& res, const SignedIn& who, const FixResult& result) {
    // The list is read again after the fix, so it shows the state the fix left. The status goes on
    // last, as in AfterFix.
    ShowExceptions(res, who, NoticeOf(result));
    if (!result.done) res.status = 422;
  }

  void FileException(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    // The shift is filed by the same fix as one added on the employee's page; the resolves value
    // ties it to the exception, and the answer is the exceptions page.
    ops::ShiftAddArgs args{req.Param("number"), req.Param("date"), req.Param("in"),
                           req.Param("out"),    ZoneParam(req),    req.Param("resolves")};
    args.after_approval = AfterApproval(req);
    AfterException(res, who, fixes_.ShiftAdd(Author(req, who), args));
  }

  void DismissException(const HttpRequest& req, HttpResponse& res, const SignedIn& who) {
    AfterException(res, who,
                   fixes_.Dismiss(Author(req, who), {req.Param("id"), ops::kDefaultMaxShiftHours}));
  }

  // One check at a time: it reads every record (and the journal), so a second request while
  // one runs is told to come back rather than held on a worker of the pool.
  void Check(const HttpRequest&, HttpResponse& res, const SignedIn& who) {
    // The lock is tried and not waited for, and it is held until the handler returns, so it covers
    // the journal check, the drawing of the page and the trim as well.
    const std::unique_lock running(check_running_, std::try_to_lock);
    if (!running.owns_lock()) {
      res.status = 503;
      res.SetHeader("Retry-After", kCheckRetrySeconds);
      res.SetContent(MessagePage(who.AsViewer(), "A check is already running",
                                 "A check is already running. Try again in a moment."),
                     kHtml);
      return;
    }
    std::vector<CheckSection> sections;
    const Printed check = CheckPrinted(ops::Check(Ops()));
    // A section counts as good by its exit code alone; its text is shown either way, so a check
    // that found faults still gives a normal page.
    sections.push_back({"The data files (check)", check.Text(), check.code == kExitOk});
    // Without a journal there is nothing to compare, and the page has the one section.
    if (JournalIsOn(settings_.data_dir)) {
      const Printed verify = VerifyPrinted(ops::Verify(Ops()));
      sections.push_back(
          {"The journal against the data files (verify)", verify.Text(), verify.code == kExitOk});
    }
    res.SetContent(CheckPage(who.AsViewer(), sections), kHtml);
    // What the check freed goes back to the system: glibc keeps it in the arena of the worker
    // that served the page, so each worker that ever served one would hold its peak.
    ::malloc_trim(0);
  }

  // Must stay ahead of the members built from its data_dir, since they are initialised in this
  // order.
  RouteSettings settings_;
  const Clock& clock_;
  DataDir data_;
  Supervisors supervisors_;
  SessionStore sessions_;
  LoginLimiter limiter_;
  ConsoleFixes fixes_;
  ClockInDates clock_ins_;
  ConsoleLog& log_;
  std::mutex check_running_;  // held by the one Check page being computed
};

ConsoleRoutes::ConsoleRoutes(RouteSettings settings, const Clock& clock,
                             const MonotonicClock& monotonic, ConsoleLog& log)
    : impl_(std::make_unique<Impl>(std::move(settings), clock, monotonic, log)) {}

// Defined here, where Impl is complete, because the unique_ptr needs the whole type to delete it.
ConsoleRoutes::~ConsoleRoutes() = default;

HttpResponse ConsoleRoutes::Answer(const HttpRequest& request) { return impl_->Answer(request); }

// Goes to the static function, so it touches no shared state of impl_.
HttpResponse ConsoleRoutes::Refusal(int status) const { return Impl::Refusal(status); }

}  // namespace ferrow::admin::web
