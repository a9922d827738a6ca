// A heap buffer aligned for unbuffered I/O (O_DIRECT wants the logical sector size at least;
// 4096 serves every drive). Empty when the allocation fails: callers test it before use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kov {

class AlignedBuffer {
public:
    AlignedBuffer() = default;
    AlignedBuffer(std::size_t alignment, std::size_t size) {
        // aligned_alloc wants a size that is a multiple of the alignment.
        alignment = std::max<std::size_t>(alignment, sizeof(void*));
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        m_data.reset(static_cast<std::uint8_t*>(std::aligned_alloc(alignment, rounded ? rounded : alignment)));
    }
    std::uint8_t* get() const { return m_data.get(); }
    explicit operator bool() const { return m_data != nullptr; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> m_data;
};

}  // namespace kov
