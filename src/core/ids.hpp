#pragma once
#include <string>

namespace vantorix {

// 32 lowercase hex digits of a random version-4 UUID (cryptographic random source).
std::string new_uuid_hex();
// A run id.
inline std::string new_run_id() { return new_uuid_hex(); }

}  // namespace vantorix
