// The walkers place every turn exactly where the model's own placement
// functions put it, bit for bit, for every shape: they are what the design,
// the field, the model file and the drawings all read.
#include "zorim_turns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zorim_calcs.h"

namespace zorim {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(TurnWalker, CoilTurnsAreChokeRxoBitForBit) {
  const coil_winding cases[] = {
      {0.0101393, 0.0001393, 0, 0, 1, 37},       // solenoid
      {0.0051393, 0.0001393, 0, 1, 1, 25},       // spiral
      {0.0101393, 0.0001393, 0, 7, 1, 100},      // donut
      {0.0101393, 0.0001393, 0.003, 4, 3, 41},   // choke along the axis
      {0.0101393, 0.0001393, -0.002, 4, 3, 41},  // choke outward
      {0.0023, 0.0003, 0, 6, 1, 36},             // brooks-like square
      {0.01, 0.0002, 0.001, 3, 5, 4},            // fewer turns than donuts
  };
  for (const coil_winding& w : cases) {
    int64_t i = 0;
    for_each_turn(w, [&](const design_turn& t) {
      const turn_pos p = choke_rxo(w.loop_r, w.wire_r, w.oo, w.ow, w.o, i, w.n);
      EXPECT_TRUE(same_bits(t.r_m, p.r) && same_bits(t.x_m, p.x)) << w.ow << " " << i;
      EXPECT_EQ(t.wire_r_m, w.wire_r);
      EXPECT_EQ(t.winding, 0);
      ++i;
    });
    EXPECT_EQ(i, w.n);
  }
}

TEST(TurnWalker, TransformerTurnsAreDonutRxWithTheSecondaryShifted) {
  const xfmr_winding w{0.0101393, 0.0151393, 0.0001393, 0.0002, 0.004, 5, 3, 12, 7};
  std::vector<design_turn> turns;
  for_each_turn(w, [&](const design_turn& t) { turns.push_back(t); });
  ASSERT_EQ(turns.size(), 19u);
  for (int64_t i = 0; i < 12; ++i) {
    const rx p = donut_rx(w.loop_r, w.wire_r, w.ow, i);
    EXPECT_TRUE(same_bits(turns[i].r_m, p.r) && same_bits(turns[i].x_m, p.x)) << i;
    EXPECT_EQ(turns[i].winding, 0);
  }
  for (int64_t j = 0; j < 7; ++j) {
    const rx p = donut_rx(w.loop2_r, w.wire2_r, w.ow2, j);
    const design_turn& t = turns[12 + j];
    EXPECT_TRUE(same_bits(t.r_m, p.r) && same_bits(t.x_m, p.x + w.oo)) << j;
    EXPECT_EQ(t.wire_r_m, w.wire2_r);
    EXPECT_EQ(t.winding, 1);
  }
}

}  // namespace
}  // namespace zorim
