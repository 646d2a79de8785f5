// Sync: sends a site's journal events not yet sent, and a snapshot of its employees and zone
// names, to the head office's event store. Each journal file's chain is checked as it is read:
// the events before a break are sent, nothing from the break on, and the break is named (file
// and line). An unfinished last line is a punch being written right now: it waits for the next
// run. A file that no longer holds what the head office has from it (fewer events, or another
// text under a seq already sent) is named and nothing more of it is sent; so is a file the head
// office has events from that is gone. The store is reached only through its interface, so
// that no SQL is here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/headoffice/event_store.h"
#include "ferrow/ops/operation.h"

namespace ferrow::ops {

// A site's name as the head office keys it: 1 to 64 characters, none of them a control
// character, no blank at either end; refused as bad usage otherwise (an AdminError). Names that
// differ only in case are one site to the head office, which refuses the second.
void CheckSiteName(std::string_view site);

// Opens the store (throws its StoreError when it cannot).
using StoreOpener = std::function<std::unique_ptr<headoffice::EventStore>()>;

struct SyncArgs {
  std::string site;
};

// Something the sync met in a file; each but kLinePassedOver fails the sync.
struct SyncFault {
  enum class Kind {
    kUnreadable,      // the file cannot be read: `detail` the system's reason
    kFewerEvents,     // it holds events up to `seq`, the head office up to `held_seq`
    kLineHeldBack,    // `line`, a write cut short that is whole: not sent, the lines after it are
    kLinePassedOver,  // `line` is no event (a write cut short) and was passed over
    kChainBroken,     // `line` breaks the chain (`detail`): nothing from it on was sent
    kOtherEventHeld,  // `line` (seq `seq`) is not the event the head office holds under it
    kStoreRefused,    // the store refused the file (`detail`): nothing more of it was sent
    kSetAside,        // the store kept `line` as text, not as an event (`detail`)
    kGone,            // the head office has events of the file up to `held_seq`; it is gone
  };
  Kind kind = Kind::kUnreadable;
  std::filesystem::path file;
  std::size_t line = 0;
  std::string detail;
  std::int64_t seq = 0;
  std::int64_t held_seq = 0;
};

bool FailsSync(const SyncFault& fault);

struct SyncedFile {
  std::string journal;  // the file's name in journal/
  std::int64_t added = 0;
};

struct SyncResult : Reported {
  std::string site;
  std::size_t journal_files = 0;  // the files found in journal/
  std::vector<SyncedFile> files;  // those the store took, in order of name
  std::vector<SyncFault> faults;  // in the order they were met
  std::size_t employees = 0;      // in the snapshot
  // What stopped the sync after it began sending (the store failed, the snapshot could not be
  // read): what was sent before stays sent, the snapshot was not sent.
  std::optional<std::string> stopped;

  std::int64_t Added() const;
  bool Complete() const;  // nothing failed
};

// Refused before anything is sent: a bad site name (bad usage), no journal, a site not bound to
// the store's role, a store that cannot be opened.
Outcome<SyncResult> Sync(const Context& context, const SyncArgs& args, const StoreOpener& open);

}  // namespace ferrow::ops
