/*
 * Puts together the pay rules of a report in layers: the defaults, then a rules file if one is
 * given, then single settings in their order. Completeness is checked only after the last layer,
 * so a setting may supply what the file leaves out.
 */
#include "ferrow/ops/report_rules.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "ferrow/data/data_files.h"

namespace ferrow::ops {
namespace {

// A rules file is a few lines: anything larger is not one.
constexpr std::streamsize kLargestRulesFile = std::streamsize{64} * 1024;

std::string ReadRulesText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    admin::Fail(admin::FileMessage(file, "cannot read the rules",
                                   std::error_code(errno, std::generic_category())));
  }
  // One byte more than the limit is asked for, which tells a file of exactly 65536 bytes,
  // accepted, from a larger one without reading the rest.
  std::string text(static_cast<std::size_t>(kLargestRulesFile) + 1, '\0');
  in.read(text.data(), kLargestRulesFile + 1);
  // A file shorter than the buffer sets the end and fail bits but not bad, so the normal short
  // read passes and gcount gives the true size.
  if (in.bad()) admin::Fail(admin::FileMessage(file, "cannot read the rules"));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > static_cast<std::size_t>(kLargestRulesFile)) {
    admin::BadUsage(admin::FileMessage(file, "larger than a rules file (64 KiB)"));
  }
  return text;
}

}  // namespace

admin::PayRules ReportRules(const std::optional<std::filesystem::path>& file,
                            const std::vector<RuleSetting>& settings) {
  admin::PayRules rules;
  if (file) {
    const admin::RulesFile read = admin::ParseRulesFile(ReadRulesText(*file));
    if (!read.errors.empty()) {
      std::string message;
      for (const admin::RulesFileError& e : read.errors) {
        // Every error of the file goes into one message, a line each, such as "rules:3: TEXT". An
        // error whose line is 0 belongs to no line and gets no number.
        message += (message.empty() ? "" : "\n") + file->string() +
                   (e.line > 0 ? ":" + std::to_string(e.line) : "") + ": " + e.text;
      }
      admin::BadUsage(message);
    }
    rules = read.rules;
  }
  for (const RuleSetting& s : settings) {
    if (auto error = admin::SetRule(rules, s.key, s.value)) {
      admin::BadUsage("--" + s.key + " " + s.value + ": " + *error);
    }
  }
  if (const std::string missing = admin::MissingRule(rules); !missing.empty()) {
    admin::BadUsage("pay rules: " + missing);
  }
  return rules;
}

std::optional<std::filesystem::path> SiteRulesFile(const std::filesystem::path& data_dir) {
  std::error_code ec;
  const std::filesystem::path file = data_dir / kSiteRulesFileName;
  // With the error code given, exists does not throw; a path that cannot be examined counts as no
  // rules file.
  if (std::filesystem::exists(file, ec)) return file;
  return std::nullopt;
}

}  // namespace ferrow::ops
