/*
 * Looks up parameters, headers and cookies of a request by name and replaces headers of a
 * response. A missing name reads as an empty string, so HasParam and HasHeader are there to tell
 * missing from empty. Header names are compared without case, but parameter and cookie names must
 * match exactly.
 */
#include "ferrow/web/http_exchange.h"

#include <algorithm>
#include <cctype>

namespace ferrow::admin::web {
namespace {

// std::tolower is undefined for negative values other than EOF, so the byte is made unsigned
// first.
unsigned char Lower(char c) {
  return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

template <typename Map>
std::string FirstOf(const Map& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? std::string() : it->second;
}

}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

std::string HttpRequest::Param(std::string_view name) const {
  // Presence decides, not content: a query with "q=" hides the form's q and gives an empty string.
  if (query.contains(name)) return FirstOf(query, name);
  return FirstOf(form, name);
}

std::vector<std::string> HttpRequest::Params(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto* map : {&query, &form}) {
    const auto [from, to] = map->equal_range(name);
    for (auto it = from; it != to; ++it) values.push_back(it->second);
  }
  return values;
}

bool HttpRequest::HasParam(std::string_view name) const {
  return query.contains(name) || form.contains(name);
}

std::string HttpRequest::Header(std::string_view name) const { return FirstOf(headers, name); }

bool HttpRequest::HasHeader(std::string_view name) const { return headers.contains(name); }

std::string HttpRequest::Cookie(std::string_view name) const { return FirstOf(cookies, name); }

void HttpResponse::SetHeader(const std::string& name, const std::string& value) {
  // Two names are the same when neither orders before the other, so "content-type" replaces
  // "Content-Type".
  const HeaderNameLess less;
  const auto same = [&](const auto& header) {
    return !less(header.first, name) && !less(name, header.first);
  };
  std::erase_if(headers, same);
  headers.emplace_back(name, value);
}

}  // namespace ferrow::admin::web
