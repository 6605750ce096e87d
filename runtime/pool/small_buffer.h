// A buffer of n elements kept inside its owner for n up to a bound, on the heap beyond: the
// work areas that a routine makes for every row, record or statement it handles (a cache
// record, a change block, a private access area, a statement's text) then take nothing from
// the heap at the usual lengths.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace tavik {

// n elements of a trivially copyable T: inside the object when n <= N, else on the heap.
// The elements are there after assign (zero-filled) or copy; data() before either points at
// the inside storage, whose elements are not set.
template <typename T, std::size_t N>
class SmallBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallBuffer() = default;
  SmallBuffer(const SmallBuffer&) = delete;
  SmallBuffer& operator=(const SmallBuffer&) = delete;
  // Takes the other's elements; the other is left empty.
  SmallBuffer(SmallBuffer&& other) noexcept { take(other); }
  SmallBuffer& operator=(SmallBuffer&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  // n zero-filled elements.
  T* assign(std::size_t n) {
    size_ = n;
    if (n <= N) {
      std::fill_n(inline_.data(), n, T{});
      data_ = inline_.data();
    } else {
      heap_.assign(n, T{});
      data_ = heap_.data();
    }
    return data_;
  }
  // Copies n elements in (no fill).
  void copy(const T* from, std::size_t n) {
    size_ = n;
    data_ = n <= N ? inline_.data() : (heap_.resize(n), heap_.data());
    std::copy_n(from, n, data_);
  }
  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void take(SmallBuffer& other) {
    size_ = other.size_;
    if (other.data_ == other.inline_.data()) {
      std::copy_n(other.inline_.data(), size_, inline_.data());
      data_ = inline_.data();
    } else {
      heap_ = std::move(other.heap_);
      data_ = heap_.data();
    }
    other.size_ = 0;
    other.data_ = other.inline_.data();
  }

  std::array<T, N> inline_;  // filled by assign or copy before use
  std::vector<T> heap_;
  std::size_t size_ = 0;
  T* data_ = inline_.data();
};

}  // namespace tavik
