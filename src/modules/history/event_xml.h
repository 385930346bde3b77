#pragma once
// The two plain-text readers of one event's XML as wevtutil prints it. They search the text
// instead of parsing it, so a malformed event reads as one without the value.

#include <string>
#include <string_view>

namespace hx::history {

// The value of attribute `attribute` of the first element `element` (<Provider Name='x'/>):
// single quotes tried before double ones. Empty when there is none.
std::string xml_attribute_value(std::string_view event, std::string_view element,
                                std::string_view attribute);

// The trimmed text of <Data Name='field'>...</Data>; a value of "-" counts as none. Empty when
// there is none.
std::string xml_data_field(std::string_view event, std::string_view field);

}  // namespace hx::history
