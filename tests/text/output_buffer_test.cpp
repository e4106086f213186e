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
  std::string long_text(100000, 'x');  // more than the storage held
  buffer.append(long_text);
  buffer.append("y");
  // Built in place: GCC 12 at -O3 warns falsely (array-bounds) on a
  // temporary string followed by a literal.
  long_text.push_back('y');
  EXPECT_EQ(buffer.view(), long_text);
}
