/*
 * Answers which vector instructions the processor offers by asking the compiler's CPU builtins; on
 * targets other than x86 both answers are negative.
 */
#include "CpuFeatures.h"

namespace umbrek {

std::uint32_t GetCpuFeatures()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse2") ? kCpuSse2 : 0;
#else
    return 0;
#endif
}

bool HaveAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

} // namespace umbrek
