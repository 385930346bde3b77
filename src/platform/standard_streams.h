#pragma once
// The process's standard output and error as streams, for default arguments of functions that
// write diagnostics: a header that names them needs only <iosfwd>, not <iostream>.

#include <iosfwd>

namespace hx::platform {

std::ostream& standard_output();
std::ostream& standard_error();

}  // namespace hx::platform
