/*
 * Scores how well a pattern fits inside a string and filters or ranks a list by that score. The
 * walker tries the placements recursively and keeps the best total; fuzzy_score starts it and
 * returns its result, and fuzzy_list calls that for each string, sorts if asked and keeps the
 * matches.
 */
#include "zorim_fuzzy.h"

#include <algorithm>

namespace zorim {
namespace {

bool ch_is_lower(unsigned char ch) { return ch >= 'a' && ch <= 'z'; }
bool ch_is_upper(unsigned char ch) { return ch >= 'A' && ch <= 'Z'; }
unsigned char ch_to_upper(unsigned char ch) { return ch_is_lower(ch) ? ch - 32 : ch; }
// Case is ignored for the 26 ASCII letters only; other bytes must be equal.
bool chs_same(unsigned char ch0, unsigned char ch1) { return ch_to_upper(ch0) == ch_to_upper(ch1); }
bool ch_is_separator(unsigned char ch) { return ch == '-' || ch == '_' || ch == '.' || ch == ' '; }

// Exhaustive search over every placement of the pattern's bytes at strictly
// increasing target positions; patterns and targets are command-sized, so
// the few hundred visits need no pruning.
struct walker {
  std::string_view pattern;
  std::string_view target;
  int64_t best_score;
  bool match_f = false;

  void walk(size_t p_idx_i, size_t t_idx_i, int64_t score_i) {
    const int64_t t_len = static_cast<int64_t>(target.size());
    // An empty pattern lands here at once, so it matches any target with minus the target's
    // length.
    if (p_idx_i == pattern.size()) {
      match_f = true;
      if (score_i - t_len > best_score) best_score = score_i - t_len;
      return;
    }
    for (size_t t_idx = t_idx_i; t_idx < target.size(); ++t_idx) {
      unsigned char cur = target[t_idx];
      if (!chs_same(cur, pattern[p_idx_i])) continue;
      const int64_t t = static_cast<int64_t>(t_idx);
      // Integer division: index 0 earns 60, index 1 earns 30 - 1 = 29, index 2 earns 20 - 2 = 18.
      int64_t score = 60 / (t + 1) - t;
      if (t_idx > 0) {
        unsigned char prev = target[t_idx - 1];
        if (ch_is_separator(prev)) score += 30;
        if (ch_is_lower(prev) && ch_is_upper(cur)) score += 30;
        if (p_idx_i > 0 && chs_same(prev, pattern[p_idx_i - 1])) score += 10;
      }
      walk(p_idx_i + 1, t_idx + 1, score_i + score);
    }
  }
};

}  // namespace

std::pair<int64_t, bool> fuzzy_score(std::string_view pattern, std::string_view target) {
  // This floor is what a failed match returns. For "b" in "ab" the sole placement gives 29 - 2 =
  // 27, above the floor of -4.
  walker w{pattern, target, -2 * static_cast<int64_t>(target.size())};
  w.walk(0, 0, 0);
  return {w.best_score, w.match_f};
}

std::vector<std::string> fuzzy_list(std::string_view pattern, std::span<const std::string> list,
                                    int64_t rtn_len, bool sort_en) {
  std::vector<entry> entries;
  for (const std::string& l_str : list) {
    auto [score, match] = fuzzy_score(pattern, l_str);
    entries.push_back({l_str, score, match});
  }
  if (sort_en) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const entry& a, const entry& b) { return a.e_score > b.e_score; });
  }
  std::vector<std::string> rtn_strs;
  for (const entry& e : entries) {
    // Tested before adding, so a zero or negative rtn_len yields an empty result.
    if (static_cast<int64_t>(rtn_strs.size()) >= rtn_len) break;
    if (e.e_match) rtn_strs.push_back(e.e_str);
  }
  return rtn_strs;
}

}  // namespace zorim
