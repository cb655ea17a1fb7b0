// What the numbers were measured on, and the time-stamp counter's rate for
// turning bytes per second into cycles per byte.
#pragma once

#include <string>

namespace bench {

/// Time-stamp counter ticks per second, measured once; 0 where there is no
/// such counter.
double TscHz();
/// Processor model, core count, compiler and build type, one line.
std::string MachineLine();

} // namespace bench
