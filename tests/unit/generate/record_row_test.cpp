// A record's journal row: every field comes back as it went in, whatever it holds.
#include "generate/record_row.h"

#include <gtest/gtest.h>

#include <string>

namespace plexomar {
namespace {

TEST(RecordRowTest, EveryFieldComesBackAsItWentIn) {
  ItemRecord record;
  // Each field its own text, so that two fields mixed up show; texts that a
  // row must carry unchanged: quotes, backslashes, control characters, the
  // package's separators, non-ASCII text.
  const std::string awkward = "\"q\" \\ \t\r\n\x01 , ; |*| 女装 😀";
  // Raised before use: title starts with 1, cid with 2, and so on to isSkuTradeSupported with 23.
  int n = 0;
  // A text field added to ItemRecord has to be added here too, or it keeps its default and losing
  // it would go unnoticed.
  for (std::string* field : {&record.title,
                             &record.cid,
                             &record.location_state,
                             &record.location_city,
                             &record.price,
                             &record.num,
                             &record.description,
                             &record.cateProps,
                             &record.picture,
                             &record.skuProps,
                             &record.inputPids,
                             &record.inputValues,
                             &record.propAlias,
                             &record.input_custom_cpv,
                             &record.foodparame,
                             &record.num_id,
                             &record.item_weight,
                             &record.unit,
                             &record.listedPrice,
                             &record.skuArray,
                             &record.skuPics,
                             &record.priceRanges,
                             &record.isSkuTradeSupported})
    *field = std::to_string(++n) + awkward;
  // The second pair is empty on both sides and must still come back, hence the size of two
  // expected below.
  record.attributes = {{"2176", awkward}, {"", ""}};
  const std::optional<ItemRecord> back = ReadRecordRow(RecordRow(record));
  // ASSERT, since the lines below read through the optional and then index the attributes.
  ASSERT_TRUE(back);
  ASSERT_EQ(back->attributes.size(), 2u);
  EXPECT_EQ(back->attributes[0].value, awkward);
  // Writing the copy again compares all that a row carries in one step. A field that RecordRow
  // left out would be missing from both rows, though, so description and isSkuTradeSupported are
  // also compared directly.
  EXPECT_EQ(RecordRow(*back), RecordRow(record));
  EXPECT_EQ(back->description, record.description);
  EXPECT_EQ(back->isSkuTradeSupported, record.isSkuTradeSupported);
}

// A row is refused as a whole when its version differs or a known field has the wrong type, while
// a name that no field has is merely skipped. Rows from a later writer with extra names can thus
// still be read.
TEST(RecordRowTest, ARowIsReadByItsNamesNotItsForm) {
  struct Case {
    const char* what;
    std::string row;
    bool read;
    std::string title;
  };
  const Case cases[] = {
      {"spaces, another order, escapes", " { \"title\" : \"a\\u0022b\\/c\", \"version\" : 3 } ",
       true, "a\"b/c"},
      {"a name of no field is passed over", "{\"version\":3,\"later\":[1],\"title\":\"t\"}", true,
       "t"},
      {"another version", "{\"version\":2,\"title\":\"t\"}", false, ""},
      {"no version", "{\"title\":\"t\"}", false, ""},
      {"a field that is not a text", "{\"version\":3,\"title\":null}", false, ""},
      {"attributes that are not pairs", R"({"version":3,"title":"t","attributes":[["1"]]})", false,
       ""},
      {"attributes that are no list", R"({"version":3,"title":"t","attributes":"1"})", false, ""},
      {"not JSON", "\"t\",1,2\r\n", false, ""},
      {"cut short", R"({"version":3,"title":"t)", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<ItemRecord> record = ReadRecordRow(c.row);
    // ASSERT inside the loop ends the whole test at the first row wrongly read or refused; the
    // trace names it.
    ASSERT_EQ(record.has_value(), c.read);
    if (record) {
      EXPECT_EQ(record->title, c.title);
      EXPECT_EQ(record->isSkuTradeSupported, "0");  // not named: the default
    }
  }
}

}  // namespace
}  // namespace plexomar
