// The processor's features as the editor asks for them, against the
// compiler's own probe (which the programs leave out, for its start-up cost).
#include <gtest/gtest.h>

#include "core/cpu_features.h"

namespace tilvero {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
TEST(CpuFeatures, AgreeWithTheCompilersProbe)
{
    __builtin_cpu_init();
    EXPECT_EQ(cpuHasPopcnt(), __builtin_cpu_supports("popcnt") != 0);
    EXPECT_EQ(cpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}
#endif

}  // namespace tilvero
