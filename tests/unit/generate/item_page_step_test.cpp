// The item page's basic fields, read offline from page texts.
#include "generate/item_page_step.h"

#include <gtest/gtest.h>

#include "web/encoding.h"

namespace plexomar {
namespace {

// The title must come from between 。这是 and 的详细页面; the title element holds only x, so a read from
// there fails.
std::string PageWithTitle(const std::string& title) {
  return "<title>x</title><meta content=\"阿里巴巴。这是" + title + "的详细页面。欢迎\">";
}

// In A&amp;amp;B the first &amp; becomes a space, leaving "A amp;B"; the leftover amp; is then
// removed, giving "A B".
TEST(ItemPageStepTest, TitleEntitiesAreDecodedInOrder) {
  const struct {
    const char* raw;
    const char* title;
  } cases[] = {
      {"A&amp;B", "A B"},
      {"A&amp;amp;B", "A B"},  // doubly encoded: still one space
      {"amp;x", "x"},          // the leftover rule applies anywhere
      {"&apos;&lt;&gt;&middot;", "'<>·"},
      {"&lsquo;a&rsquo;&mdash;", "‘a’—"},
      {"5&deg;C", "5°C"},
      {"say &quot;hi&quot;", "say \"hi\""},
      {"wait&hellip;", "wait&hellip;"},  // not in the table: left alone
      {"&amp;quot;", " quot;"},          // "&amp;" goes first
  };
  for (const auto& c : cases) EXPECT_EQ(ItemTitle(PageWithTitle(c.raw)), c.title) << c.raw;
}

TEST(ItemPageStepTest, MissingMarkersGiveEmptyFields) {
  EXPECT_EQ(ItemTitle("。这是没有结尾"), "");
  // Both markers are present but in reverse order, so nothing lies between them.
  EXPECT_EQ(ItemTitle("的详细页面。这是"), "");
  EXPECT_EQ(ItemTitle(""), "");
  EXPECT_EQ(ItemQuantity("{\"min\":\"1\"}"), "");
  EXPECT_EQ(ItemQuantity("{\"max\":\"250\",\"min\":\"1\"}"), "250");
  EXPECT_EQ(ItemQuantity("\"max\":\"\""), "");
}

TEST(ItemPageStepTest, ZeroBytesInThePageReadAsSpaces) {
  // The text is GBK because PageText takes the page's raw bytes. The zero byte is added by count,
  // as a plain literal would end at it.
  const std::string body = Utf8ToGbk("。这是A") + std::string(1, '\0') + Utf8ToGbk("B的详细页面。");
  EXPECT_EQ(ItemTitle(PageText(body)), "A B");
}

TEST(ItemPageStepTest, DetailAddressTakesOnlyDigitIds) {
  EXPECT_EQ(ItemDetailUrl("https://detail.1688.com", "520123456789"),
            "https://detail.1688.com/offer/520123456789.html?spm=0.0.0.0.G2RPwY&sk=consign");
  // Full-width digits are refused too: an id must be ASCII digits throughout.
  for (const char* id : {"", "12a", "../1", "1/2", "1?x=2", "１２", " 12", "12#"})
    EXPECT_EQ(ItemDetailUrl("http://127.0.0.1:1", id), "") << id;
}

}  // namespace
}  // namespace plexomar
