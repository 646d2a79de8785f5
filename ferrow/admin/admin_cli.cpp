/*
 * Turns a command line into one call, on Admin or on a console, PIN or head office function, and
 * returns the process's exit code. Building the parser runs nothing: it binds options to shared
 * structs and gives the commands callbacks, and during the parse the chosen callback stores its
 * action in Parsed. RunAdmin then makes an Admin from the parsed directory and lock wait, hands it
 * the reason and runs that action. Shared options can follow the command's name, so an action
 * reads them when it runs, not while the parser is built. The head office commands are added last
 * because they extend the report command, which must exist by then.
 */
#include "ferrow/admin/admin_cli.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <utility>

#include "ferrow/admin/admin_commands.h"
#include "ferrow/admin/headoffice_commands.h"
#include "ferrow/admin/pin_input.h"
#include "ferrow/data/pins.h"
#include "ferrow/data/typed_text.h"
#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/remove.h"
#include "ferrow/web/server.h"
#include "ferrow/web/supervisor_commands.h"

namespace ferrow::admin {
namespace {

constexpr const char* kFooter =
    "Data files: employee.dat and tcinit.dat in the data directory (the current directory "
    "unless --data-dir).\nDates are MM-DD in a year without leap days: 02-29 and 03-01 are "
    "the same day (shown as 02-29/03-01).\nTimes are HH:MM on a 24-hour clock. Names are "
    "stored in code page 437.\nExit codes: 0 done, 1 failed, 2 bad usage.";

// The options every command shares, filled by the parser; `command` runs the chosen one. Each
// command's own options live in a struct of their own, held by the command's callback.
struct Parsed {
  std::string data_dir = ".";
  // In seconds, fractions allowed; RunAdmin turns it into whole milliseconds.
  double wait_seconds = static_cast<double>(kDefaultLockWait.count());
  // One field serves all the commands that take --reason, since a command line runs a single
  // command. It stays empty when the option is not given.
  std::optional<std::string> reason;
  // Empty until a callback sets it during the parse; RunAdmin takes an empty one to mean that no
  // command was typed.
  std::function<int(Admin&)> command;
  // Where the console commands read and write (the others through Admin).
  std::istream* in = &std::cin;
  // Null until RunAdmin points both at its own streams, which it does before it builds the
  // commands.
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
};

// Makes a subcommand whose callback only records `run`; the work starts after the whole line has
// been parsed. Groups such as supervisor or pin are made with add_subcommand directly, as they
// have no action of their own. The callback refers to p, so p must stay in place until the parse
// is over.
CLI::App* Command(CLI::App& app, Parsed& p, const char* name, const char* help,
                  std::function<int(Admin&)> run) {
  CLI::App* sub = app.add_subcommand(name, help);
  sub->fallthrough();  // --data-dir may follow the command
  sub->callback([&p, run = std::move(run)] { p.command = run; });
  return sub;
}

// Options that live as long as the parser's commands.
template <typename Options, typename... Args>
std::shared_ptr<Options> Owned(Args&&... args) {
  // The parser keeps references to the variables bound to its options and writes to them after the
  // function that added them has returned. What keeps a struct alive until then is the copy of
  // this pointer in the command's callback, so a callback must capture it by value even if it
  // reads only one field.
  return std::make_shared<Options>(std::forward<Args>(args)...);
}

// An empty string means the option was not given; the serve action then leaves the default of
// web::ServeOptions in place.
struct ServeCliOptions {
  std::string listen, tls_cert, tls_key;
};
// The zone number stays text here and goes to SetZone as typed.
struct ZoneCliOptions {
  std::string zone, name;
};
struct ClearCliOptions {
  std::string number;
  bool after_approval = false;
};
struct HistoryCliOptions {
  std::string number;
  HistoryOptions history;
};
// Shared by two builders: AddCommands binds the report and period options, and
// AddHeadOfficeCommands adds the database ones to the same report command. `report` and `database`
// can be filled by one command line. `period` is separate because its commands have a --from and
// --to of their own.
struct ReportCliOptions {
  ReportOptions report;
  ReportOptions period;  // period approve and reopen: the range, the rules
  DatabaseReportOptions database;
};

// Binds the positional number to the caller's string, which must outlive the parse. The length is
// only told in the help: the parser passes the text on as typed.
void NumberArgument(CLI::App* sub, std::string& number) {
  sub->add_option("NUMBER", number, "Employee number (1 to 5 characters)")
      ->type_name("")
      ->required();
}

// The web console and the supervisors who may sign in to it. These commands work on the data
// directory alone, not through Admin.
void AddConsoleCommands(CLI::App& app, Parsed& p) {
  const auto so = Owned<ServeCliOptions>();
  CLI::App* serve = Command(
      app, p, "serve", "Serve the supervisor's web console (default 127.0.0.1:8080) until Ctrl-C",
      [&p, so](Admin&) {
        // Starts from the defaults of ServeOptions and overwrites only what was typed. The data
        // directory is read here, when the action runs, because --data-dir may come after `serve`
        // on the line.
        web::ServeOptions options;
        options.data_dir = p.data_dir;
        // ParseListen writes the address and port into options. Text it refuses is bad usage, and
        // returning here means that no server is started for it.
        if (!so->listen.empty() && !web::ParseListen(so->listen, options)) {
          *p.err << "ferrow-admin: serve: --listen \"" << so->listen
                 << "\": give ADDR:PORT, such as 0.0.0.0:8080 or [::1]:8080\n";
          return kExitUsage;
        }
        if (!so->tls_cert.empty()) options.tls_cert = so->tls_cert;
        if (!so->tls_key.empty()) options.tls_key = so->tls_key;
        return web::Serve(options, *p.out, *p.err);
      });
  serve->add_option("--listen", so->listen, "Address and port to listen on (PORT 0: any free one)")
      ->type_name("ADDR:PORT");
  serve->add_option("--tls-cert", so->tls_cert, "Certificate (PEM) for HTTPS")->type_name("FILE");
  serve->add_option("--tls-key", so->tls_key, "Private key (PEM) for HTTPS")->type_name("FILE");

  CLI::App* supervisor = app.add_subcommand(
      "supervisor", "Who may sign in to the web console: add, passwd, remove, list");
  // The nested commands hand an option they do not know up to this group, which must hand it on in
  // turn for `supervisor add NAME --data-dir DIR` to work.
  supervisor->fallthrough();
  // Exactly one: `supervisor` alone is a parse error and ends as bad usage, because the group has
  // nothing to run.
  supervisor->require_subcommand(1);
  const auto sa = Owned<web::SupervisorAddOptions>();
  CLI::App* add = Command(
      *supervisor, p, "add",
      "Add a supervisor; asks for the password twice (at least 8 characters)",
      [&p, sa](Admin&) { return web::SupervisorAdd(p.data_dir, *sa, *p.in, *p.out, *p.err); });
  add->add_option("NAME", sa->name, "Name to sign in with")->type_name("")->required();
  add->add_flag("--password-stdin", sa->password_stdin,
                "Read the password as one line from standard input");
  // The same type as for add, but an object of its own, so that each command's callback reads only
  // what was bound to that command.
  const auto sp = Owned<web::SupervisorAddOptions>();
  CLI::App* passwd = Command(
      *supervisor, p, "passwd",
      "Give a supervisor a new password (asked twice) and end their sessions",
      [&p, sp](Admin&) { return web::SupervisorPasswd(p.data_dir, *sp, *p.in, *p.out, *p.err); });
  passwd->add_option("NAME", sp->name, "Supervisor's name")->type_name("")->required();
  passwd->add_flag("--password-stdin", sp->password_stdin,
                   "Read the password as one line from standard input");
  const auto removed = Owned<std::string>();
  CLI::App* remove =
      Command(*supervisor, p, "remove", "Remove a supervisor", [&p, removed](Admin&) {
        return web::SupervisorRemove(p.data_dir, *removed, *p.out, *p.err);
      });
  remove->add_option("NAME", *removed, "Supervisor's name")->type_name("")->required();
  Command(*supervisor, p, "list", "List the supervisors' names",
          [&p](Admin&) { return web::SupervisorList(p.data_dir, *p.out, *p.err); });
}

// The PIN itself has no field: it is read when the command runs, so it does not appear among the
// process's arguments.
struct PinSetCliOptions {
  std::string number;
  bool pin_stdin = false;
};

// The employees' PINs, which the station asks for after the number.
void AddPinCommands(CLI::App& app, Parsed& p);

// The commands that change a file store why with their journal event.
void ReasonOption(CLI::App* sub, Parsed& p) {
  // The check runs during the parse. By CLI11's convention an empty result accepts the text and
  // anything else is the error message, so a refused reason ends as bad usage before a data file
  // is touched.
  sub->add_option("--reason", p.reason, "Why: stored with the change in the journal")
      ->type_name("TEXT")
      ->check([](const std::string& text) { return ControlCharacterProblem(text, "the reason"); });
}

// The pay rules of a report: a rules file, and each rule as an option over it.
void AddRuleOptions(CLI::App* report, ReportOptions& options) {
  // Binds the options to the caller's ReportOptions by reference, so that object must live until
  // the parse is over; RunAdmin holds it through `reports`. The file's name and the single
  // settings are only collected here, not read or checked.
  report
      ->add_option("--rules", options.rules,
                   "A rules file: round=15, break-after=6, break=30, daily-overtime-after=8, "
                   "overtime-after=40, one a line; the options below override it")
      ->type_name("FILE");
  struct RuleOption {
    const char* key;
    const char* type;
    const char* help;
  };
  // A row's key is both the option's name and the key of the setting it yields: `--round 15` adds
  // {round, 15} to rule_settings. A new rule therefore needs only a new row here. overtime-after
  // is left out because AddCommands gives it an option and a field of its own; a row for it would
  // register --overtime-after twice, which CLI11 refuses with an exception.
  static constexpr RuleOption kRules[] = {
      {"round", "MINUTES", "Round each clock-in and clock-out to MINUTES (1 to 60) from the hour"},
      {"round-in", "up|down|nearest", "How clock-ins round (default nearest; a half up)"},
      {"round-out", "up|down|nearest", "How clock-outs round (default nearest; a half up)"},
      {"break-after", "HOURS",
       "A day of more than HOURS without a gap of --break minutes loses --break minutes"},
      {"break", "MINUTES", "The unpaid break of --break-after, in minutes"},
      {"daily-overtime-after", "HOURS", "Hours a day above which paid hours are overtime"},
  };
  for (const auto& rule : kRules) {
    // The callback keeps its own copy of the key. The loop's variables are gone by the time the
    // parser calls it.
    const std::string key = rule.key;
    report
        ->add_option_function<std::string>(
            "--" + key,
            [&options, key](const std::string& value) {
              options.rule_settings.push_back({key, value});
            },
            rule.help)
        ->type_name(rule.type);
  }
}

// period approve / list / reopen.
void AddPeriodCommands(CLI::App& app, Parsed& p, const std::shared_ptr<ReportCliOptions>& reports) {
  // Both approve and reopen work on reports->period, apart from the fields of the report command,
  // so a pay period's range never mixes with a report's.
  CLI::App* period = app.add_subcommand(
      "period", "Pay periods: approve the hours of a range, list the approvals, reopen one");
  period->require_subcommand(1);
  // Approve and reopen bind the same two strings. They cannot clash, because the group takes
  // exactly one command per line.
  auto dates = [&](CLI::App* sub) {
    sub->add_option("--from", reports->period.from, "First work day, YYYY-MM-DD")
        ->type_name("DATE")
        ->required();
    sub->add_option("--to", reports->period.to, "Last work day, YYYY-MM-DD")
        ->type_name("DATE")
        ->required();
  };
  CLI::App* approve = Command(
      *period, p, "approve",
      "Approve the pay period: each employee's hours and a SHA-256 of their shifts go to the "
      "journal; verify names a later change made behind its back",
      [reports](Admin& a) { return a.PeriodApprove(reports->period); });
  dates(approve);
  approve
      ->add_option("--rules", reports->period.rules,
                   "The rules file the period's hours are paid under (stored with the approval)")
      ->type_name("FILE");
  ReasonOption(approve, p);
  Command(*period, p, "list", "Every approved pay period: who approved it, when, reopened",
          [](Admin& a) { return a.PeriodList(); });
  CLI::App* reopen = Command(*period, p, "reopen",
                             "Open an approved pay period again for changes (--reason required)",
                             [reports](Admin& a) { return a.PeriodReopen(reports->period); });
  dates(reopen);
  ReasonOption(reopen, p);
}

// The options every shift correction shares: the work day and, but for add, the slot.
void ShiftDayOptions(CLI::App* sub, std::string& date, std::string* slot) {
  // The date goes on as text. Which year an MM-DD falls in is not settled by the parser.
  sub->add_option("--date", date,
                  "Work day the shift is booked on, as show lists it: MM-DD (the latest on or "
                  "before today) or YYYY-MM-DD, at most a year back")
      ->type_name("DATE")
      ->required();
  // Null comes from shift add, which takes the first free slot and reports it. Change and delete
  // must say which filed shift they mean, so for them the slot is required.
  if (slot != nullptr) {
    sub->add_option("--slot", *slot, "Slot of that day, 0 to 9, as show lists it")
        ->type_name("S")
        ->required();
  }
}

// One object for the listing and for dismiss, so that both work with the same limit for an open
// clock-in.
struct ExceptionsCliOptions {
  double max_shift = ops::kDefaultMaxShiftHours;
  bool csv = false;
  ops::DismissArgs dismiss;
};

// Each caller binds a number of its own that already holds ops::kDefaultMaxShiftHours. The help
// spells the default out as 16, so the constant and this text have to change together.
void MaxShiftOption(CLI::App* sub, double& hours) {
  sub->add_option("--max-shift", hours,
                  "Hours a clock-in may stay open before it is an exception (default 16, "
                  "fractions allowed, 0: no limit)")
      ->type_name("HOURS");
}

// exceptions, exceptions dismiss: what needs a supervisor, from the journal.
void AddExceptionsCommands(CLI::App& app, Parsed& p) {
  const auto eo = Owned<ExceptionsCliOptions>();
  CLI::App* exceptions = app.add_subcommand(
      "exceptions",
      "List what needs a supervisor: each missed clock-out a station found, and each clock-in "
      "open for longer than --max-shift (from the journal)");
  exceptions->fallthrough();
  // None or one: `exceptions` alone is the listing, and dismiss is the only command under it.
  exceptions->require_subcommand(0, 1);
  MaxShiftOption(exceptions, eo->max_shift);
  exceptions->add_flag("--csv", eo->csv,
                       "CSV (RFC 4180, UTF-8): id,kind,number,name,clock_in,zone,station,"
                       "hours_open");
  exceptions->footer(
      "An exception's ID is FILE:SEQ, the journal file (without .jsonl) and line seq of the "
      "event that raised it. Settle one by filing its shift (shift add ... --resolves ID) or "
      "with exceptions dismiss ID --reason TEXT; either way it is no longer listed.");
  CLI::App* dismiss =
      Command(*exceptions, p, "dismiss",
              "Settle an exception without filing anything (a reason is required)", [eo](Admin& a) {
                // Copied when the action runs, as the limit is final only then. --max-shift
                // belongs to exceptions, and `exceptions dismiss ID --max-shift 10` reaches it by
                // falling through, so the value lands in eo->max_shift and not in the dismiss
                // arguments.
                eo->dismiss.max_shift_hours = eo->max_shift;
                return a.Dismiss(eo->dismiss);
              });
  dismiss->add_option("ID", eo->dismiss.id, "The exception, FILE:SEQ as exceptions lists it")
      ->type_name("")
      ->required();
  ReasonOption(dismiss, p);
  // Looks up the option that ReasonOption has just added, so this must come after it: get_option
  // throws for a name it does not know. A dismissal without a reason thus fails in the parse.
  dismiss->get_option("--reason")->required();
  exceptions->callback([&p, eo, dismiss] {
    // This callback runs for `exceptions dismiss` as well, after dismiss has stored its own
    // action. Without the test the listing would replace that action, and the exception would be
    // listed instead of settled.
    if (dismiss->parsed()) return;
    p.command = [eo](Admin& a) { return a.Exceptions(eo->max_shift, eo->csv); };
  });
}

// shift add, change, delete: a supervisor's corrections of the filed shifts.
void AddShiftCommands(CLI::App& app, Parsed& p) {
  CLI::App* shift = app.add_subcommand(
      "shift", "Add, change or delete a filed shift (with or without the journal)");
  shift->fallthrough();
  shift->require_subcommand(1);
  shift->footer(
      "Each correction re-reads the record under the station's record lock and writes it in an "
      "order where a crash leaves the old shift or the new one. With the journal on it records "
      "a shift-add, shift-change or shift-delete event (the work day's full date, the slot, the "
      "old and new times and zone, the reason), which verify, history and report --from "
      "YYYY-MM-DD follow.");

  // Add, change and delete each have a struct of their own, held by their callback; only the
  // reason is shared, in Parsed.
  const auto sa = Owned<ops::ShiftAddArgs>();
  CLI::App* add = Command(*shift, p, "add",
                          "File a shift into the first free slot of its work day (and say which)",
                          [sa](Admin& a) { return a.ShiftAdd(*sa); });
  NumberArgument(add, sa->number);
  // No slot option: the command picks the slot itself.
  ShiftDayOptions(add, sa->date, nullptr);
  add->add_option("--in", sa->in, "Clock-in time, HH:MM")->type_name("HH:MM")->required();
  // A time earlier than --in is valid input: --in 22:00 with --out 06:00 is a night shift of eight
  // hours that ends the next day.
  add->add_option("--out", sa->out, "Clock-out time, HH:MM; earlier than --in: past midnight")
      ->type_name("HH:MM")
      ->required();
  add->add_option("--zone", sa->zone,
                  "Zone 1 to 10 (needed when the employee may clock in to more than one)")
      ->type_name("Z");
  add->add_option("--resolves", sa->resolves,
                  "The exception (FILE:SEQ, as exceptions lists it) this shift settles")
      ->type_name("ID");
  add->add_flag("--force", sa->force, "File a shift longer than 16 hours");
  add->add_flag("--after-approval", sa->after_approval,
                "File it in an approved pay period after all (with --reason)");
  ReasonOption(add, p);

  const auto sc = Owned<ops::ShiftChangeArgs>();
  CLI::App* change =
      Command(*shift, p, "change", "Change a filed shift's times or zone; the rest stays",
              [sc](Admin& a) { return a.ShiftChange(*sc); });
  NumberArgument(change, sc->number);
  ShiftDayOptions(change, sc->date, &sc->slot);
  // None of the three is required, since a value not given means that this part of the shift stays
  // as it is.
  change->add_option("--in", sc->in, "New clock-in time, HH:MM")->type_name("HH:MM");
  change->add_option("--out", sc->out, "New clock-out time, HH:MM")->type_name("HH:MM");
  change->add_option("--zone", sc->zone, "New zone, 1 to 10")->type_name("Z");
  change->add_flag("--force", sc->force, "Allow a shift longer than 16 hours");
  change->add_flag("--after-approval", sc->after_approval,
                   "Change it in an approved pay period after all (with --reason)");
  ReasonOption(change, p);

  const auto sd = Owned<ops::ShiftDeleteArgs>();
  CLI::App* del = Command(*shift, p, "delete", "Delete a filed shift; its slot is free again",
                          [sd](Admin& a) { return a.ShiftDelete(*sd); });
  NumberArgument(del, sd->number);
  ShiftDayOptions(del, sd->date, &sd->slot);
  del->add_flag("--after-approval", sd->after_approval,
                "Delete it from an approved pay period after all (with --reason)");
  ReasonOption(del, p);
}

// Registers the commands that go through Admin, then the console and PIN groups. Locals here end
// before the parser runs, so the callbacks hold their option structs by shared pointer. The order
// of registration is also the order in which --help lists the commands.
void AddCommands(CLI::App& app, Parsed& p, const std::shared_ptr<ReportCliOptions>& reports) {
  const auto io = Owned<InitOptions>();
  CLI::App* init =
      Command(app, p, "init", "Create an empty employee.dat and a tcinit.dat with ten zone names",
              [io](Admin& a) { return a.Init(*io); });
  // Each --zone takes exactly one value and appends it: `--zone Office --zone Floor` names zones 1
  // and 2. Without allow_extra_args(false) a list option would also swallow the plain words that
  // follow its value.
  init->add_option("--zone", io->zone_names,
                   "Name of the next zone (repeat, up to ten; the rest are \"Zone N\")")
      ->type_name("NAME")
      ->allow_extra_args(false);
  init->add_flag("--force", io->force, "Replace existing files (their data is lost)");
  ReasonOption(init, p);

  Command(app, p, "zones", "List the ten zone names", [](Admin& a) { return a.Zones(); });

  const auto zo = Owned<ZoneCliOptions>();
  CLI::App* zone = Command(app, p, "zone", "Set the name of zone Z (at most 20 characters)",
                           [zo](Admin& a) { return a.SetZone(zo->zone, zo->name); });
  zone->add_option("Z", zo->zone, "Zone number, 1 to 10")->type_name("")->required();
  zone->add_option("NAME", zo->name, "Zone name")->type_name("")->required();
  ReasonOption(zone, p);

  const auto ao = Owned<AddOptions>();
  CLI::App* add = Command(app, p, "add", "Add an employee (clocked out, no punches)",
                          [ao](Admin& a) { return a.Add(*ao); });
  NumberArgument(add, ao->number);
  add->add_option("--first", ao->first, "First name (at most 20 characters)")->required();
  add->add_option("--last", ao->last, "Last name (at most 20 characters)")->required();
  // The list stays one piece of text with its commas; the parser does not split it.
  add->add_option("--zones", ao->zones, "Permitted zones, as 1,3,5")
      ->type_name("Z,Z...")
      ->required();
  ReasonOption(add, p);

  const auto eo = Owned<EditOptions>();
  CLI::App* edit = Command(app, p, "edit", "Change the named fields of an employee, only those",
                           [eo](Admin& a) { return a.Edit(*eo); });
  NumberArgument(edit, eo->number);
  // Not required, unlike the same options of add: a field that is not named is left alone.
  edit->add_option("--first", eo->first, "New first name");
  edit->add_option("--last", eo->last, "New last name");
  edit->add_option("--zones", eo->zones, "New permitted zones, as 1,3,5")->type_name("Z,Z...");
  // Not to be confused with the positional NUMBER, which says whose record to edit; this one is
  // the number to give it.
  edit->add_option("--number", eo->new_number, "New employee number")->type_name("NUMBER");
  ReasonOption(edit, p);

  const auto ro = Owned<ops::RemoveArgs>();
  CLI::App* remove =
      Command(app, p, "remove",
              "Remove an employee: the station no longer finds the number, which may be given "
              "again; the record and its punches stay (in reports, marked removed) until compact",
              [ro](Admin& a) { return a.Remove(ro->number, ro->force); });
  NumberArgument(remove, ro->number);
  remove->add_flag("--force", ro->force, "Remove even while the employee is clocked in");
  ReasonOption(remove, p);

  Command(app, p, "list",
          "List the employees: number, name, zones, in or out (with the "
          "journal on, an open clock-in with its date: in since 12-18 17:30)",
          [](Admin& a) { return a.List(); });

  const auto shown = Owned<std::string>();
  CLI::App* show = Command(app, p, "show", "Show one employee and every punch pair by day",
                           [shown](Admin& a) { return a.Show(*shown); });
  // The string itself sits in shared memory that the callback holds, so the reference bound here
  // stays valid after this function returns.
  NumberArgument(show, *shown);

  const auto co = Owned<ClockOutOptions>();
  CLI::App* clock_out =
      Command(app, p, "clock-out",
              "File a forgotten clock-out as the station would have at that moment (05:00 rule, "
              "first free slot)",
              [co](Admin& a) { return a.ClockOut(*co); });
  NumberArgument(clock_out, co->number);
  clock_out->add_option("--at", co->at, "Clock-out time, HH:MM")->type_name("HH:MM")->required();
  // Optional: without it the clock-out counts for today, which is settled when the command runs.
  clock_out
      ->add_option("--date", co->date,
                   "Clock-out date, MM-DD (default: today; with the journal on, refused for "
                   "a clock-in the journal dates to an earlier day, which it names)")
      ->type_name("MM-DD");
  clock_out->add_option("--zone", co->zone, "Zone of the shift, when the open clock-in has none")
      ->type_name("Z");
  clock_out->add_flag("--force", co->force, "File a shift longer than 16 hours");
  clock_out->add_flag("--after-approval", co->after_approval,
                      "File it in an approved pay period after all (with --reason)");
  ReasonOption(clock_out, p);

  AddShiftCommands(app, p);
  AddExceptionsCommands(app, p);

  const auto cleared = Owned<ClearCliOptions>();
  CLI::App* clear =
      Command(app, p, "clear", "Clear a wrong open clock-in (nothing is filed)",
              [cleared](Admin& a) { return a.Clear(cleared->number, cleared->after_approval); });
  NumberArgument(clear, cleared->number);
  clear->add_flag("--after-approval", cleared->after_approval,
                  "Clear a clock-in of an approved pay period after all (with --reason)");
  ReasonOption(clear, p);

  // AddHeadOfficeCommands later gives this command another callback, which chooses between this
  // same action and the database report. A change to what a plain report does therefore has to be
  // made there too.
  CLI::App* report = Command(
      app, p, "report", "Hours per employee and day (or week) for a range of days, with totals",
      [reports](Admin& a) { return a.Report(reports->report); });
  // Both ends of the range stay text, because their form matters later: a full date reads the
  // journal, MM-DD the employee file.
  report
      ->add_option("--from", reports->report.from,
                   "First day: YYYY-MM-DD counts from the journal, with the real year; MM-DD "
                   "reads the employee file")
      ->type_name("DATE")
      ->required();
  report
      ->add_option("--to", reports->report.to,
                   "Last day, YYYY-MM-DD or MM-DD (an MM-DD before --from: across the new year)")
      ->type_name("DATE")
      ->required();
  report->add_flag("--csv", reports->report.csv,
                   "CSV (RFC 4180, UTF-8) for a spreadsheet or payroll, without total rows");
  report->add_option("--by", reports->report.by, "day (default) or week (ISO weeks, Monday first)")
      ->type_name("day|week");
  report
      ->add_option("--overtime-after", reports->report.overtime_after,
                   "Hours an ISO week above which paid hours are overtime")
      ->type_name("HOURS");
  // Adds the rule options to the same object that holds the range, so one Report call receives
  // them together.
  AddRuleOptions(report, reports->report);
  report
      ->add_option("--totals", reports->report.totals,
                   "Write the totals per employee to FILE (CSV)")
      ->type_name("FILE");

  // A plain number in shared memory, preset to the default, so that leaving --max-shift out needs
  // no special case. Verify has one of its own below.
  const auto check_max_shift = Owned<double>(ops::kDefaultMaxShiftHours);
  CLI::App* check = Command(
      app, p, "check",
      "Report every inconsistency in both files (changes nothing); with the journal, also each "
      "shift filed more than --max-shift hours after its clock-in and each clock-in open longer",
      [check_max_shift](Admin& a) { return a.Check(*check_max_shift); });
  MaxShiftOption(check, *check_max_shift);

  // Owned without arguments value-initialises, so the flag starts as false.
  const auto compact_force = Owned<bool>();
  CLI::App* compact = Command(app, p, "compact",
                              "Drop the removed records: a new employee.dat without them replaces "
                              "the old one (stations may go on punching)",
                              [compact_force](Admin& a) { return a.Compact(*compact_force); });
  compact->add_flag("--force", *compact_force,
                    "Drop removed records even while clocked in (their open shift is lost)");
  ReasonOption(compact, p);

  const auto ho = Owned<HistoryCliOptions>();
  CLI::App* history = Command(
      app, p, "history",
      "The events of every journal file merged in time order, with the full date", [ho](Admin& a) {
        // NUMBER may be left out and is then an empty string. Only a typed number is passed on, so
        // that its absence means all employees and not a search for an empty number.
        if (!ho->number.empty()) ho->history.number = ho->number;
        return a.History(ho->history);
      });
  history->add_option("NUMBER", ho->number, "Only this employee's events")->type_name("");
  history->add_option("--from", ho->history.from, "First day, YYYY-MM-DD")->type_name("YYYY-MM-DD");
  history->add_option("--to", ho->history.to, "Last day, YYYY-MM-DD")->type_name("YYYY-MM-DD");
  history->add_flag("--csv", ho->history.csv, "CSV (RFC 4180, UTF-8)");

  const auto verify_max_shift = Owned<double>(ops::kDefaultMaxShiftHours);
  CLI::App* verify = Command(
      app, p, "verify",
      "Check every journal file's chain and the journal against employee.dat; name every "
      "difference, each shift filed more than --max-shift hours after its clock-in and each "
      "clock-in open longer (exit 1 when there is one)",
      [verify_max_shift](Admin& a) { return a.Verify(*verify_max_shift); });
  MaxShiftOption(verify, *verify_max_shift);

  CLI::App* journal =
      app.add_subcommand("journal", "The journal of every change (journal/ in the data directory)");
  // `journal` alone does nothing and is bad usage; start is the only command under it.
  journal->require_subcommand(1);
  CLI::App* start = Command(*journal, p, "start",
                            "Start the journal in an existing data directory: from now on every "
                            "program records its changes",
                            [](Admin& a) { return a.JournalStart(); });
  ReasonOption(start, p);

  AddPeriodCommands(app, p, reports);

  CLI::App* repair =
      Command(app, p, "repair",
              "Cut a partial record off the end of employee.dat (left by an interrupted add); its "
              "bytes are kept in employee.dat.tail-YYYYMMDD-HHMMSS",
              [](Admin& a) { return a.Repair(); });
  ReasonOption(repair, p);

  AddConsoleCommands(app, p);
  AddPinCommands(app, p);

  const auto demo_force = Owned<bool>();
  CLI::App* demo = Command(app, p, "demo", "Write a sample data set with a few punches filed",
                           [demo_force](Admin& a) { return a.Demo(*demo_force); });
  demo->add_flag("--force", *demo_force, "Replace existing files (their data is lost)");
  ReasonOption(demo, p);
}

// Declared ahead of AddCommands, which calls it. Only `set` needs p's streams, because it asks for
// the PIN before it turns to Admin; clear and list go to Admin straight away.
void AddPinCommands(CLI::App& app, Parsed& p) {
  CLI::App* pin = app.add_subcommand(
      "pin",
      "Employees' PINs, which the station asks for after the number: set, clear, list (a PIN is "
      "kept only as its Argon2id hash, in the file pins)");
  // Passes shared options such as --data-dir on to the program's own, as the supervisor group
  // does.
  pin->fallthrough();
  pin->require_subcommand(1);
  const auto ps = Owned<PinSetCliOptions>();
  CLI::App* set = Command(*pin, p, "set",
                          "Give an employee a PIN of 4 to 8 digits, or a new one; asks for it "
                          "twice with the echo off",
                          [&p, ps](Admin& a) {
                            // Reading the PIN can throw AdminError, and RunAdmin catches only
                            // parse errors. Left uncaught here, a refused or mismatched entry
                            // would escape RunAdmin instead of giving a message and an exit code.
                            try {
                              std::string typed = ReadNewPin(*p.in, *p.err, ps->pin_stdin);
                              // Declared after `typed`, so it is destroyed first, while the string
                              // still exists. That holds on the normal return and also when PinSet
                              // throws.
                              const PinWipe wipe_typed(typed);
                              return a.PinSet(ps->number, typed);
                            } catch (const AdminError& e) {
                              *p.err << "ferrow-admin: " << e.what() << "\n";
                              return e.Code();
                            }
                          });
  NumberArgument(set, ps->number);
  set->add_flag("--pin-stdin", ps->pin_stdin, "Read the PIN as one line from standard input");
  ReasonOption(set, p);
  // Separate from the struct of `set`, so clear has no PIN option to accept or ignore.
  const auto cleared = Owned<std::string>();
  CLI::App* clear =
      Command(*pin, p, "clear", "Take an employee's PIN away: the station asks for none again",
              [cleared](Admin& a) { return a.PinClear(*cleared); });
  NumberArgument(clear, *cleared);
  ReasonOption(clear, p);
  Command(*pin, p, "list", "The numbers of the employees who have a PIN (never a PIN)",
          [](Admin& a) { return a.PinList(); });
}

// The head office's commands, which work on a database as well as on the data directory.
void AddHeadOfficeCommands(CLI::App& app, Parsed& p,
                           const std::shared_ptr<ReportCliOptions>& reports, std::ostream& out,
                           std::ostream& err) {
  // These actions ignore their Admin argument and write to the streams passed in by reference,
  // which belong to RunAdmin's caller and so outlive the command. Only sync also needs the data
  // directory, which it reads from p when it runs.
  const auto sy = Owned<SyncOptions>();
  CLI::App* sync =
      Command(app, p, "sync",
              "Send the journal events not yet sent, and the employees and zone names, to the head "
              "office's PostgreSQL database (the password from PGPASSFILE or PGPASSWORD)",
              [&p, sy, &out, &err](Admin&) { return Sync(p.data_dir, *sy, out, err); });
  sync->add_option("--database", sy->database,
                   "libpq connection string or URL, as \"host=hq dbname=payroll user=shop\"")
      ->type_name("URL")
      ->required();
  sync->add_option("--site", sy->site, "This site's name at the head office")
      ->type_name("NAME")
      ->required();

  CLI::App* headoffice = app.add_subcommand(
      "headoffice", "Set the head office's PostgreSQL database up (its administrator's commands)");
  // Lets the nested commands pass shared options up through this group to the program's own.
  headoffice->fallthrough();
  headoffice->require_subcommand(1);
  const auto hi = Owned<HeadOfficeInitOptions>();
  CLI::App* init =
      Command(*headoffice, p, "init",
              "Make the schema ferrow, its owner role ferrow_owner, the role ferrow_site that "
              "every site's role is granted and the read role ferrow_office, or bring them up "
              "to this version; run as the database's administrator",
              [hi, &out, &err](Admin&) { return HeadOfficeInit(*hi, out, err); });
  // Zero is allowed. A value outside the range fails in the parse, before a connection is tried.
  init->add_option("--max-clock-skew", hi->max_clock_skew,
                   "Minutes an event's time may be behind its arrival before the view "
                   "late_events shows it (default 10)")
      ->type_name("MINUTES")
      ->check(CLI::Range(0, 1000000000));
  init->add_option("--database", hi->database,
                   "libpq connection string or URL of the administrator")
      ->type_name("URL")
      ->required();
  const auto as = Owned<AddSiteOptions>();
  CLI::App* add_site =
      Command(*headoffice, p, "add-site",
              "Bind a site to the one login role that may sync it (make the role first: "
              "createuser --pwprompt ROLE)",
              [as, &out, &err](Admin&) { return HeadOfficeAddSite(*as, out, err); });
  // NAME has to match what the site's own sync gives as --site; the two are typed on different
  // machines and nothing here compares them.
  add_site->add_option("NAME", as->site, "The site's name, as its sync gives --site")
      ->type_name("")
      ->required();
  add_site->add_option("--role", as->role, "The login role that syncs this site")
      ->type_name("ROLE")
      ->required();
  add_site
      ->add_option("--database", as->database,
                   "libpq connection string or URL of the administrator")
      ->type_name("URL")
      ->required();

  // report --database: the same report from the head office, for one site or all.
  CLI::App* report = app.get_subcommand("report");
  // Kept in a variable because the two options below depend on it: `report --site NAME` without
  // --database is a parse error, not a local report that silently drops the site.
  CLI::Option* database =
      report
          ->add_option("--database", reports->database.database,
                       "Report from the head office's PostgreSQL database (libpq connection "
                       "string or URL) instead of this site's journal; with --site or --all-sites")
          ->type_name("URL");
  report->add_option("--site", reports->database.site, "With --database: this site's report")
      ->type_name("NAME")
      ->needs(database);
  report->add_flag("--all-sites", reports->database.all_sites, "With --database: every site's")
      ->needs(database);
  // Replaces the callback that Command gave report. The choice is made here because the callback
  // runs once the options are filled in; while the parser is being built the connection string is
  // still empty for every command line.
  report->callback([&p, reports, &out, &err] {
    if (reports->database.database.empty()) {
      p.command = [reports](Admin& a) { return a.Report(reports->report); };
    } else {
      p.command = [reports, &out, &err](Admin&) {
        // The range, the rules and the output form come from the same ReportOptions as for a local
        // report, so those options keep one definition for both sources.
        return DatabaseReport(reports->report, reports->database, out, err);
      };
    }
  });
}

// A report or list that did not reach standard output (a full disk, a closed pipe) is a failed
// command, not a finished one.
int WithOutputWritten(int code, std::ostream& out, std::ostream& err) {
  // Flush first: a stream may hold its output back, and a full disk then shows only at this point.
  // An earlier failed write counts too, as the stream's error state persists.
  out.flush();
  if (out) return code;
  err << "ferrow-admin: cannot write to standard output; the output is incomplete\n";
  // Only success is turned into failure. A command that already failed keeps its code, so bad
  // usage is still reported as bad usage.
  return code == kExitOk ? kExitFailed : code;
}

}  // namespace

// args is laid out like main's argv: the first element is the program's name, which the parser
// skips. Whatever way the command line ends, help and usage errors included, the result passes
// through the output check at the end.
int RunAdmin(const std::vector<std::string>& args, const Clock& clock, std::ostream& out,
             std::ostream& err) {
  CLI::App app(
      "Create and maintain the time clock's data files, and turn punches into "
      "timesheets.",
      "ferrow-admin");
  app.footer(kFooter);
  // At most one command here, and its absence tested after the parse: a required one would be
  // reported before a mistyped command, as "A subcommand is required".
  app.require_subcommand(0, 1);
  // Many callbacks hold the address of p, so it is a local that stays put until the chosen action
  // has returned.
  Parsed p;
  p.out = &out;
  p.err = &err;
  app.add_option("--data-dir", p.data_dir, "Directory of employee.dat and tcinit.dat")
      ->type_name("DIR");
  // From zero, which is no wait, to a day. A value outside that is refused in the parse, so the
  // conversion to milliseconds below cannot overflow.
  app.add_option("--wait", p.wait_seconds,
                 "Seconds to wait for a lock another program holds before giving up (default 30)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0));
  const auto reports = Owned<ReportCliOptions>();
  // This call must come before the next one, which looks up the report command and would throw if
  // it were not there yet.
  AddCommands(app, p, reports);
  AddHeadOfficeCommands(app, p, reports, out, err);

  // Borrows the text of args, which outlives the parse.
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const auto& a : args) argv.push_back(a.c_str());
  int code = kExitOk;
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    // Nothing stored an action, so no command was typed. Thrown as a parse error, it takes the
    // same path as a mistyped option: a message and the usage code.
    if (!p.command) throw CLI::RequiredError("A subcommand");
    // 1.5 seconds become 1500 ms, and 0.0004 round to 0.
    const auto wait = std::chrono::milliseconds(std::llround(p.wait_seconds * 1000));
    // Made only now, because the directory and the wait are known only after the parse. The reason
    // is set before the action runs, so the change it makes can be stored with it.
    Admin admin(p.data_dir, clock, out, err, wait);
    admin.SetReason(p.reason);
    code = p.command(admin);
  } catch (const CLI::ParseError& e) {
    // --help arrives here as an exception too: exit prints the help to out and returns 0. Real
    // errors go to err with CLI11's own nonzero codes, which are folded into the single usage code
    // that the footer promises.
    code = app.exit(e, out, err) == 0 ? kExitOk : kExitUsage;
  }
  return WithOutputWritten(code, out, err);
}

}  // namespace ferrow::admin
