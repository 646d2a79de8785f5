// What ferrow-admin check prints: every finding on a line, and a failure when there is one.
#pragma once

#include "ferrow/admin/printed.h"
#include "ferrow/ops/check.h"

namespace ferrow::admin {

Printed CheckPrinted(const ops::Outcome<ops::CheckResult>& checked);

}  // namespace ferrow::admin
