#pragma once
// The page's JSON value, declared without the library's whole header for what only passes one on.
#include <nlohmann/json_fwd.hpp>

namespace serve {
using Json = nlohmann::json;
}  // namespace serve
