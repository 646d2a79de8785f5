/*
 * Builds one SVG string from the bars: frame and title, base line, bars with their figures and
 * labels, then the optional limit line. Heights share one scale, set by the largest bar or the
 * limit, whichever is higher. SVG's y axis points down, so tops are found by subtracting from the
 * base line.
 */
#include "ferrow/web/bar_chart.h"

#include <algorithm>

#include "ferrow/data/timesheet.h"
#include "ferrow/web/html.h"

namespace ferrow::admin::web {
namespace {

constexpr int kBarWidth = 64;
constexpr int kGap = 24;
constexpr int kPlotHeight = 180;
constexpr int kTop = 22;     // room for the figures above the bars
constexpr int kBottom = 22;  // room for the labels
constexpr int kLeft = 8;

std::string Number(int n) { return std::to_string(n); }

}  // namespace

std::string BarChartSvg(const std::vector<Bar>& bars, const std::string& title,
                        std::optional<int> limit) {
  const int count = static_cast<int>(bars.size());
  // Two bars give 8 * 2 + 2 * 88 = 192. An empty chart keeps the room of one bar.
  const int width = kLeft * 2 + std::max(count, 1) * (kBarWidth + kGap);
  const int height = kTop + kPlotHeight + kBottom;
  // Starting at 1 or more prevents a division by zero, and counting the limit keeps its line
  // inside the plot.
  int highest = std::max(1, limit.value_or(0));
  for (const Bar& b : bars) highest = std::max(highest, b.hundredths);
  std::string svg =
      "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"" +
      Number(width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(width) + " " +
      Number(height) + "\" aria-label=\"" + Escape(title) + "\"><title>" + Escape(title) +
      "</title>";
  svg += "<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(kTop + kPlotHeight) + "\" x2=\"" +
         Number(width - kLeft) + "\" y2=\"" + Number(kTop + kPlotHeight) +
         "\" stroke=\"#b9c0cc\"/>";
  for (int i = 0; i < count; ++i) {
    const Bar& b = bars[i];
    // Multiplies first, as integer division would otherwise give 0 for bars below the highest:
    // 3000 of 4000 gives 135.
    const int bar_height = b.hundredths * kPlotHeight / highest;
    // Half a gap on each side: bars start at 20, 108, 196.
    const int x = kLeft + i * (kBarWidth + kGap) + kGap / 2;
    const int y = kTop + kPlotHeight - bar_height;
    const int middle = x + kBarWidth / 2;
    svg += "<g class=\"bar\" data-label=\"" + Escape(b.label) + "\" data-hours=\"" +
           HoursText(b.hundredths) + "\">";
    svg += "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(kBarWidth) +
           "\" height=\"" + Number(bar_height) + "\" rx=\"3\" fill=\"#1f5fbf\"/>";
    svg += "<text x=\"" + Number(middle) + "\" y=\"" + Number(y - 5) +
           "\" font-size=\"13\" text-anchor=\"middle\" fill=\"#1d2330\">" +
           HoursText(b.hundredths) + "</text>";
    svg += "<text x=\"" + Number(middle) + "\" y=\"" + Number(height - 6) +
           "\" font-size=\"13\" text-anchor=\"middle\" fill=\"#5b6475\">" + Escape(b.label) +
           "</text></g>";
  }
  if (limit) {
    // Same scale as the bars; drawn last, so the line lies over them.
    const int y = kTop + kPlotHeight - *limit * kPlotHeight / highest;
    svg += "<g class=\"limit\" data-hours=\"" + HoursText(*limit) + "\"><line x1=\"" +
           Number(kLeft) + "\" y1=\"" + Number(y) + "\" x2=\"" + Number(width - kLeft) +
           "\" y2=\"" + Number(y) +
           "\" stroke=\"#b3261e\" stroke-width=\"2\" stroke-dasharray=\"6 4\"/><text x=\"" +
           Number(width - kLeft) + "\" y=\"" + Number(y - 5) +
           "\" font-size=\"13\" text-anchor=\"end\" fill=\"#b3261e\">overtime after " +
           HoursText(*limit) + "</text></g>";
  }
  return svg + "</svg>";
}

}  // namespace ferrow::admin::web
