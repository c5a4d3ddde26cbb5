#include "imaging/blur/BlurLanes.h"

#include "imaging/blur/BlurLanesKernels.h"

#include <algorithm>
#include <atomic>

// On x86-64 with GCC or Clang the kernels also exist compiled for AVX2 (BlurLanesAvx2.cpp), chosen
// once at run time; elsewhere, and on processors without AVX2, the portable kernels run.
#if defined(__GNUC__) && defined(__x86_64__)
#define ORVO_LANES_AVX2 1
#endif

namespace imaging::lanes {

#if ORVO_LANES_AVX2
void blurAvx2(fx::Image& image, const fx::Rect& rect, bool rows, const Window& w, int32_t passes, uint8_t* workspace);
#endif

namespace {
std::atomic<Kernels> selected{Kernels::Best};
}

void selectKernels(Kernels kernels)
{
    selected.store(kernels, std::memory_order_relaxed);
}

bool handles(const Window& w, bool sixteenBit)
{
    if (selected.load(std::memory_order_relaxed) == Kernels::Off)
        return false;
    if (w.radius < 1 || w.mul == 0 || w.mul > UINT32_MAX || w.c < 0)
        return false;
    if (sixteenBit)  // 65535 (2r - 1) < 2^31: the largest stored sample keeps the sums in 32 bits
        return w.shift == 47 && int64_t{65535} * (2 * int64_t{w.radius} - 1) < (int64_t{1} << 31);
    // 255 D < 2^32: h fits 32 bits (the shift-23 product then stays below 2^32 too).
    return (w.shift == 23 || w.shift == 47) && int64_t{255} * w.window < (int64_t{1} << 32);
}

std::size_t workspaceBytes(int32_t length)
{
    return 2 * static_cast<std::size_t>(std::max(length, 0)) * kBlockBytes;
}

void blur(fx::Image& image, const fx::Rect& rect, bool rows, const Window& w, int32_t passes, uint8_t* workspace)
{
#if ORVO_LANES_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && selected.load(std::memory_order_relaxed) == Kernels::Best) {
        blurAvx2(image, rect, rows, w, passes, workspace);
        return;
    }
#endif
    blurWith<Portable>(image, rect, rows, w, passes, workspace);
}

} // namespace imaging::lanes
