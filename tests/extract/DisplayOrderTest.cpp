// Coded order to display order: B frames at once, references held until the
// next reference, the last one at the end.
#include <gtest/gtest.h>

#include <vector>

#include "DisplayOrder.h"

TEST(DisplayOrder, CodedOrderBecomesDisplayOrder) {
  // Coded I0 P3 B1 B2 P6 B4 B5 I9 B7 B8, handles are display numbers.
  const std::pair<uint8_t, int> coded[] = {{1, 0}, {2, 3}, {3, 1}, {3, 2}, {2, 6},
                                           {3, 4}, {3, 5}, {1, 9}, {3, 7}, {3, 8}};
  CDisplayOrder order;
  std::vector<int> shown;
  for (auto [type, handle] : coded)
    for (int h : order.Push(type, handle)) shown.push_back(h);
  EXPECT_EQ(order.Held(), 9);
  if (auto last = order.Flush()) shown.push_back(*last);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_FALSE(order.Flush().has_value());
}

TEST(DisplayOrder, OnlyReferencesAndDPictures) {
  CDisplayOrder order;
  EXPECT_TRUE(order.Push(1, 0).empty());
  EXPECT_EQ(order.Push(2, 1), std::vector<int>{0});
  EXPECT_EQ(order.Push(4, 2), std::vector<int>{1});
  order.Reset();
  EXPECT_FALSE(order.Flush().has_value());
}
