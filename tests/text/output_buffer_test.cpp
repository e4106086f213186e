// The buffer's bytes: appended, or written in place into reserved space.
#include "text/output_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(OutputBufferTest, AppendedOrWrittenInPlace) {
  OutputBuffer buffer;
  buffer.append("");
  EXPECT_TRUE(buffer.empty());
  buffer.append("buffered ");
  char* space = buffer.reserve(64);
  std::memcpy(space, "in place, and more", 18);
  buffer.commit_to(space + 8);
  EXPECT_EQ(buffer.view(), "buffered in place");
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  buffer.append(std::string(100000, 'x'));  // more than the storage held
  buffer.append("y");
  EXPECT_EQ(buffer.view(), std::string(100000, 'x') + "y");
}
