// The CRC-32 is the common one, and continues over pieces.
#include "base/crc32.h"

#include <gtest/gtest.h>

namespace {

TEST(Crc32, IsTheCommonOneAndContinues) {
  EXPECT_EQ(platform::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(platform::Crc32("6789", platform::Crc32("12345")), 0xCBF43926u);
  EXPECT_EQ(platform::Crc32(""), 0u);
}

}  // namespace
