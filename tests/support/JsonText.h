#pragma once
// The JSON the programs print, read back in the tests. nlohmann-json's parser
// is compiled once, in the support library: instantiated in each test file it
// was about a third of that file's compile time with the sanitizers.

#include <istream>
#include <string>

#include <nlohmann/json.hpp>

// The value of the text; throws nlohmann::json::parse_error on bad text.
nlohmann::json ParseJson(const std::string& text);
nlohmann::json ParseJson(std::istream& in);
// The value of the text, or a discarded value (is_discarded()) on bad text.
nlohmann::json ParseJsonOrDiscarded(const std::string& text);
