#include "base/AudioBlock.h"

#include "base/VideoFrame.h"

#include <algorithm>
#include <bit>

namespace vellmore {

std::shared_ptr<AudioBlock> AudioBlock::make(int frames, HostTime time)
{
    auto block = std::make_shared<AudioBlock>();
    block->time = time;
    block->m_frames = std::max(0, frames);
    // Rounded up, so that blocks of uneven lengths still reuse one another's memory.
    const std::size_t bytes = std::bit_ceil(std::size_t(block->m_frames) * channels * sizeof(float));
    block->m_samples = std::reinterpret_pointer_cast<float>(pooledBytes(bytes));
    std::ranges::fill(block->samples(), 0.0f);
    return block;
}

} // namespace vellmore
