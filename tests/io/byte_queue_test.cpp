// The queue's bytes: appended or written in place, and still in the room
// after a clear until the room moves, which gives it a new name.
#include "io/byte_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ByteQueueTest, WrittenInPlaceAndKeptAfterAClearUntilTheRoomMoves) {
  ByteQueue queue;
  EXPECT_EQ(queue.room_id(), 0U);
  queue.append("");
  EXPECT_TRUE(queue.empty());
  queue += "queued ";
  char* room = queue.room(64);
  std::memcpy(room, "in place, and more", 18);
  queue.extend_to(room + 8);
  EXPECT_EQ(queue.view(), "queued in place");

  const auto first_room = queue.room_id();
  EXPECT_NE(first_room, 0U);
  queue.clear();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(std::string(queue.room(15), 15), "queued in place");
  EXPECT_EQ(queue.room_id(), first_room);

  queue.append(std::string(100000, 'x'));  // more than the room holds
  EXPECT_EQ(queue.view(), std::string(100000, 'x'));
  EXPECT_NE(queue.room_id(), first_room);
  ByteQueue other;
  other.append("a");
  EXPECT_NE(other.room_id(), queue.room_id());
  EXPECT_NE(other.room_id(), first_room);
}
