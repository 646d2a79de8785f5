// What ferrow-admin prints for list and show, as text.
#pragma once

#include <string>

#include "ferrow/ops/list.h"
#include "ferrow/ops/show.h"

namespace ferrow::admin {

// "out", or "in since 08:00, zone 3 (Shipping)".
std::string StatusText(const ops::Employee& employee, const ZoneNames& names);

std::string ListText(const ops::ListResult& listed);
std::string ShowText(const ops::ShowResult& shown);

}  // namespace ferrow::admin
