// A heap buffer aligned for unbuffered I/O (O_DIRECT and FILE_FLAG_NO_BUFFERING want the
// logical sector size at least; 4096 serves every drive). Empty when the allocation fails:
// callers test it before use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace kov {

// Frees what the aligned operator new gave, with the alignment it was given.
struct AlignedFree {
    std::size_t alignment = sizeof(void*);
    void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t(alignment)); }
};

class AlignedBuffer {
public:
    AlignedBuffer() = default;
    // The aligned form of operator new, not aligned_alloc: the C library of mingw-w64 has no
    // aligned_alloc, and this one pairs with its delete on every platform.
    AlignedBuffer(std::size_t alignment, std::size_t size)
        : m_data(nullptr, AlignedFree{std::max<std::size_t>(alignment, sizeof(void*))}) {
        m_data.reset(static_cast<std::uint8_t*>(::operator new(
            size ? size : 1, std::align_val_t(m_data.get_deleter().alignment), std::nothrow)));
    }
    std::uint8_t* get() const { return m_data.get(); }
    explicit operator bool() const { return m_data != nullptr; }

private:
    std::unique_ptr<std::uint8_t, AlignedFree> m_data;
};

}  // namespace kov
