// The field solver and the turn model are built only with Eigen's headers;
// a build without them answers "built without Eigen", and a test of their
// figures has nothing to check there.
#pragma once

#include <gtest/gtest.h>

#include "zorim_field.h"

#define ZORIM_NEEDS_SOLVERS()                                                      \
  do {                                                                             \
    if (!::zorim::field_solver_available()) GTEST_SKIP() << "built without Eigen"; \
  } while (false)
