// What ferrow-admin sync prints: a line per journal file sent and the site's summary on standard
// output; what it met in the files, and what stopped it, on standard error.
#pragma once

#include "ferrow/ops/sync.h"
#include "ferrow/texts/printed.h"

namespace ferrow::admin {

std::string SyncFaultText(const ops::SyncFault& fault);

Printed SyncPrinted(const ops::Outcome<ops::SyncResult>& synced);

}  // namespace ferrow::admin
