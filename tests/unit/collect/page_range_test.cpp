/*
 * Checks the rules for a typed page range and how an accepted range is written into a
 * ListingSource.
 */
#include "collect/page_range.h"

#include <gtest/gtest.h>

namespace plexomar {
namespace {

TEST(PageRangeTest, ValidationRules) {
  using V = PageRangeVerdict;
  struct Case {
    const char* from;
    const char* to;
    int total;
    V verdict;
  };
  // The first page must lie below the total, so 36..36 of 36 is out of bounds while 10..10 of 50
  // passes. BadSpan is left for two valid pages in the wrong order; text, negative and overflowing
  // numbers are OutOfBounds.
  const Case cases[] = {
      {"1", "36", 36, V::Accepted},
      {"36", "36", 36, V::OutOfBounds},
      {"1", "37", 36, V::OutOfBounds},
      {"1", "50", 50, V::Accepted},
      {"1", "3000", 3000, V::Accepted},
      {"10", "45", 50, V::Accepted},
      {"45", "10", 50, V::BadSpan},
      {"49", "50", 50, V::Accepted},
      {"0", "10", 50, V::OutOfBounds},
      {"5", "0", 50, V::OutOfBounds},
      {"a", "10", 50, V::OutOfBounds},
      {"5", "x", 50, V::OutOfBounds},
      {"", "", 50, V::OutOfBounds},
      {"-3", "10", 50, V::OutOfBounds},
      {"1", "99999999999", 50, V::OutOfBounds},
      {"10", "10", 50, V::Accepted},
      {" 2 ", "3", 50, V::Accepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.to + " of " + std::to_string(c.total));
    EXPECT_EQ(CheckPageRange(c.from, c.to, c.total), c.verdict);
  }
  EXPECT_EQ(PageRangeMessage(V::OutOfBounds), "起始页或结束页输入有误！请修改！");
  EXPECT_EQ(PageRangeMessage(V::BadSpan), "起始页大于结束页！请修改！");
  EXPECT_EQ(PageRangeMessage(V::Accepted), "");
}

TEST(PageRangeTest, AcceptedRangeSetsPages) {
  ListingSource source;
  source.lastPage = 50;
  // Overwrites lastPage, so the shop's total is gone afterwards. RecordingHost notes it before
  // calling this for the same reason.
  ApplyPageRange(source, 10, 45);
  EXPECT_EQ(source.lastPage, 45);
  EXPECT_EQ(source.pagesRead, 9);  // next page read: 10, so 36 pages in all
}

}  // namespace
}  // namespace plexomar
