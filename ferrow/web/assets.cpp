/*
 * Keeps the console's style sheet and refresh script as constant text in the program and looks
 * them up by file name. FindAsset compares the name with the entries of kAssets and returns the
 * matching content type and body. The script depends on the markup around it: it needs an element
 * with the id now-rows whose data-refresh-seconds attribute gives the interval, and it stops at
 * once when that element is absent. An element with the id now-updated is optional and receives
 * the browser's local time after a successful refresh. The strings are constants, so nothing has
 * to be loaded or set up before the first lookup.
 */
#include "ferrow/web/assets.h"

#include <array>

namespace ferrow::admin::web {
namespace {

// The raw string hands \25B2 to the browser as a CSS escape. Media queries add no specificity, so
// the narrow-screen blocks must follow the base rules they override. At the usual 16px default
// font size they start at 640px and 600px. In the card layout a cell takes its label from
// data-label, but tables of class "days" are labelled by column position, so moving a column there
// means changing the nth-child rules. The "Overtime" label for column 4 has the same specificity
// as the "Hours" label for the last cell and wins by coming later.
constexpr std::string_view kStyle = R"css(
:root { --ink: #1d2330; --muted: #5b6475; --line: #d8dce4; --accent: #1f5fbf; --warn: #b3261e;
        --bg: #f5f6f8; }
* { box-sizing: border-box; }
body { margin: 0; font: 16px/1.45 system-ui, sans-serif; color: var(--ink); background: var(--bg); }
header { background: #1d2330; color: #fff; padding: .6rem 1rem; display: flex; flex-wrap: wrap;
         align-items: center; gap: .4rem 1.2rem; }
header .brand { font-weight: 700; letter-spacing: .02em; }
header nav { display: flex; flex-wrap: wrap; gap: .2rem .9rem; flex: 1; }
header a { color: #cfe0ff; text-decoration: none; }
header a.current { color: #fff; border-bottom: 2px solid #fff; }
header form { margin: 0; display: flex; align-items: center; gap: .5rem; }
header .who { color: #cfd5e0; font-size: .9rem; }
main { max-width: 70rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.5rem; margin: .3rem 0 1rem; }
h2 { font-size: 1.15rem; margin: 1.6rem 0 .6rem; }
.card { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 1rem;
        margin-bottom: 1rem; }
.card > h2:first-child { margin-top: 0; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { text-align: left; padding: .4rem .6rem; border-bottom: 1px solid var(--line);
         overflow-wrap: anywhere; }
td.num { white-space: nowrap; }
table.days td:last-child, table.days[class*=overtime] td:nth-child(n+2) {
  text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
th a { color: inherit; }
th[aria-sort] a::after { content: " \25B2"; }
th { font-size: .85rem; color: var(--muted); font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
tr.total td { font-weight: 700; }
tr.forgotten td { background: #fdecea; }
#periods th, #periods td { overflow-wrap: normal; }
#periods td:nth-child(-n+3) { white-space: nowrap; }
.badge { display: inline-block; font-size: .8rem; padding: .05rem .45rem; border-radius: 999px;
         background: var(--warn); color: #fff; margin-left: .4rem; }
.muted { color: var(--muted); }
.notice { border-left: 4px solid var(--accent); background: #eaf1fc; padding: .6rem .8rem;
          margin-bottom: 1rem; white-space: pre-wrap; }
.error { border-left: 4px solid var(--warn); background: #fdecea; padding: .6rem .8rem;
         margin-bottom: 1rem; white-space: pre-wrap; }
pre { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: .8rem;
      font-size: .85rem; white-space: pre-wrap; overflow-wrap: anywhere; }
.hidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%);
          white-space: nowrap; }
.status .state { font-size: 1.1rem; margin: 0 0 .6rem; }
dl.figures { display: flex; flex-wrap: wrap; gap: .4rem 2rem; margin: 0; }
dl.figures dt { font-size: .85rem; color: var(--muted); }
dl.figures dd { margin: 0; font-weight: 600; }
details.sheet { background: #fff; border: 1px solid var(--line); border-radius: 8px;
                padding: .45rem .8rem; margin-bottom: .4rem; }
details.sheet > summary { cursor: pointer; }
details.sheet .sum { float: right; font-variant-numeric: tabular-nums; font-weight: 600; }
details.sheet[open] > summary { margin-bottom: .5rem; }
details.row-fix > summary { cursor: pointer; color: var(--accent); }
details.row-fix[open] { margin: .3rem 0 .6rem; }
a.badge { text-decoration: none; }
details.fixes { margin-bottom: 1rem; }
details.fixes > summary { cursor: pointer; font-weight: 600; padding: .6rem .8rem; background: #fff;
                          border: 1px solid var(--line); border-radius: 8px; }
details.fixes[open] > summary { margin-bottom: .6rem; }
form.fix { display: grid; gap: .5rem; max-width: 32rem; }
form.inline { display: flex; flex-wrap: wrap; gap: .5rem; align-items: end; }
label { display: grid; gap: .15rem; font-size: .9rem; color: var(--muted); }
input[type=text], input[type=password], input[type=search], select { font: inherit; padding: .4rem .5rem;
    border: 1px solid #b9c0cc; border-radius: 6px; background: #fff; color: var(--ink); }
fieldset { border: 1px solid var(--line); border-radius: 6px; display: flex; flex-wrap: wrap;
           gap: .3rem .9rem; }
fieldset label { display: flex; gap: .3rem; align-items: center; color: var(--ink); }
button { font: inherit; padding: .45rem 1rem; border: 0; border-radius: 6px; background: var(--accent);
         color: #fff; cursor: pointer; justify-self: start; }
button.danger { background: var(--warn); }
header button { background: transparent; border: 1px solid #8da2c5; padding: .2rem .7rem; }
.login { max-width: 22rem; margin: 12vh auto; }
.chart { display: block; max-width: 100%; height: auto; }
.grid2 { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(20rem, 100%), 1fr));
         gap: 1rem; align-items: start; margin-top: 1rem; }
@media (max-width: 40rem) {
  main { padding: .6rem; }
  th, td { padding: .35rem .4rem; }
  header nav { order: 3; flex-basis: 100%; }
  header form { margin-left: auto; }
}
/* Below phone width a table is a list of cards, one a row, each cell labelled with its column;
   the header row stays for screen readers only. */
@media (max-width: 37.5rem) {
  table, tbody, tr, td { display: block; width: 100%; }
  table { background: transparent; }
  thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip-path: inset(50%); }
  tr { background: #fff; border: 1px solid var(--line); border-radius: 8px;
       padding: .35rem .7rem; margin-bottom: .5rem; }
  tr.total { background: #eef1f6; }
  td, td.num { display: flex; justify-content: space-between; gap: 1rem; border: 0;
               padding: .2rem 0; text-align: right; }
  td[data-label]::before { content: attr(data-label); color: var(--muted); font-size: .85rem;
                           font-weight: 600; text-align: left; flex: none; }
  table.days td::before { color: var(--muted); font-size: .85rem; font-weight: 600;
                         text-align: left; flex: none; }
  table.days td:nth-child(1)::before { content: "Date"; }
  table.days td:nth-last-child(1)::before { content: "Hours"; }
  table.days.week td:nth-child(1)::before, table.days.week-overtime td:nth-child(1)::before {
    content: "Week"; }
  table.date-zone td:nth-child(2)::before { content: "Zone"; }
  table.week-overtime td:nth-child(2)::before, table.date-overtime td:nth-child(2)::before {
    content: "Hours"; }
  table.week-overtime td:nth-child(3)::before, table.date-overtime td:nth-child(3)::before {
    content: "Regular"; }
  table.week-overtime td:nth-child(4)::before, table.date-overtime td:nth-child(4)::before {
    content: "Overtime"; }
  td:empty { display: none; }
  td:not([data-label]) { display: block; text-align: left; }
}
)css";

// Replaces the rows of the Now table every few seconds; a signed-out answer goes to the login.
constexpr std::string_view kNowScript = R"js(
(function () {
  var body = document.getElementById('now-rows');
  if (!body) return;
  var every = Number(body.getAttribute('data-refresh-seconds')) * 1000;
  function refresh() {
    fetch('/now/rows', { credentials: 'same-origin', cache: 'no-store' }).then(function (r) {
      if (r.status === 401) { window.location.href = '/login'; return null; }
      return r.ok ? r.text() : null;
    }).then(function (html) {
      if (html !== null) {
        body.innerHTML = html;
        var stamp = document.getElementById('now-updated');
        if (stamp) stamp.textContent = new Date().toLocaleTimeString();
      }
    }).catch(function () {}).finally(function () { setTimeout(refresh, every); });
  }
  setTimeout(refresh, every);
})();
)js";

// The array size is written out: a third entry needs a 3 here, while a size larger than the list
// would add entries with empty names that an empty request name would match. In now.js the next
// timer is set in finally, after the request has settled, so slow answers never overlap, and a
// failed request is followed by another try. An interval of 3 seconds becomes 3000 ms. Answers
// other than 401 that are not ok leave the old rows in place. The reply goes in through innerHTML,
// so /now/rows has to answer with finished table rows, not with data.
constexpr std::array<std::pair<std::string_view, Asset>, 2> kAssets{{
    {"style.css", {"text/css; charset=utf-8", kStyle}},
    {"now.js", {"text/javascript; charset=utf-8", kNowScript}},
}};

}  // namespace

// The name must match exactly, including case: "style.css" is found, "Style.css" and
// "/static/style.css" are not. With two entries a linear scan is enough, and the order of the
// table doesn't matter as long as the names differ; with a duplicate the first would win.
std::optional<Asset> FindAsset(std::string_view name) {
  for (const auto& [asset_name, asset] : kAssets) {
    // Copies two string views, not the text. They point into string literals, so the result stays
    // valid for the whole run, and `name` has to live only until the call returns.
    if (asset_name == name) return asset;
  }
  // An empty optional lets the caller tell an unknown name from a file with an empty body.
  return std::nullopt;
}

}  // namespace ferrow::admin::web
