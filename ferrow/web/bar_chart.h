// A bar chart as inline SVG, drawn by the server: one bar per label, its height the value in
// hours, the figure above it. Labels are escaped; the chart scales with its container.
#pragma once

#include <string>
#include <vector>

namespace ferrow::admin::web {

struct Bar {
  std::string label;
  int hundredths = 0;  // of an hour
};

std::string BarChartSvg(const std::vector<Bar>& bars, const std::string& title);

}  // namespace ferrow::admin::web
