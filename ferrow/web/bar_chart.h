// A bar chart as inline SVG, drawn by the server: one bar per label, its height the value in
// hours, the figure above it. Labels are escaped; the chart scales with its container.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ferrow::admin::web {

struct Bar {
  std::string label;
  int hundredths = 0;  // of an hour
};

// `limit` (hundredths) draws a dashed line across at that height: the weekly overtime limit.
std::string BarChartSvg(const std::vector<Bar>& bars, const std::string& title,
                        std::optional<int> limit = std::nullopt);

}  // namespace ferrow::admin::web
