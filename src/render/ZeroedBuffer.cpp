#include "render/ZeroedBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

namespace umbrascope::render {

namespace {

// Below this a mapping would round up to a page for little gain.
constexpr std::size_t kMapFrom = 64 * 1024;

}  // namespace

template <class T>
ZeroedBuffer<T>::~ZeroedBuffer() { release(); }

template <class T>
void ZeroedBuffer<T>::release() {
    if (!data_) return;
#if defined(__unix__) || defined(__APPLE__)
    if (mapped_) munmap(data_, size_ * sizeof(T));
    else std::free(data_);
#else
    std::free(data_);
#endif
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

template <class T>
void ZeroedBuffer<T>::growKeeping(std::size_t n) {
    if (n <= size_) return;
    const std::size_t want = std::max(n, size_ + size_ / 2);
#if defined(__linux__)
    // The kernel moves the pages it holds and adds untouched ones: no copy, and the spare
    // room costs nothing until it is written.
    if (mapped_) {
        void* p = mremap(data_, size_ * sizeof(T), want * sizeof(T), MREMAP_MAYMOVE);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        size_ = want;
        return;
    }
#endif
    // Elsewhere a fresh buffer takes a copy; the old one goes with `fresh`.
    ZeroedBuffer fresh;
    fresh.reserveZeroed(want);
    if (size_ > 0) std::memcpy(fresh.data_, data_, size_ * sizeof(T));
    std::swap(data_, fresh.data_);
    std::swap(size_, fresh.size_);
    std::swap(mapped_, fresh.mapped_);
}

template <class T>
void ZeroedBuffer<T>::reserveZeroed(std::size_t n) {
    if (n <= size_) return;
    const std::size_t want = std::max(n, size_ + size_ / 2);
    release();
    const std::size_t bytes = want * sizeof(T);
#if defined(__unix__) || defined(__APPLE__)
    if (bytes >= kMapFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        size_ = want;
        mapped_ = true;
        return;
    }
#endif
    void* p = std::calloc(want, sizeof(T));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    size_ = want;
}

template class ZeroedBuffer<float>;
template class ZeroedBuffer<std::int16_t>;

}  // namespace umbrascope::render
