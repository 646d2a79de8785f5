// The pay rules a report applies (data/pay_rules.h): a rules file's, then each setting given
// beside it over the file's. The site's own file is `rules` in the data directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/data/pay_rules.h"

namespace ferrow::ops {

inline constexpr const char* kSiteRulesFileName = "rules";

// One setting as the rules file writes it: {"round", "15"}.
struct RuleSetting {
  std::string key;
  std::string value;
};

// Throws bad usage naming the file and line of each error of the file, or the option (`--KEY`)
// of a setting; a file that cannot be read fails.
admin::PayRules ReportRules(const std::optional<std::filesystem::path>& file,
                            const std::vector<RuleSetting>& settings);

// The data directory's rules file when it has one.
std::optional<std::filesystem::path> SiteRulesFile(const std::filesystem::path& data_dir);

}  // namespace ferrow::ops
