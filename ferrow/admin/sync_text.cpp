/*
 * Turns the outcome of a sync into the text for standard output and standard error and an exit
 * code, without writing anything itself. SyncPrinted is the entry: it takes the sent counts from
 * SentText and a sentence per fault from SyncFaultText. Several of these sentences also stand in
 * site_sync.cpp, so a change of wording concerns both.
 */
#include "ferrow/admin/sync_text.h"

namespace ferrow::admin {
namespace {

using Kind = ops::SyncFault::Kind;

std::string Counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SentText(const ops::SyncResult& r) {
  std::string text;
  for (const ops::SyncedFile& f : r.files) {
    text += f.journal + ": " + Counted(f.added, "event", "events") + " sent\n";
  }
  // A sync that was stopped still lists the files it got to, but has no site summary; SyncPrinted
  // puts the reason on standard error.
  if (r.stopped) return text;
  text += "site " + r.site + ": " + Counted(r.Added(), "event", "events") + " sent from " +
          Counted(static_cast<std::int64_t>(r.journal_files), "journal file", "journal files") +
          ", " + std::to_string(r.employees) + " employees and the zone names\n";
  return text;
}

}  // namespace

// Returns the bare sentence; the program name and line end are added by SyncPrinted. The line
// number is printed only for the kinds that concern one line.
std::string SyncFaultText(const ops::SyncFault& f) {
  const std::string file = f.file.string();
  const std::string line = file + " line " + std::to_string(f.line) + ": ";
  switch (f.kind) {
    case Kind::kUnreadable:
      return file + ": cannot be read: " + f.detail;
    case Kind::kFewerEvents:
      // Here seq is the last one found in the file and held_seq the last one the head office has,
      // such as 40 against 52.
      return file + ": holds events up to seq " + std::to_string(f.seq) +
             ", the head office up to seq " + std::to_string(f.held_seq) +
             " (was the file replaced?)";
    case Kind::kLineHeldBack:
      return line + f.detail + "; not sent, the lines after it are";
    case Kind::kLinePassedOver:
      return line + "not an event (a write cut short), passed over";
    case Kind::kChainBroken:
      return line + f.detail + "; nothing from this line on was sent";
    case Kind::kOtherEventHeld:
      return line + "seq " + std::to_string(f.seq) +
             " is not the event the head office holds under it; nothing from this line on was "
             "sent";
    case Kind::kStoreRefused:
      return file + ": " + f.detail + "; nothing more of this file was sent";
    case Kind::kSetAside:
      return line + "the head office cannot store it as an event (" + f.detail +
             "); kept as text in ferrow.quarantined_lines, the lines after it sent";
    case Kind::kGone:
      return file + ": gone; the head office holds its events up to seq " +
             std::to_string(f.held_seq) + " (was the file removed or renamed?)";
  }
  return f.file.string();
}

Printed SyncPrinted(const ops::Outcome<ops::SyncResult>& synced) {
  // Past this return the outcome holds a result, which the dereference below needs.
  if (!synced) return PrintedOf(synced, [](const ops::SyncResult&) { return std::string(); });
  const ops::SyncResult& r = *synced;
  // The faults as they were met, then the employee file's warnings (read last), then what
  // stopped the sync.
  std::string err;
  for (const ops::SyncFault& f : r.faults) err += "ferrow-admin: " + SyncFaultText(f) + "\n";
  err += WarningLines(r.warnings);
  if (r.stopped) err += "ferrow-admin: " + *r.stopped + "\n";
  // The exit code comes from Complete(), not from whether err is empty, since warnings are printed
  // there too.
  return {"", SentText(r), err, r.Complete() ? kExitOk : kExitFailed};
}

}  // namespace ferrow::admin
