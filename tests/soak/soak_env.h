// What the long random runs share: whether the build is sanitized (the runs
// are shorter there) and their settings from the environment.
#pragma once

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TILVERO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TILVERO_UNDER_ASAN 1
#endif
#endif

namespace tilvero::testing {

inline std::uint64_t envNumber(const char* name, std::uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

}  // namespace tilvero::testing
