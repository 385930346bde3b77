#pragma once
// The management client's diagnostic lines on standard output and standard error. Whatever a
// server sent is escaped by the caller (core/text/line_text.h) before it reaches a line.

#include <functional>
#include <string>
#include <string_view>

namespace hx::management {

enum class Channel { Out, Err };

// Writes one whole line.
void print_line(Channel channel, std::string_view line);

// Sends the lines to `sink` instead (tests); nullptr prints them again.
using LineSink = std::function<void(Channel, std::string)>;
void set_line_sink(LineSink sink);

}  // namespace hx::management
