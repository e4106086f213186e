// Growing the buffer's storage.
#include "text/output_buffer.h"

#include <algorithm>

void OutputBuffer::grow(size_t bytes) {
  constexpr size_t kLeastCapacity = 4096;
  // Doubling keeps repeated appends cheap; size_ + bytes ensures the reservation fits.
  const size_t capacity = std::max({2 * capacity_, size_ + bytes, kLeastCapacity});
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
  // Only committed bytes are copied.
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}
