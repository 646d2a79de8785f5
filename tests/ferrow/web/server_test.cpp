// The console's guards as the server applies them, over loopback HTTP against a server started
// in this process: the sign-in page for every page without a session, 403 and no byte changed
// for every change without the session's CSRF token, 403 for a sign-in from another origin, 429
// for the sixth failed sign-in, and text from the files and forms shown as text on every page.
#include "ferrow/web/server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "ferrow/ops/add.h"
#include "ferrow/ops/init.h"
#include "ferrow/station/punch.h"
#include "ferrow/web/sessions.h"
#include "ferrow/web/supervisors.h"
#include "tests/support/blocked_thread.h"
#include "tests/support/fake_panel.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin::web {
namespace {

constexpr const char* kSupervisor = "boss";
constexpr const char* kPassword = "correct horse battery";
// Markup in an employee's name, a zone's name, a fix's reason and a sign-in name.
constexpr const char* kScriptName = "<script>n</script>";
constexpr const char* kScriptZone = "<script>z</script>";
constexpr const char* kScriptReason = "<script>r</script>";
constexpr const char* kScriptLogin = "<script>l</script>";
// A last name that a CSV must quote, and a cell a spreadsheet could take for a formula.
constexpr const char* kQuotedLast = "=Tag, \"Jr\"";
// How a page shows them as text.
constexpr const char* kNameShown = "&lt;script&gt;n&lt;/script&gt;";
constexpr const char* kZoneShown = "&lt;script&gt;z&lt;/script&gt;";
constexpr const char* kReasonShown = "&lt;script&gt;r&lt;/script&gt;";
constexpr const char* kLoginShown = "&lt;script&gt;l&lt;/script&gt;";
const ClockReading kNow = MakeReading(2026, 3, 10, 12, 0);

// Every file of the data directory, journal included, byte for byte.
std::map<std::string, std::string> DataBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      bytes[std::filesystem::relative(entry.path(), dir).string()] = ReadText(entry.path());
    }
  }
  return bytes;
}

// The files whose bytes differ between two readings, for a short message.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before) {
    if (!after.contains(name)) names.push_back(name);
  }
  return names;
}

// The value of the first hidden csrf field of a page.
std::string CsrfOf(const std::string& html) {
  const std::string field = R"(name="csrf" value=")";
  const auto at = html.find(field);
  if (at == std::string::npos) return "";
  const auto from = at + field.size();
  return html.substr(from, html.find('"', from) - from);
}

// A data directory with a supervisor, employee 13 (named with markup and kQuotedLast, in the
// zone named with markup) who worked yesterday and is clocked in since 08:00 today, and
// employee 14. With the journal on or off.
void WriteDataSet(const std::filesystem::path& dir, bool journal) {
  const SimulatedClock made_at(MakeReading(2026, 3, 1, 9, 0));
  const ops::Context context{dir,     made_at,      ops::kDefaultLockWait,
                             nullptr, std::nullopt, std::nullopt};
  const auto made = ops::Init(context, {{kScriptZone, "Shipping"}, false});
  ASSERT_TRUE(made) << made.error().message;
  if (!journal) std::filesystem::remove_all(dir / "journal");
  for (const ops::AddArgs& add : {ops::AddArgs{"13", kScriptName, kQuotedLast, "1"},
                                  ops::AddArgs{"14", "Bo", "Punch", "1,2"}}) {
    const auto added = ops::Add(context, add);
    ASSERT_TRUE(added) << added.error().message;
  }
  for (const ClockReading& at : {MakeReading(2026, 3, 9, 8, 0), MakeReading(2026, 3, 9, 16, 0),
                                 MakeReading(2026, 3, 10, 8, 0)}) {
    FakePanel panel;
    const SimulatedClock clock(at);
    panel.TypeNumber("13");
    Station station(panel, clock, panel.waiter(), dir, "front");
    station.PunchTypedNumber();
  }
  Supervisors(dir).Add(kSupervisor, kPassword);
}

// The console on a free loopback port, answering on its own thread.
class RunningServer {
 public:
  explicit RunningServer(const std::filesystem::path& dir)
      : clock_(kNow), server_(ServeOptions{dir, "127.0.0.1", 0, {}, {}}, clock_, steady_, log_) {
    std::string error;
    if (!server_.Bind(error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_.Run(); });
  }
  ~RunningServer() {
    server_.Stop();
    thread_.join();
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  int Port() const { return server_.Port(); }

 private:
  SimulatedClock clock_;
  SteadyClock steady_;
  std::ostringstream log_;
  ConsoleServer server_;
  std::thread thread_;
};

class ServerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    WriteDataSet(dir_, GetParam());
    server_ = std::make_unique<RunningServer>(dir_);
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
  }

  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(server_->Port()); }

  httplib::Result SignIn(const std::string& name, const std::string& password,
                         const httplib::Headers& headers = {}) {
    return Client().Post("/login", headers,
                         httplib::Params{{"name", name}, {"password", password}});
  }

  // The Cookie header of a new session.
  httplib::Headers Session() {
    const auto res = SignIn(kSupervisor, kPassword);
    EXPECT_TRUE(res && res->status == 303) << (res ? res->status : -1);
    if (!res) return {};
    const std::string cookie = res->get_header_value("Set-Cookie");
    return {{"Cookie", cookie.substr(0, cookie.find(';'))}};
  }

  ScratchDir scratch_{"ferrow-web-server"};
  const std::filesystem::path dir_ = scratch_.path();
  std::unique_ptr<RunningServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Journal, ServerTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& journal) {
                           return journal.param ? "On" : "Off";
                         });

// Every change, with a form it would carry out given the session's token.
struct ChangeRoute {
  const char* path;
  httplib::Params form;
};
const ChangeRoute kChangeRoutes[] = {
    {"/employee/clock-out",
     {{"number", "13"}, {"at", "11:00"}, {"date", "03-10"}, {"reason", "forgot"}}},
    {"/employee/clear", {{"number", "13"}, {"reason", "wrong punch"}}},
    {"/employee/edit", {{"number", "14"}, {"first", "Bob"}, {"zone", "1"}, {"reason", "typo"}}},
    {"/employee/remove", {{"number", "14"}, {"reason", "left"}}},
    {"/employees/add",
     {{"number", "99"}, {"first", "New"}, {"last", "Hire"}, {"zone", "1"}, {"reason", "hired"}}},
    {"/zones/rename", {{"zone", "2"}, {"name", "Night"}, {"reason", "new shift"}}},
    {"/logout", {}},
};

const char* const kPages[] = {"/",
                              "/now",
                              "/timesheets?from=03-09&to=03-10",
                              "/employees",
                              "/employee?number=13",
                              "/check",
                              "/timesheets.csv?from=03-09&to=03-10"};

TEST_P(ServerTest, WithoutASessionEveryPageSendsToTheSignInPage) {
  for (const httplib::Headers& headers :
       {httplib::Headers{}, httplib::Headers{{"Cookie", "ferrow_session=" + std::string(64, '0')}},
        httplib::Headers{{"Cookie", "ferrow_session="}}}) {
    for (const char* page : kPages) {
      SCOPED_TRACE(std::string(page) + " " + (headers.empty() ? "" : headers.begin()->second));
      const auto res = Client().Get(page, headers);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 303);
      EXPECT_EQ(res->get_header_value("Location"), "/login");
      EXPECT_EQ(res->body.find("=Tag"), std::string::npos);
    }
    const auto rows = Client().Get("/now/rows", headers);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->status, 401);
    EXPECT_EQ(rows->body.find("=Tag"), std::string::npos);
  }
  const auto login = Client().Get("/login");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_NE(login->body.find("<h1>Sign in</h1>"), std::string::npos) << login->body;
}

TEST_P(ServerTest, AChangeWithoutTheSessionsCsrfTokenIsRefusedAndChangesNoByte) {
  const httplib::Headers session = Session();
  const auto page = Client().Get("/employees", session);
  ASSERT_TRUE(page && page->status == 200);
  const std::string csrf = CsrfOf(page->body);
  ASSERT_EQ(csrf.size(), 64u) << page->body;
  const httplib::Headers other_session = Session();
  std::string wrong = csrf;
  wrong.back() = wrong.back() == '0' ? '1' : '0';

  const auto before = DataBytes(dir_);
  struct Attempt {
    const char* what;
    httplib::Headers headers;
    std::optional<std::string> csrf;
  };
  const Attempt kAttempts[] = {
      {"no token", session, std::nullopt},
      {"empty token", session, ""},
      {"wrong token", session, wrong},
      {"another session's token", other_session, csrf},
      {"no session", {}, csrf},
  };
  for (const ChangeRoute& route : kChangeRoutes) {
    for (const Attempt& attempt : kAttempts) {
      SCOPED_TRACE(std::string(route.path) + ", " + attempt.what);
      httplib::Params form = route.form;
      if (attempt.csrf) form.emplace("csrf", *attempt.csrf);
      const auto res = Client().Post(route.path, attempt.headers, form);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 403);
      EXPECT_EQ(Changed(before, DataBytes(dir_)), std::vector<std::string>{});
    }
  }
  // Sign-out refused: the session still opens pages.
  const auto still = Client().Get("/now", session);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->status, 200);

  // With the token each form does change the files (each from the same files), so that the
  // refusals above mean something.
  for (const ChangeRoute& route : kChangeRoutes) {
    if (std::string(route.path) == "/logout") continue;
    SCOPED_TRACE(route.path);
    for (const auto& [name, bytes] : before) WriteText(dir_ / name, bytes);
    const auto bytes = DataBytes(dir_);
    httplib::Params form = route.form;
    form.emplace("csrf", csrf);
    const auto res = Client().Post(route.path, session, form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(Changed(bytes, DataBytes(dir_)), std::vector<std::string>{});
  }
}

TEST_P(ServerTest, ASignInFromAnotherOriginIsRefused) {
  const std::string own = Origin();
  struct Case {
    std::string origin;
    int status;
  };
  const Case kCases[] = {
      {"http://evil.example", 403},
      {"https://127.0.0.1:" + std::to_string(server_->Port()), 403},  // another scheme
      {"http://127.0.0.1:1", 403},                                    // another port
      {"null", 403},
      {own + ".evil.example", 403},
      {own, 303},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.origin);
    const auto res = SignIn(kSupervisor, kPassword, {{"Origin", c.origin}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->has_header("Set-Cookie"), c.status == 303);
  }
}

TEST_P(ServerTest, TheSixthFailedSignInWithinAMinuteIsRefusedWith429) {
  std::vector<int> statuses;
  for (int i = 0; i < 6; ++i) {
    // A wrong password and an unknown name count alike.
    const auto res = SignIn(i % 2 ? kSupervisor : "nobody", "wrong password");
    ASSERT_TRUE(res);
    statuses.push_back(res->status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 401, 429}));
  const auto right = SignIn(kSupervisor, kPassword);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 429);
  EXPECT_FALSE(right->has_header("Set-Cookie"));
}

TEST_P(ServerTest, TheTimesheetCsvQuotesANameWithACommaAndQuotes) {
  const bool journal = GetParam();
  const httplib::Headers session = Session();
  const auto res = Client().Get(journal ? "/timesheets.csv?from=2026-03-09&to=2026-03-09"
                                        : "/timesheets.csv?from=03-09&to=03-09",
                                session);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  // A last name that begins as a formula is written as text, with a leading '.
  const std::string who = std::string("13,") + kScriptName + ",\"'=Tag, \"\"Jr\"\"\",";
  EXPECT_EQ(res->body,
            journal
                ? "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n" +
                      who + "2026-03-09,1," + kScriptZone + ",8.00,,\r\n"
                : "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n" +
                      who + "03-09,1," + kScriptZone + ",8.00,,\r\n");
}

TEST_P(ServerTest, TextFromTheFilesAndFormsIsShownAsTextOnEveryPage) {
  const bool journal = GetParam();
  const httplib::Headers session = Session();
  // A fix with markup in its reason, for the history on the employee's page.
  const auto employee = Client().Get("/employee?number=14", session);
  ASSERT_TRUE(employee && employee->status == 200);
  const auto fixed = Client().Post("/employee/edit", session,
                                   httplib::Params{{"csrf", CsrfOf(employee->body)},
                                                   {"number", "14"},
                                                   {"first", kScriptName},
                                                   {"zone", "1"},
                                                   {"zone", "2"},
                                                   {"reason", kScriptReason}});
  ASSERT_TRUE(fixed && fixed->status == 200) << (fixed ? fixed->body : "");

  const std::string name = kNameShown;
  const std::string zone = kZoneShown;
  struct Case {
    const char* path;
    std::vector<std::string> shown;
  };
  const std::string timesheets =
      journal ? "/timesheets?from=2026-03-09&to=2026-03-10" : "/timesheets?from=03-09&to=03-10";
  std::vector<Case> cases = {
      {"/now", {name, zone}},
      {"/now/rows", {name, zone}},
      {timesheets.c_str(), journal ? std::vector{name} : std::vector{name, zone}},
      {"/employees", {name, zone}},
      {"/employee?number=13", {name, zone}},
      {"/employee?number=14",
       journal ? std::vector<std::string>{name, kReasonShown} : std::vector{name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto res = Client().Get(c.path, session);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    for (const std::string& text : c.shown)
      EXPECT_NE(res->body.find(text), std::string::npos) << text;
    for (const char* raw : {kScriptName, kScriptZone, kScriptReason}) {
      EXPECT_EQ(res->body.find(raw), std::string::npos) << raw;
    }
  }
  // The fix's notice, and the sign-in page that gives a refused name back.
  EXPECT_NE(fixed->body.find(name), std::string::npos);
  EXPECT_EQ(fixed->body.find(kScriptName), std::string::npos);
  const auto refused = SignIn(kScriptLogin, "wrong password");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_NE(refused->body.find(kLoginShown), std::string::npos) << refused->body;
  EXPECT_EQ(refused->body.find(kScriptLogin), std::string::npos);
}

// Several supervisors at once, each on connections of their own: one renames a zone over and
// over while the others read pages, two of them in one session (two tabs of one browser). Every
// answer is whole, and the renames all land (the pool of workers and the transport's thread
// share only what they lock).
TEST_P(ServerTest, SupervisorsAtOnceEachGetTheirOwnAnswers) {
  constexpr int kReaders = 3;
  constexpr int kRounds = 8;
  std::vector<httplib::Headers> sessions;
  for (int i = 0; i < kReaders; ++i) sessions.push_back(Session());  // the writer's, then two
  const auto page = Client().Get("/employees", sessions[0]);
  ASSERT_TRUE(page && page->status == 200);
  const std::string csrf = CsrfOf(page->body);

  std::vector<int> bad_answers(kReaders + 1, 0);
  std::vector<std::thread> clients;
  clients.emplace_back([&] {
    for (int round = 0; round < kRounds; ++round) {
      const auto res = Client().Post("/zones/rename", sessions[0],
                                     httplib::Params{{"csrf", csrf},
                                                     {"zone", "2"},
                                                     {"name", "Night " + std::to_string(round)},
                                                     {"reason", "new shift"}});
      if (!res || res->status != 200) ++bad_answers[0];
    }
  });
  for (int reader = 1; reader <= kReaders; ++reader) {
    clients.emplace_back([&, reader] {
      for (int round = 0; round < kRounds; ++round) {
        const auto res =
            Client().Get(round % 2 ? "/employees" : "/now", sessions[(reader + 1) / 2]);
        if (!res || res->status != 200 || res->body.find(kNameShown) == std::string::npos ||
            res->body.find("</html>") == std::string::npos) {
          ++bad_answers[reader];
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(bad_answers, std::vector<int>(kReaders + 1, 0));
  const auto zones = Client().Get("/employees", sessions[1]);
  ASSERT_TRUE(zones && zones->status == 200);
  EXPECT_NE(zones->body.find("Night " + std::to_string(kRounds - 1)), std::string::npos);
}

// Another program's lock on the whole employee file, held until the end of its scope: a reader
// of the file waits for it (an open file description's lock, as the programs take theirs).
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDWR)) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &whole) == 0;
  }
  ~HeldFileLock() { Release(); }
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

  bool Held() const { return held_; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// Two Check pages at once: while the first waits for the employee file, the second is told at
// once that a check is running (503, with when to try again), and the first then completes; a
// check after it runs again.
TEST_P(ServerTest, ASecondCheckWhileOneRunsIsToldToTryAgain) {
  const httplib::Headers session = Session();
  HeldFileLock lock(dir_ / "employee.dat");
  ASSERT_TRUE(lock.Held());

  std::optional<httplib::Result> first;
  std::thread first_check([&] { first.emplace(Client().Get("/check", session)); });
  const bool waiting = WaitUntilSomeThreadBlockedIn(SYS_fcntl);
  const auto second = Client().Get("/check", session);
  lock.Release();
  first_check.join();
  ASSERT_TRUE(waiting) << "the first check never waited for the lock";

  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 503);
  EXPECT_EQ(second->get_header_value("Retry-After"), "5");
  EXPECT_NE(second->body.find("A check is already running. Try again in a moment."),
            std::string::npos);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->status, 200);
  EXPECT_NE((*first)->body.find("The data files (check)"), std::string::npos);
  const auto after = Client().Get("/check", session);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace
}  // namespace ferrow::admin::web
