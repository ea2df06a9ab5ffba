// The fuzzy matcher.
//
// Input: the first byte gives the number of strings asked for (low four
// bits) and whether to sort (high bit); the rest is the pattern and the
// strings, separated by NUL bytes.  The matcher tries every placement of the
// pattern, so the strings are kept command-sized (16 bytes at most), as they
// are in the program; the pattern may be long.
//
// Properties:
// - the whole pattern is placed exactly when its bytes occur in the string
//   in order, letters matching either case;
// - the list holds only matched strings, at most as many as asked for, in
//   the order of the input or, sorted, best score first with ties in input
//   order.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "zorim_fuzzy.h"

namespace {

using zorim_fuzz::check;

unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool in_order(std::string_view pattern, std::string_view s) {
  size_t k = 0;
  for (char c : s) {
    if (k < pattern.size() &&
        upper(static_cast<unsigned char>(c)) == upper(static_cast<unsigned char>(pattern[k]))) {
      ++k;
    }
  }
  return k == pattern.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int64_t rtn_len = data[0] & 0x0F;
  const bool sort_en = (data[0] & 0x80) != 0;
  std::vector<std::string> parts = zorim_fuzz::split_args(data + 1, size - 1, 13);
  const std::string pattern = parts[0];
  std::vector<std::string> list(parts.begin() + 1, parts.end());
  for (std::string& s : list) {
    if (s.size() > 16) s.resize(16);
  }

  struct scored {
    std::string s;
    int64_t score;
    bool match;
  };
  std::vector<scored> all;
  for (const std::string& s : list) {
    auto [score, match] = zorim::fuzzy_score(pattern, s);
    check(match == in_order(pattern, s), "placed exactly when the bytes occur in order",
          pattern + " / " + s);
    all.push_back({s, score, match});
  }

  if (sort_en) {
    std::stable_sort(all.begin(), all.end(),
                     [](const scored& a, const scored& b) { return a.score > b.score; });
  }
  std::vector<std::string> want;
  for (const scored& e : all) {
    if (static_cast<int64_t>(want.size()) < rtn_len && e.match) want.push_back(e.s);
  }
  check(zorim::fuzzy_list(pattern, list, rtn_len, sort_en) == want,
        "the best matches, as many as asked for", pattern);
  return 0;
}
