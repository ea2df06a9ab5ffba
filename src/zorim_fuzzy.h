// Fuzzy matching of a pattern against strings: the pattern's bytes must
// appear in order; early positions, positions after a separator and at a
// lower-to-upper case boundary, and runs of consecutive bytes score higher.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorim {

struct entry {
  std::string e_str;
  int64_t e_score;
  bool e_match;
};

// (score, whether the whole pattern was placed).
std::pair<int64_t, bool> fuzzy_score(std::string_view pattern, std::string_view target);

// The matched strings of `list`, best first when `sort_en` (ties keep list
// order), at most `rtn_len` of them.
std::vector<std::string> fuzzy_list(std::string_view pattern, std::span<const std::string> list,
                                    int64_t rtn_len, bool sort_en);

}  // namespace zorim
