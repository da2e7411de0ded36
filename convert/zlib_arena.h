// Memory for one zlib or libpng stream at a time, kept for the thread's
// life: set-up tables of a quarter megabyte are otherwise mapped, faulted in
// and given back on every conversion, which costs more than compressing a font.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace tilvero::convert {

class StreamArena {
public:
    // The thread's arena, emptied: call at the start of each stream.
    static StreamArena& begin()
    {
        thread_local StreamArena arena;
        arena.used_ = 0;
        return arena;
    }
    void* allocate(std::size_t bytes)
    {
        bytes = (bytes + 15) & ~std::size_t{15};
        if (bytes <= kSize - used_) {
            void* p = memory_.get() + used_;
            used_ += bytes;
            return p;
        }
        return std::malloc(bytes);
    }
    void release(void* p)
    {
        const auto* bytes = static_cast<const unsigned char*>(p);
        if (bytes < memory_.get() || bytes >= memory_.get() + kSize)
            std::free(p);
    }

private:
    static constexpr std::size_t kSize = 512 * 1024;
    StreamArena() : memory_(new unsigned char[kSize]) {}
    std::unique_ptr<unsigned char[]> memory_;
    std::size_t used_ = 0;
};

}  // namespace tilvero::convert
