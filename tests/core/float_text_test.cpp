#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/float_text.h"

namespace pm {
namespace {

TEST(FloatText, ShortestFormAtTheEdgesOfPositionalNotation) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {100.0, "100.0"},
      {12.5, "12.5"},
      {2.5, "2.5"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-1.5, "-1.5"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {123456.789, "123456.789"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {-2.5e300, "-2.5e+300"},
      {2.5e300, "2.5e+300"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

TEST(FloatText, NonFiniteValuesHaveNames) {
  EXPECT_EQ(float_text(std::nan("")), "NaN");
  EXPECT_EQ(float_text(-std::numeric_limits<double>::infinity()), "-inf");
}

}  // namespace
}  // namespace pm
