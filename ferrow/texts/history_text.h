// What ferrow-admin history prints: a table in time order, or CSV (RFC 4180, UTF-8).
#pragma once

#include <string>

#include "ferrow/ops/history.h"

namespace ferrow::admin {

std::string HistoryText(const ops::HistoryResult& history);
std::string HistoryCsv(const ops::HistoryResult& history);

}  // namespace ferrow::admin
