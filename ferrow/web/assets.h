// The console's static files, built into the program so that nothing is fetched from
// elsewhere: the style sheet and the Now page's refresh script.
#pragma once

#include <optional>
#include <string_view>

namespace ferrow::admin::web {

struct Asset {
  std::string_view content_type;
  std::string_view body;
};

// The file served at /static/NAME; nullopt for any other name.
std::optional<Asset> FindAsset(std::string_view name);

// How often the Now page asks for its rows again.
inline constexpr int kNowRefreshSeconds = 3;

}  // namespace ferrow::admin::web
