// One HTTP exchange as the console's routes see it: the request the transport read (decoded
// query and form, headers, cookies, the peer's address) and the answer the routes give back. No
// HTTP library behind it, so that the routes and their tests need none.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferrow::admin::web {

// Header names compare without case, as HTTP has them.
struct HeaderNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

struct HttpRequest {
  std::string method;  // "GET", "HEAD", "POST", ...
  std::string path;    // decoded, without the query
  std::multimap<std::string, std::string, std::less<>> query;
  std::multimap<std::string, std::string, std::less<>> form;  // a urlencoded body
  std::map<std::string, std::string, HeaderNameLess> headers;
  std::map<std::string, std::string, std::less<>> cookies;
  std::string peer_address;

  // A parameter of the query or, when the query has none of that name, of the form; empty when
  // neither has it.
  std::string Param(std::string_view name) const;
  // Every value of the name, the query's first.
  std::vector<std::string> Params(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  std::string Cookie(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  void SetContent(std::string content, std::string type) {
    body = std::move(content);
    content_type = std::move(type);
  }
  // Replaces a header of that name.
  void SetHeader(const std::string& name, const std::string& value);
};

}  // namespace ferrow::admin::web
