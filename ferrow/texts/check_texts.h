// What ferrow-admin check and verify print: every finding or difference on a line, and a
// failure when there is one.
#pragma once

#include "ferrow/ops/check.h"
#include "ferrow/ops/verify.h"
#include "ferrow/texts/printed.h"

namespace ferrow::admin {

Printed CheckPrinted(const ops::Outcome<ops::CheckResult>& checked);
Printed VerifyPrinted(const ops::Outcome<ops::VerifyResult>& verified);

}  // namespace ferrow::admin
