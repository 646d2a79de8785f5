// HTML text: every text that comes from a file or a request reaches a page through Escape, so
// that a name such as "<script>" is shown as written and never read as markup.
#pragma once

#include <string>
#include <string_view>

namespace ferrow::admin::web {

// The text with & < > " ' as character references; safe in element content and in quoted
// attribute values.
std::string Escape(std::string_view text);

// <input type="hidden" name="csrf" value="...">: the session's token for a form that changes
// something.
std::string CsrfField(std::string_view csrf);

// A query-string or form value: letters, digits and -._~ as they are, every other byte as %XX.
std::string UrlEncode(std::string_view text);

}  // namespace ferrow::admin::web
