#pragma once
// Bytes queued for a file or the console, taken out whole. Texts can be
// written straight into place: room is made without filling it first, as a
// string would, so that a stretch of texts costs one write of its bytes.
// Bytes written stay in the room after the queue is cleared, until the room
// moves (grows), so that a writer that alone writes a queue can reuse them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

class ByteQueue {
 public:
  ByteQueue() = default;
  ByteQueue(const ByteQueue&) = delete;
  ByteQueue& operator=(const ByteQueue&) = delete;

  void append(std::string_view text) {
    if (text.empty()) return;  // a queue without room has no place to copy to
    std::memcpy(room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  ByteQueue& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  // Room for `bytes` more after the queued bytes: where it starts. What is
  // written there joins the queue with extend_to.
  char* room(size_t bytes) {
    if (bytes > capacity_ - size_) grow(bytes);
    return data_.get() + size_;
  }
  // Makes the queue end at `end`, within the last room made.
  void extend_to(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }

  std::string_view view() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  // Names the present room; no two rooms of the process share a name, and
  // 0 is no room.
  std::uint64_t room_id() const { return room_id_; }

 private:
  void grow(size_t bytes);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::uint64_t room_id_ = 0;
};
