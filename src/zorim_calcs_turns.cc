// Turn placement and ids for the fast sums; see zorim_calcs_turns.h.

#include "zorim_calcs_turns.h"

#include <limits>
#include <unordered_map>

#include "zorim_calcs_pool.h"

namespace zorim::fast {

namespace {

// Ids in order of first appearance; false (and no ids) when there are more
// than `limit` distinct patterns.
bool assign_ids(const std::vector<double>& v, size_t limit, std::vector<uint32_t>* id,
                std::vector<double>* val) {
  std::unordered_map<uint64_t, uint32_t> seen;
  id->resize(v.size());
  val->clear();
  for (size_t i = 0; i < v.size(); ++i) {
    auto [it, fresh] = seen.try_emplace(bits_of(v[i]), static_cast<uint32_t>(val->size()));
    if (fresh) {
      if (val->size() == limit) {
        id->clear();
        val->clear();
        return false;
      }
      val->push_back(v[i]);
    }
    (*id)[i] = it->second;
  }
  return true;
}

void index_turns(turn_set* s) {
  assign_ids(s->r, std::numeric_limits<uint32_t>::max(), &s->rid, &s->r_val);
  assign_ids(s->x, kMaxXIds, &s->xid, &s->x_val);
}

}  // namespace

turn_set choke_turns(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  turn_set s;
  s.r = turn_array<double>(N);
  s.x = turn_array<double>(N);
  turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = walk.next();
    s.r[i] = p.r;
    s.x[i] = p.x;
  }
  index_turns(&s);
  return s;
}

// The transformer places its windings with donut_rx alone, the secondary
// moved along the axis by oo.
turn_set xfmr_turns(double loop_r, double wire_r, int64_t ow, int64_t N, bool shifted, double oo) {
  turn_set s;
  s.r = turn_array<double>(N);
  s.x = turn_array<double>(N);
  for (int64_t i = 0; i < N; ++i) {
    rx p = donut_rx(loop_r, wire_r, ow, i);
    if (shifted) p.x = p.x + oo;
    s.r[i] = p.r;
    s.x[i] = p.x;
  }
  index_turns(&s);
  return s;
}

}  // namespace zorim::fast
