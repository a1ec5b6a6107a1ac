// The one decimal form of a 64-bit float used wherever the host writes a
// float as text (canonical JSON, reader messages): the shortest digits that
// read back as the same value, positional with ".0" for whole numbers when the
// decimal exponent is from -5 to 15, else "d.ddde±x".
#pragma once

#include <string>

namespace pm {

// 1.0 -> "1.0", 12.5 -> "12.5", 1e16 -> "1e+16", 1.5e-7 -> "1.5e-7",
// -0.0 -> "-0.0". Not-a-number and infinities, which JSON cannot hold, give
// "NaN", "inf" and "-inf".
std::string float_text(double value);

// The double that a 32-bit float's own shortest digits denote, so 0.1f is
// written as 0.1 and not as the digits of its widened double.
double float_as_written(float value);

}  // namespace pm
