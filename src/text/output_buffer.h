#pragma once
// An output buffer: bytes collected for a file or the console and handed to
// the system whole. Text can be written straight into reserved space, which
// a string would first fill with zeros: 10% of a complete run's user time
// (bench/notes/output-buffer.md).
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class OutputBuffer {
 public:
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  void append(std::string_view text) {
    if (text.empty()) return;  // an empty buffer may have no storage to copy to
    std::memcpy(reserve(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  // Space for `bytes` more after the buffered ones: where it starts. What is
  // written there joins the buffer with commit_to.
  char* reserve(size_t bytes) {
    if (bytes > capacity_ - size_) grow(bytes);
    return data_.get() + size_;
  }
  // Makes the buffer end at `end`, within the space last reserved.
  void commit_to(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }

  std::string_view view() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

 private:
  void grow(size_t bytes);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
