// What ferrow-admin exceptions prints: a table, or CSV (RFC 4180, UTF-8) with a header row;
// and the sentence of a dismissal.
#pragma once

#include <string>

#include "ferrow/ops/dismiss.h"
#include "ferrow/ops/exceptions.h"

namespace ferrow::admin {

std::string ExceptionsText(const ops::ExceptionsResult& result);
std::string ExceptionsCsv(const ops::ExceptionsResult& result);
std::string DoneText(const ops::DismissResult& dismissed);

}  // namespace ferrow::admin
