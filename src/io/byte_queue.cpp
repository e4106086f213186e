// Growing the queue's room.
#include "io/byte_queue.h"

#include <algorithm>
#include <atomic>

void ByteQueue::grow(size_t bytes) {
  constexpr size_t kLeastCapacity = 4096;
  // The room at least doubles and never falls below 4096 bytes: from capacity 4096 with 4000
  // queued, 200 more gives max(8192, 4200, 4096) = 8192.
  const size_t capacity = std::max({2 * capacity_, size_ + bytes, kLeastCapacity});
  std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
  static std::atomic<std::uint64_t> last_room_id{0};
  // Each new room gets a fresh nonzero name, so a changed room_id tells a writer that bytes it
  // left behind have moved.
  room_id_ = last_room_id.fetch_add(1, std::memory_order_relaxed) + 1;
}
