// Growing the queue's room.
#include "io/byte_queue.h"

#include <algorithm>

void ByteQueue::grow(size_t bytes) {
  constexpr size_t kLeastCapacity = 4096;
  const size_t capacity = std::max({2 * capacity_, size_ + bytes, kLeastCapacity});
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}
