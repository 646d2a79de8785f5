// The Exceptions page: what needs a supervisor, each missed clock-out a station found and each
// clock-in open longer than the longest shift, with a form that files the shift (the clock-in
// prefilled, the clock-out to type) or dismisses it, each asking for a reason.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ferrow/ops/exceptions.h"
#include "ferrow/web/pages.h"

namespace ferrow::admin::web {

struct ExceptionsView {
  bool journal_on = false;
  std::vector<ops::ExceptionRow> rows;
  ZoneNames zones;
  std::string today;  // YYYY-MM-DD: the work day of a shift whose date the journal lost
};

std::string ExceptionsPage(const Viewer& viewer, const ExceptionsView& view,
                           const std::optional<Notice>& notice);

}  // namespace ferrow::admin::web
