// Parameterised tests' case records printed by their names: GoogleTest
// prints a record it does not know as raw bytes (pointer values among
// them), so that a failing case would not say which it is. A test file says
// `using testsupport::PrintTo;` beside its case record, in the record's
// namespace, and every record with a `name` member prints as that name.
#pragma once

#include <ostream>
#include <string_view>

namespace testsupport {

template <typename T>
concept NamedCase = requires(const T& c) { std::string_view(c.name); };

template <NamedCase T>
void PrintTo(const T& c, std::ostream* os) {
  *os << std::string_view(c.name);
}

}  // namespace testsupport
