/*
 * Rewords messages written for the command line so that they fit a form, where there are no
 * options to type. InFormWords makes three passes over a copy: the tails, then the phrases and
 * options in table order, then the capitals. The order of the passes and of the table's rows
 * decides the result.
 */
#include "ferrow/web/form_words.h"

#include <array>
#include <utility>

namespace ferrow::admin::web {
namespace {

// Whole phrases first, so that a phrase is replaced before the option inside it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kFormWords{{
    {"; give --after-approval with --reason to change it after all",
     "; tick \"after approval\" to change it after all"},
    {" (ferrow-admin period list)", ""},
    {"; check --at and --date, or give --force", "; check the clock-out time and the date"},
    {"; check --in and --out, or give --force", "; check the clock-in and clock-out times"},
    {"clock-out or clear the open clock-in first, or remove --force",
     "file its clock-out or clear the open clock-in first, or tick \"even while clocked in\""},
    {"give the zone with --zone Z", "choose the zone"},
    {"give the shift's zone with --zone Z", "choose the shift's zone"},
    {"--zone is only for a clock-in without one",
     "a zone is chosen only for a clock-in without one"},
    {" (--wait SECONDS waits longer)", "; try again in a moment"},
    {"--in and --out are the same time", "the clock-in and clock-out times are the same"},
    {"--at", "the clock-out time"},
    {"--date", "the date"},
    {"--in", "the clock-in time"},
    {"--out", "the clock-out time"},
    {"--slot", "the shift"},
    {"--zones", "the zones"},
    {"--zone", "the zone"},
    {"--first", "the first name"},
    {"--last", "the last name"},
    {"--number", "the number"},
    {"--from", "the first day"},
    {"--to", "the last day"},
}};

// A phrase and the rest of its line, replaced whole: the command it names has a form of its own.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kFormTails{{
    {"; period reopen --from ", "; reopen that pay period first"},
}};

// Takes the position just past a match. A dash or a small letter there means a longer word, so
// "--to" is left alone in "--total"; a space, a digit, a sign or the end of the text lets it be
// replaced.
bool OptionEndsAt(std::string_view text, std::size_t at) {
  return at >= text.size() || !(text[at] == '-' || (text[at] >= 'a' && text[at] <= 'z'));
}

// Runs last because a line may begin with an option: "--date is missing" has no letter to raise
// until it has become "the date is missing". Only a to z at the very start of a line change.
void CapitalizeLines(std::string& text) {
  bool line_start = true;
  for (char& c : text) {
    if (line_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    line_start = c == '\n';
  }
}

}  // namespace

std::string InFormWords(std::string_view message) {
  std::string text(message);
  // The tails must go first: the later pass would turn their "--from" into "the first day", and
  // the phrase would no longer be found.
  for (const auto& [phrase, words] : kFormTails) {
    for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at)) {
      // With no newline left, find gives npos, the largest value, and min brings it down to the
      // text's end. A newline that is found stays, so the next line is kept.
      const std::size_t end = std::min(text.find('\n', at), text.size());
      text.replace(at, end - at, words);
      at += words.size();
    }
  }
  for (const auto& [option, words] : kFormWords) {
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at)) {
      // "--zone" is not the start of "--zones".
      if (!OptionEndsAt(text, at + option.size())) {
        at += option.size();
        continue;
      }
      text.replace(at, option.size(), words);
      // Stepping past the new words keeps them from being matched again by the same row. Later
      // rows do search them, so a replacement must not contain an option.
      at += words.size();
    }
  }
  CapitalizeLines(text);
  return text;
}

}  // namespace ferrow::admin::web
