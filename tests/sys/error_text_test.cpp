// error_text gives the very text std::strerror gives, known number or not.
#include "sys/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(ErrorText, IsTheTextOfStrerror) {
  for (int error_number : {ENOENT, EACCES, ENOSPC, EIO, 0, -1, 123456}) {
    EXPECT_EQ(error_text(error_number), std::strerror(error_number)) << error_number;
  }
}

}  // namespace
