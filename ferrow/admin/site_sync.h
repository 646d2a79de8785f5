// `ferrow-admin sync`: sends a site's journal events not yet sent, and a snapshot of its
// employees and zone names, to the head office's event store. Each journal file's chain is
// checked as it is read: the events before a break are sent, nothing from the break on, and the
// break is named (file and line). An unfinished last line is a punch being written right now: it
// waits for the next run. A file that no longer holds what the head office has from it (fewer
// events, or another text under a seq already sent) is named and nothing more of it is sent;
// so is a file the head office has events from that is gone.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "ferrow/headoffice/event_store.h"

namespace ferrow::admin {

// A site's name as the head office keys it: 1 to 64 characters, none of them a control
// character, no blank at either end; refused as bad usage otherwise. Names that differ only in
// case are one site to the head office, which refuses the second.
void CheckSiteName(std::string_view site);

// The employees and zone names of the data directory, as the head office keeps them.
headoffice::SiteSnapshot ReadSnapshot(const std::filesystem::path& data_dir, std::ostream& warn);

// Returns the exit code: 0 everything sent, 1 a file could not be read or a chain is broken
// (the rest still sent). Failures of the store (PgError) are thrown.
int SyncSite(const std::filesystem::path& data_dir, std::string_view site,
             headoffice::EventStore& store, std::ostream& out, std::ostream& err);

}  // namespace ferrow::admin
