#pragma once
// nlohmann's JSON library with the program's one value type (ordered_json) compiled once, in
// json_instances.cpp: every other unit takes the value type, its reader and its writer from
// there instead of compiling a copy of its own, which would cost each unit seconds of compile
// time and megabytes of object code. Include this in place of <nlohmann/json.hpp>.

#include <string>

#include <nlohmann/json.hpp>

// Each class of the library that every user of ordered_json would otherwise instantiate: the
// value, its object, its readers (from a text in memory or a std::string) and its writer.
// clang-format off
#define HX_JSON_INSTANCES(instance)                                                           \
  instance(class basic_json<ordered_map>)                                                     \
  instance(struct ordered_map<std::string, ordered_json>)                                     \
  instance(class detail::serializer<ordered_json>)                                            \
  instance(class detail::output_string_adapter<char, std::string>)                            \
  instance(class detail::lexer<ordered_json, detail::iterator_input_adapter<const char*>>)    \
  instance(class detail::lexer<ordered_json,                                                  \
                               detail::iterator_input_adapter<std::string::const_iterator>>)  \
  instance(class detail::parser<ordered_json, detail::iterator_input_adapter<const char*>>)   \
  instance(class detail::parser<ordered_json,                                                 \
                                detail::iterator_input_adapter<std::string::const_iterator>>) \
  instance(class detail::json_sax_dom_parser<ordered_json>)                                   \
  instance(class detail::json_sax_dom_callback_parser<ordered_json>)                          \
  instance(class detail::iter_impl<const ordered_json>)                                       \
  instance(class detail::iteration_proxy<detail::iter_impl<const ordered_json>>)              \
  instance(class detail::iteration_proxy_value<detail::iter_impl<const ordered_json>>)        \
  instance(class detail::json_ref<ordered_json>)
// clang-format on

#define HX_JSON_EXTERN_INSTANCE(...) extern template __VA_ARGS__;

NLOHMANN_JSON_NAMESPACE_BEGIN
HX_JSON_INSTANCES(HX_JSON_EXTERN_INSTANCE)
NLOHMANN_JSON_NAMESPACE_END
