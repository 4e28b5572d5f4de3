/*
 * Parses JSON with nlohmann's parser, where bad text either throws or, with exceptions off, gives
 * a discarded value.
 */
#include "tests/support/JsonText.h"

nlohmann::json ParseJson(const std::string& text) { return nlohmann::json::parse(text); }

nlohmann::json ParseJson(std::istream& in) { return nlohmann::json::parse(in); }

nlohmann::json ParseJsonOrDiscarded(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }
