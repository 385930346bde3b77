/*
 * Hands out the global std::cout and std::cerr by reference.
 */
#include "platform/standard_streams.h"

#include <iostream>

namespace hx::platform {

std::ostream& standard_output() {
  return std::cout;
}

std::ostream& standard_error() {
  return std::cerr;
}

}  // namespace hx::platform
