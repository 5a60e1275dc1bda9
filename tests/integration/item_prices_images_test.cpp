// Whole items of both package formats through the real steps against the fake
// marketplace: category, prices and SKUs, sales-attribute pictures and main
// images, down to the files in the image folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fakesite/fake_site.h"
#include "generate/category_props.h"
#include "generate/category_step.h"
#include "generate/image_type.h"
#include "generate/item_page_step.h"
#include "generate/item_pipeline.h"
#include "generate/main_images_step.h"
#include "generate/package_writer.h"
#include "generate/sku_step.h"
#include "model/program_folder.h"
#include "support/test_support.h"
#include "web/cookie_store.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;

// ---- small real images ------------------------------------------------------------

std::uint32_t Crc32(std::string_view bytes) {
  // CRC-32 as PNG wants it, one bit at a time: the register starts with every bit set and is
  // inverted at the end. PngChunk needs the exact value, since a PNG reader may reject a chunk
  // whose checksum does not fit.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // Subtracting the low bit from zero gives a mask of all ones when the bit is set and zero when
    // it is not, so the polynomial is mixed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its numbers with the highest byte first. The braces build a string of exactly four
// characters, so zero bytes stay in it: 1 becomes 00 00 00 01.
std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length field counts the data alone, while the checksum covers type and data together. An
// empty chunk such as IEND therefore has length 0 but still a checksum over its type.
std::string PngChunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
         BigEndian(Crc32(type + data));
}

// A 1x1 greyscale PNG with a stored (uncompressed) deflate block.
std::string Png(unsigned char grey) {
  // Built from a character list because a plain literal starting with a zero byte would give an
  // empty string.
  const std::string raw{'\0', static_cast<char>(grey)};  // filter byte, pixel
  // Adler-32 over the uncompressed bytes, which closes a zlib stream. For grey 40, the filter byte
  // leaves a=1, b=1 and the pixel makes a=41, b=42, so the stored value is 42 * 65536 + 41.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // The length 7 is passed because the literal holds a zero byte and would otherwise be cut there.
  // The block header states a length of 2, the size of raw, so it has to change together with raw.
  const std::string zlib =
      std::string("\x78\x01\x01\x02\x00\xFD\xFF", 7) + raw + BigEndian((b << 16) | a);
  // The two BigEndian(1) values are width and height. With 8 bits per greyscale pixel a row is one
  // filter byte and one pixel, which is what raw holds.
  return std::string("\x89PNG\r\n\x1A\n", 8) +
         PngChunk("IHDR", BigEndian(1) + BigEndian(1) + std::string("\x08\x00\x00\x00\x00", 5)) +
         PngChunk("IDAT", zlib) + PngChunk("IEND", "");
}

// A 1x1 GIF with one colour.
std::string Gif(unsigned char red) {
  // The varying byte is the red part of the first colour in the table, and the five zeros complete
  // that colour and a second, black one. Different arguments thus give files of equal length that
  // differ in one byte.
  return std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + static_cast<char>(red) +
         std::string("\x00\x00\x00\x00\x00", 5) +
         std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
}

// The head of a JFIF file with a marker byte to tell the images apart.
std::string Jpeg(unsigned char mark) {
  // The mark sits in a comment segment whose length 3 counts its own two length bytes plus the
  // mark. There is no picture data, so this serves tests that compare bytes or look at the file's
  // start, not ones that need the pixels.
  return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
         std::string("\xFF\xFE\x00\x03", 4) + static_cast<char>(mark) + std::string("\xFF\xD9", 2);
}

// ---- the host and the site ------------------------------------------------------------

class LineHost : public RunHost {
 public:
  // Lines are added and read under the same lock, and Lines() hands out a copy, so a test can walk
  // through the result while more progress arrives.
  void AppendProgress(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  // Settings and rows are plain defaults here: the tests put the item id, row and format straight
  // into the ItemContext instead.
  AppSettings LiveSettings() override { return {}; }
  ItemRow ReadRow(int) override { return {}; }
  void SelectRow(int) override {}
  void ProcessEvents() override {}
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A line without its time text: everything from the first "线程" or from the
// first two spaces, whichever the line has.
std::string Tail(const std::string& line) {
  const std::size_t thread = line.find("线程");
  const std::size_t spaces = line.find("  ");
  // A failed find gives npos, the largest value, so the minimum picks whichever mark exists. If
  // the line has neither, substr throws and the test fails.
  std::size_t from = std::min(thread, spaces);
  // One space directly before "线程" belongs to the message and is kept, which is why some expected
  // lines begin with a space and others do not. This also overrides an earlier double space. The
  // word must not be at the very start of the line, or the position before it wraps round.
  if (thread != std::string::npos && line.compare(thread - 1, 1, " ") == 0) from = thread - 1;
  return line.substr(from);
}

void ServeGbk(fakesite::Response& res, const std::string& utf8) {
  // The bytes and the stated charset agree, so a test can put a contradicting charset into the
  // page's head and see which one wins.
  res.set_content(Utf8ToGbk(utf8), "text/html; charset=GBK");
}

struct Sku {
  // The values as the page joins them, with an escaped ">" between them, such as "红色&gt;S".
  std::string key;
  int stock;
  std::string price;  // "" = none
};

// Entries in the field order of real item pages.
std::string SkuMap(const std::vector<Sku>& skus) {
  std::string map;
  for (std::size_t i = 0; i < skus.size(); ++i) {
    const Sku& s = skus[i];
    if (i) map += ',';
    // The entry surrounds the wanted fields with similar ones: a nested canBookCount of 999, a
    // price of 99.00 and a retailPrice of 120.00. A reader that takes the wrong one gives numbers
    // the tests do not expect.
    map += "\"" + s.key + "\":{\"specId\":\"f" + std::to_string(i) +
           "\",\"skuStorageInfos\":[{\"storageEntityType\":\"normal\",\"canBookCount\":999}],"
           "\"price\":\"99.00\",\"saleCount\":" +
           std::to_string(i);
    // Without a price the field is left out altogether, not written empty.
    if (!s.price.empty()) map += ",\"discountPrice\":\"" + s.price + "\"";
    map += ",\"canBookCount\":" + std::to_string(s.stock) +
           ",\"retailPrice\":\"120.00\",\"skuId\":" + std::to_string(4000 + i) + "}";
  }
  return "\"skuMap\":{" + map + "}";
}

// The defaults describe a complete T-shirt item, so a test sets just the parts it is about.
// ItemPage() turns them into the page's HTML.
struct PageParts {
  std::string title = "夏季纯棉T恤";
  std::string catid = "1031919";
  std::string categoryName;  // "" = no categoryName entry
  // The full-width comma separates attributes and the plain comma separates the values of one
  // attribute; the two must not be swapped in new test data.
  std::string attributes = "颜色分类:红色,蓝色,黑色，尺码:S,M,L,均码/F，材质:棉";
  std::string prices;  // a line with priceRange, data-range spans or the single price
  std::string skuMap;  // "" = none
  std::string pictureProp = "颜色分类";  // the sales attribute with pictures
  std::vector<std::pair<std::string, std::string>> skuPictures;  // value, address
  std::vector<std::string> mainImages;
};

std::string ItemPage(const PageParts& p) {
  std::string page = "<html><head><meta name=\"description\" content=\"阿里巴巴为您提供。这是" +
                     p.title + "的详细页面。" + p.attributes +
                     "。我们还为您精选了更多商品。\"></head><body>\n"
                     "<script>var iDetailConfig={'catid':'" +
                     p.catid + "','refPrice':'8.00','unit':'件','max':'0'};</script>\n";
  // The entry is missing when the name is empty, which makes the category step rely on its
  // built-in table.
  if (!p.categoryName.empty())
    page += "<script>var offerMeta={\"categoryName\":\"" + p.categoryName + "\"};</script>\n";
  page += p.prices + "\n";
  std::string values;
  for (const auto& [value, address] : p.skuPictures) {
    if (!values.empty()) values += ',';
    values += "{\"imageUrl\":\"" + address + "\",\"name\":\"" + value + "\"}";
  }
  page += "<script>var iDetailData={\"sku\":{\"skuProps\":[{\"value\":[" + values +
          "],\"prop\":\"" + p.pictureProp + "\"}],\"price\":\"8.00\"";
  if (!p.skuMap.empty()) page += "," + p.skuMap;
  // The stock limit of 500 stands in double quotes here, while iDetailConfig above has a 'max' of
  // 0 in single quotes. The Business Assistant test expects 500 in the record.
  page += ",\"end\":1}};</script>\n<div>\"max\":\"500\"</div>\n<ul>\n";
  for (const std::string& address : p.mainImages) {
    // The preview is the original address plus "_60x60.jpg". The /img/ route's pattern allows a
    // single dot, so the address without the suffix is the one that fits it.
    page += "<li data-imgs='{\"preview\":\"" + address + "_60x60.jpg\",\"original\":\"" + address +
            "\"}'></li>\n";
  }
  return page + "</ul></body></html>\n";
}

// The fixture answers requests from maps that the tests fill, so a test registers its pages and
// pictures first, runs the steps on a Context() and then looks at the record, the image folder,
// the progress lines and the requests received.
class ItemPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(home_.path());
    imageFolder_ = out_.path() / "包";
    fs::create_directories(imageFolder_);
    site_.Get(R"(/offer/(\d+)\.html)",
              [this](const fakesite::Request& req, fakesite::Response& res) {
                std::lock_guard lock(mutex_);
                // An id with no page gives an empty page here, not an error status.
                ServeGbk(res, pages_[req.matches[1].str()]);
              });
    site_.Get("/auction/json/get_category.htm",
              [this](const fakesite::Request& req, fakesite::Response& res) {
                std::lock_guard lock(mutex_);
                // The keyword arrives as GBK bytes and is turned back into UTF-8, so that it can
                // be compared with the literals in the tests and used as a key of searchAnswers_.
                const std::string keyword = GbkToUtf8(req.get_param_value("keyword"));
                keywords_.push_back(keyword);
                const auto it = searchAnswers_.find(keyword);
                // An unknown keyword gets an empty result list, which sends the category step on
                // to its next keyword.
                ServeGbk(res, it == searchAnswers_.end() ? "{\"result\":[]}" : it->second);
              });
    site_.Get(R"(/img/(\w+)\.(\w+))",
              [this](const fakesite::Request& req, fakesite::Response& res) {
                std::lock_guard lock(mutex_);
                // The type comes from the address ending, not from the bytes. Image() ends all its
                // addresses in ".jpg", so a GIF or PNG is announced as a jpg and its real kind
                // shows in the bytes alone.
                res.set_content(images_[req.matches[1].str()], "image/" + req.matches[2].str());
              });
    // A successful answer that is no picture, the case where the status alone would mislead the
    // download.
    site_.Get("/html/(\\w+)", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content("<html><body>not found</body></html>", "text/html");
    });
    site_.Get("/apitools/ajax_props.do", [](const fakesite::Request&, fakesite::Response& res) {
      // The same property list is sent whatever category is asked for, so the ids the tests expect
      // fit category 50000671 alone.
      res.set_content(test::ReadFileBytes(test::TestDataDir() / "props/50000671.json"),
                      "application/json");
    });
    site_.Post("/offer/post/fill_product_info.htm",
               [this](const fakesite::Request&, fakesite::Response& res) {
                 std::lock_guard lock(mutex_);
                 ServeGbk(res, publishPage_);
               });
    site_.Get("/spu/ajax/getLevelInfoByPath.htm",
              [this](const fakesite::Request& req, fakesite::Response& res) {
                std::lock_guard lock(mutex_);
                // Keyed by the decoded path, such as "2176:91"; a path not in the map gets an
                // empty body.
                ServeGbk(res, spuAnswers_[req.get_param_value("pathValues")]);
              });
    ASSERT_TRUE(site_.Start());
    // Page, search, publish form, levels and properties all go to the fake site, so the steps
    // under test meet the routes above in place of the marketplace.
    install_.itemDetail = install_.categorySearch = install_.offerPublish = install_.spuLevel =
        install_.openProps = site_.BaseUrl();
    // These two addresses have no route here and are emptied instead of being left at their
    // defaults.
    install_.makerData.clear();
    install_.categoryService.clear();
    // This text comes back at the head of the publish request's body, where the Business Assistant
    // test checks it.
    install_.publishCookieText = "tok; a=1";
    install_.publishFormToken = "0123456789abcdef0123456789abcdef";
  }

  // Registers the bytes and returns their address in one call. Use letters, digits and underscores
  // in the name, as the route's pattern takes nothing else; a name used twice replaces the earlier
  // picture.
  std::string Image(const std::string& name, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    images_[name] = bytes;
    return site_.Url("/img/" + name + ".jpg");
  }

  // The context points into the fixture, so all contexts of one test share the host, latches and
  // package text. Thread 2, row 3 and total 7 are the numbers in the expected progress lines, such
  // as "第：3/7".
  ItemContext Context(PackageFormat format, const std::string& itemId) {
    ItemContext ctx;
    ctx.thread = 2;
    ctx.row = 3;
    ctx.total = 7;
    ctx.itemId = itemId;
    ctx.format = format;
    ctx.imageFolder = imageFolder_;
    ctx.host = &host_;
    ctx.install = &install_;
    ctx.categoryLatches = &latches_;
    ctx.package = &package_;
    return ctx;
  }

  // The name part (before the first ':') of each picture entry, in order.
  static std::vector<std::string> PictureNames(const std::string& picture) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    // For "a:1:1:|;b:1:0:|;" this gives a and b: after the last separator the position equals the
    // size and the loop ends. A final entry without a separator is still counted.
    while (pos < picture.size()) {
      const std::size_t end = picture.find("|;", pos);
      names.push_back(picture.substr(pos, picture.find(':', pos) - pos));
      if (end == std::string::npos) break;
      pos = end + 2;
    }
    return names;
  }

  test::TempDir home_;
  test::TempDir out_;
  fs::path imageFolder_;
  fakesite::FakeSite site_;
  InstallSettings install_;
  LineHost host_;
  CategoryLatches latches_;
  PackageText package_;

  // Guards the members below, which the route handlers use while a test runs. Tests may fill them
  // without it before the request that reads them, as no handler is busy then.
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::map<std::string, std::string> searchAnswers_;
  std::vector<std::string> keywords_;
  std::map<std::string, std::string> images_;
  std::string publishPage_;
  std::map<std::string, std::string> spuAnswers_;
};

// ---- Taobao Assistant package --------------------------------------------------------

TEST_F(ItemPipelineTest, TaobaoItemWithTenSkusInTheRealFieldOrder) {
  std::vector<Sku> skus;
  const std::map<std::string, std::string> colourVid = {
      {"红色", "28326"}, {"蓝色", "28338"}, {"黑色", "28341"}};
  const std::map<std::string, std::string> sizeVid = {
      {"S", "28314"}, {"M", "28315"}, {"L", "28316"}, {"均码/F", "28383"}};
  int n = 0;
  for (const char* colour : {"红色", "蓝色", "黑色"}) {
    for (const char* size : {"S", "M", "L"}) {
      ++n;
      // Stock and price both follow n, from 2 and 11.50 up to 18 and 19.50, so a value attached to
      // the wrong SKU shows in the comparison.
      skus.push_back({std::string(colour) + "&gt;" + size, n * 2, "1" + std::to_string(n) + ".50"});
    }
  }
  // A tenth SKU outside the grid, with a slash in its size. It comes last on the page, so its
  // 30.00 is the price the record must take.
  skus.push_back({"红色&gt;均码/F", 77, "30.00"});

  PageParts parts;
  parts.skuMap = SkuMap(skus);
  // Black gets no picture, so two sales-attribute entries are expected for three colours.
  parts.skuPictures = {{"红色", Image("red", Gif(200))}, {"蓝色", Image("blue", Png(40))}};
  // Eight pictures are offered although the format takes five; the file count at the end shows
  // that the other three were not stored.
  for (int i = 1; i <= 8; ++i) {
    parts.mainImages.push_back(
        Image("main" + std::to_string(i), Jpeg(static_cast<unsigned char>(i))));
  }
  pages_["601"] = ItemPage(parts);
  // Only the second search (the category name alone) knows the category.
  searchAnswers_["女式T恤"] =
      R"({"result":[{"sid":"50000671","name":"T恤"},{"sid":"1","name":"x"}]})";

  ItemContext ctx = Context(PackageFormat::TaobaoCsv, "601");
  RunItemPipeline(ctx);
  const ItemRecord& r = ctx.record;

  EXPECT_EQ(keywords_, (std::vector<std::string>{"夏季纯棉T恤女式T恤", "女式T恤"}));
  EXPECT_EQ(r.cid, "50000671");
  EXPECT_EQ(r.price, "30.00");  // the last discount price in page order
  // Every SKU with its own price and stock, in reverse page order, after matching.
  std::string want;
  // The size is written before the colour although the key has them the other way round. The first
  // piece, from the last SKU, is "30.00:77::20509:28383;1627207:28326;"; the offset of 4 skips the
  // escaped ">".
  for (auto it = skus.rbegin(); it != skus.rend(); ++it) {
    const std::size_t gt = it->key.find("&gt;");
    want += it->price + ":" + std::to_string(it->stock) +
            "::20509:" + sizeVid.at(it->key.substr(gt + 4)) +
            ";1627207:" + colourVid.at(it->key.substr(0, gt)) + ";";
  }
  EXPECT_EQ(r.skuProps, want);
  ASSERT_EQ(ctx.page.skus.size(), 10u);

  // Five main images last to first, then the sales-attribute pictures in page order.
  const std::vector<std::string> names = PictureNames(r.picture);
  ASSERT_EQ(names.size(), 7u) << r.picture;
  std::string wantPicture;
  for (int pos = 4; pos >= 0; --pos)
    wantPicture += names[4 - pos] + ":1:" + std::to_string(pos) + ":|;";
  wantPicture += names[5] + ":2:0:1627207:28326|;" + names[6] + ":2:0:1627207:28338|;";
  EXPECT_EQ(r.picture, wantPicture);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 7u);
  // Position 0 is the page's first picture but stands last among the five, so its file name is
  // names[4].
  for (int pos = 0; pos < 5; ++pos) {
    EXPECT_EQ(test::ReadFileBytes(imageFolder_ / (names[4 - pos] + ".tbi")),
              Jpeg(static_cast<unsigned char>(pos + 1)));
  }
  EXPECT_EQ(test::ReadFileBytes(imageFolder_ / (names[5] + ".tbi")), Gif(200));
  EXPECT_EQ(test::ReadFileBytes(imageFolder_ / (names[6] + ".tbi")), Png(40));
  EXPECT_EQ(SniffImageType(test::ReadFileBytes(imageFolder_ / (names[6] + ".tbi"))), "png");
  // Also proves that no temporary or extra file is left beside the seven pictures.
  EXPECT_EQ(std::distance(fs::directory_iterator(imageFolder_), fs::directory_iterator()), 7);
  EXPECT_EQ(package_.Successes(), 1);

  std::vector<std::string> tails;
  for (const std::string& line : host_.Lines()) {
    if (line.find("图片") != std::string::npos || line.find("主图") != std::string::npos)
      tails.push_back(Tail(line));
  }
  EXPECT_EQ(tails, (std::vector<std::string>{
                       " 线程：2  正在下载 第：1/2  张 销售属性图片数据... \r\n",
                       " 线程：2  正在下载 第：2/2  张 销售属性图片数据... \r\n",
                       " 线程：2  下载完毕 第：3/7  个宝贝   销售属性图片数据！\r\n",
                       "线程：2  开始下载 第：3/7  个宝贝   宝贝主图数据！\r\n",
                       " 线程：2  正在下载 第：1  张 宝贝主图数据... \r\n",
                       " 线程：2  正在下载 第：2  张 宝贝主图数据... \r\n",
                       " 线程：2  正在下载 第：3  张 宝贝主图数据... \r\n",
                       " 线程：2  正在下载 第：4  张 宝贝主图数据... \r\n",
                       " 线程：2  正在下载 第：5  张 宝贝主图数据... \r\n",
                       " 线程：2  下载完毕 第：3/7  个宝贝   宝贝主图数据！\r\n",
                   }));
}

// The steps up to the SKU text on page variants: the values before matching.
TEST_F(ItemPipelineTest, TaobaoPriceAndSkuTextBeforeMatching) {
  struct Case {
    const char* label;
    std::string catid;
    std::string categoryName;  // the page's own; "" = the page names none
    std::string nameLine;      // the line's text after the item's number
    std::string skuMap;
    std::map<std::string, std::string> answers;  // keyword -> answer
    std::vector<std::string> keywords;
    std::string cid, price, skuProps;
  };
  const std::string sid = R"({"result":[{"sid":"50000671"}]})";
  // In the first case "红&gt;L" becomes "9.50:20::L;红;", its parts turned round and the SKUs last
  // to first. The second has no discount price, so the page's 8.00 is used for both and the SKUs'
  // own 1 and 2 are ignored. In the third a sid that is no number counts as no hit, so all three
  // searches are made.
  const std::vector<Case> cases = {
      {"worked example, first search answers",
       "1031919",
       "短袖T恤",
       " 个宝贝 类目名称取自内置类目表：女式T恤\r\n",
       R"("skuMap":{"红&gt;L":{"canBookCount":20,"discountPrice":"9.50"},"蓝&gt;M":{"canBookCount":5,"discountPrice":"9.80"}})",
       {{"夏季纯棉T恤女式T恤", sid}},
       {"夏季纯棉T恤女式T恤"},
       "50000671",
       "9.80",
       "9.80:5::M;蓝;9.50:20::L;红;"},
      {"no discount prices; third search, name before its 、",
       "1037021",
       "",
       " 个宝贝 类目名称取自内置类目表：女式卫衣、绒衫\r\n",
       R"("skuMap":{"大":{"canBookCount":3,"price":"1"},"小":{"canBookCount":4,"price":"2"}})",
       {{"女式卫衣", sid}},
       {"夏季纯棉T恤女式卫衣、绒衫", "女式卫衣、绒衫", "女式卫衣"},
       "50000671",
       "8.00",
       "8.00:4::小;8.00:3::大;"},
      {"no SKU map; unknown category; a sid that is no number",
       "777",
       "",
       " 个宝贝 未找到类目名称\r\n",
       "",
       {{"夏季纯棉T恤", R"({"sid":"../x"})"}},
       {"夏季纯棉T恤", "", ""},
       "",
       "8.00",
       ""},
      {"a leaf the table does not hold: the page's own name",
       "201702001",
       "狗狗窝、笼",
       " 个宝贝 类目名称取自宝贝页面：狗狗窝、笼\r\n",
       "",
       {{"狗狗窝", sid}},
       {"夏季纯棉T恤狗狗窝、笼", "狗狗窝、笼", "狗狗窝"},
       "50000671",
       "8.00",
       ""},
  };
  int id = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PageParts parts;
    parts.catid = c.catid;
    parts.categoryName = c.categoryName;
    parts.skuMap = c.skuMap;
    pages_[std::to_string(++id)] = ItemPage(parts);
    searchAnswers_ = c.answers;
    // Emptied so that the comparison below sees this case's searches alone.
    keywords_.clear();
    ItemContext ctx = Context(PackageFormat::TaobaoCsv, std::to_string(id));
    // The host keeps its lines across the cases, so the ones of this case are found from here on.
    const std::size_t linesBefore = host_.Lines().size();
    // Each step reads what the one before left in ctx, so the order matters. The matching step is
    // not run, which is why skuProps still holds the names and not ids.
    FetchItemPage(ctx);
    ResolveCategory(ctx);
    ReadPricesAndSkus(ctx);
    EXPECT_EQ(keywords_, c.keywords);
    // One line says where the name came from: the table wins over the page.
    const std::vector<std::string> lines = host_.Lines();
    const auto named = std::count_if(
        lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
        [](const std::string& line) { return line.find("类目名称") != std::string::npos; });
    EXPECT_EQ(named, 1);
    // The name line is the second one the case adds, after the one that precedes it from fetching
    // the page.
    EXPECT_EQ(Tail(lines[linesBefore + 1]), "线程：2  第：3/7" + c.nameLine);
    EXPECT_EQ(ctx.record.cid, c.cid);
    EXPECT_EQ(ctx.record.price, c.price);
    EXPECT_EQ(ctx.record.skuProps, c.skuProps);
    EXPECT_EQ(ctx.record.picture, "");
    // No pictures, yet the closing line with the item's row number.
    EXPECT_EQ(Tail(host_.Lines().back()),
              " 线程：2  下载完毕 第：3/7  个宝贝   销售属性图片数据！\r\n");
  }
}

// A GBK page whose head claims UTF-8 is read by the answer's Content-Type.
TEST_F(ItemPipelineTest, TheAnswersCharsetDecidesOverTheHead) {
  pages_["901"] = "<meta charset=\"utf-8\">" + ItemPage(PageParts{});
  ItemContext ctx = Context(PackageFormat::TaobaoCsv, "901");
  FetchItemPage(ctx);
  // Read as UTF-8, as the head claims, the GBK bytes would not give this title.
  EXPECT_EQ(ctx.record.title, "夏季纯棉T恤");
}

// Picture servers that answer with HTML, an error, junk or nothing: the
// record names only the pictures that are on disk as pictures, and an item
// left without any main picture fails with the reason the user sees.
TEST_F(ItemPipelineTest, BadImageServersLeaveNoFalseEntries) {
  PageParts parts;
  // One good picture among three bad ones, neither first nor last, so a failure before or after it
  // must not disturb its entry.
  parts.skuPictures = {{"红色", site_.Url("/html/a")},
                       {"蓝色", site_.Url("/status/500")},
                       {"白色", Image("white", Gif(3))},
                       {"黑色", "file:///etc/passwd"}};
  parts.mainImages = {site_.Url("/html/b"), site_.Url("/status/404"), "ftp://x/y.jpg",
                      site_.Url("/bytes/10485760")};
  pages_["801"] = ItemPage(parts);
  ItemContext ctx = Context(PackageFormat::TaobaoCsv, "801");
  FetchItemPage(ctx);
  ReadPricesAndSkus(ctx);
  StoreMainImages(ctx);
  const std::vector<std::string> names = PictureNames(ctx.record.picture);
  ASSERT_EQ(names.size(), 1u) << ctx.record.picture;
  // The entry ends in the value's name because the matching step was not run.
  EXPECT_NE(ctx.record.picture.find(":2:0:白色|;"), std::string::npos);
  std::size_t files = 0;
  // Searches subfolders too, so a partial download put anywhere below the image folder would be
  // counted.
  for (const auto& entry : fs::recursive_directory_iterator(imageFolder_))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  // Searching backwards from position 0 tests for a prefix; the reason may go on with details
  // after it.
  EXPECT_EQ(ctx.failureReason.rfind("图片无法保存：不是图片", 0), 0u) << ctx.failureReason;
  bool logged = false;
  for (const auto& line : host_.Lines()) logged |= line.find("不是图片") != std::string::npos;
  EXPECT_TRUE(logged);

  // Nothing came at all: the picture could not be had.
  PageParts none;
  // An address that cannot be fetched gives a different reason from an answer that is not a
  // picture, as above.
  none.mainImages = {"ftp://x/y.jpg"};
  pages_["802"] = ItemPage(none);
  ItemContext empty = Context(PackageFormat::TaobaoCsv, "802");
  FetchItemPage(empty);
  StoreMainImages(empty);
  EXPECT_EQ(empty.failureReason, "主图无法获取");
  EXPECT_EQ(empty.record.picture, "");
}

// ---- Business Assistant package ----------------------------------------------------

TEST_F(ItemPipelineTest, BusinessItemWithRangesAttributesSkusAndPictures) {
  PageParts parts;
  parts.attributes = "品牌:A牌，型号:X1，颜色:红,蓝，尺码:L,M";
  // Must equal the attribute's name above, because skuPics is filed under the id of that
  // attribute, 3216.
  parts.pictureProp = "颜色";
  parts.prices =
      "<script>var x={\"priceRange\":[[2, 15.00], [10, 14.00]],\"y\":1};</script>"
      "<td class=\"de-value\">&yen;15.00</td>";
  parts.skuMap =
      R"("skuMap":{"红&gt;L":{"canBookCount":20,"discountPrice":"9.50"},"蓝&gt;M":{"canBookCount":5,"discountPrice":"9.80"}})";
  parts.skuPictures = {{"红", Image("r4", Gif(1))}, {"蓝", Image("b4", Gif(2))}};
  for (int i = 1; i <= 8; ++i) {
    parts.mainImages.push_back(
        Image("m4_" + std::to_string(i), Png(static_cast<unsigned char>(i))));
  }
  pages_["901"] = ItemPage(parts);
  // The form names brand, colour and size but not the model. The brand lists 3000 as its child and
  // "A牌" has the id 91, so the model is looked up under the path "2176:91" and gets the id 3000.
  publishPage_ =
      "<input value=\"[{&quot;childrenFids&quot;:[3000],&quot;fid&quot;:2176,&quot;name&quot;:"
      "&quot;品牌&quot;,&quot;values&quot;:[{&quot;name&quot;:&quot;A牌&quot;,&quot;vid&quot;:91}]}"
      ",{&quot;childrenFids&quot;:[],&quot;fid&quot;:3216,&quot;name&quot;:"
      "&quot;颜色&quot;},{&quot;childrenFids&quot;:[],&quot;fid&quot;:450,&quot;name&quot;:"
      "&quot;尺码&quot;}]\">\n";

  // The model depends on the brand: its id comes from the SPU level answer.
  spuAnswers_["2176:91"] =
      "jQuery1({\"result\":[{\"fid\":3000,\"name\":\"型号\",\"childrenFids\":[]}]})\n";
  // The cookie store is shared by the whole process, so this cookie outlasts the test. It is set
  // before the run because the publish request must carry it.
  CookieStore::Instance().SetCookie("127.0.0.1", "cookie2", "signin");
  ItemContext ctx = Context(PackageFormat::BusinessAssistant, "901");
  RunItemPipeline(ctx);
  const ItemRecord& r = ctx.record;

  // This format keeps the page's own category id, where the Taobao one takes an id from the
  // search.
  EXPECT_EQ(r.cid, "1031919");
  EXPECT_EQ(r.priceRanges, "2:15.00`10:14.00");
  // Two price ranges give "0" here; BusinessPriceSources shows "1" for a single price or none.
  EXPECT_EQ(r.isSkuTradeSupported, "0");
  EXPECT_EQ(ProductFeatureList(r),
            R"({"2176":"A牌","3000":"X1","3216":"红|蓝","450":"L|M","4341":"2,,15.00;10,,14.00",)"
            R"("1459":"件","8021":"15.00"})");
  // The SKUs stay in page order, unlike the Taobao text, and each value is filed under the id of
  // the attribute that lists it: 红 under 3216 and L under 450.
  EXPECT_EQ(r.skuArray, R"([{"specAttributes":{"3216":"红","450":"L"},"amountOnSale":20,)"
                        R"("discountPrice":"9.50"},{"specAttributes":{"3216":"蓝","450":"M"},)"
                        R"("amountOnSale":5,"discountPrice":"9.80"}])");
  // The pictures run last to first and are named by their path without the host. The text is
  // compared exactly, punctuation included.
  EXPECT_EQ(r.skuPics, "{\"3216\":[{\"蓝\":\"img/b4.jpg\"},{\"红\":\"img/r4.jpg\"},]}");
  EXPECT_EQ(r.num, "500");

  // Three main images, ".ali" files, last to first; no sales pictures downloaded.
  const std::vector<std::string> names = PictureNames(r.picture);
  ASSERT_EQ(names.size(), 3u) << r.picture;
  EXPECT_EQ(r.picture, names[0] + ":1:2:|;" + names[1] + ":1:1:|;" + names[2] + ":1:0:|;");
  for (int pos = 0; pos < 3; ++pos) {
    EXPECT_EQ(test::ReadFileBytes(imageFolder_ / (names[2 - pos] + ".ali")),
              Png(static_cast<unsigned char>(pos + 1)));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(imageFolder_), fs::directory_iterator()), 3);

  // The publish request as the marketplace sees it, then the level request.
  std::vector<std::string> targets;
  // Filtered by the path but collected with the query, so that the encoded form of "2176:91" is
  // checked as well.
  for (const auto& req : site_.Requests()) {
    if (req.path.find("/spu/") == 0) targets.push_back(req.target);
  }
  EXPECT_EQ(targets, (std::vector<std::string>{
                         "/spu/ajax/getLevelInfoByPath.htm?callback=jQuery172097093808716732_"
                         "1472268712951&catId=1031919&pathValues=2176%3A91"}));
  // Without this flag the checks inside the loop would pass when no publish request was made at
  // all.
  bool seen = false;
  for (const auto& req : site_.Requests()) {
    if (req.path != "/offer/post/fill_product_info.htm") continue;
    seen = true;
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body.substr(0, 12), "tok; a=1\r\n\r\n");
    EXPECT_NE(req.body.find("&secondCategoryId=1031919&catType=0"), std::string::npos);
    EXPECT_EQ(req.Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_NE(req.Header("Cookie").find("cookie2=signin"), std::string::npos);
    EXPECT_EQ(req.Header("Referer"),
              "http://127.0.0.1:" + std::to_string(site_.port()) +
                  "/offer/post/choose_category.htm?operator=new&fromWhere=normal");
    EXPECT_NE(req.Header("User-Agent").find("TheWorld 6"), std::string::npos);
  }
  EXPECT_TRUE(seen);

  // Items of one run share their category's form and the levels below a
  // value: each is asked for once, and an answer that was the verification
  // page is not kept.
  const auto requests = [&](const std::string& path) {
    // Counts from the start of the test, including the first run above, so the checks below
    // compare differences.
    std::size_t n = 0;
    for (const auto& req : site_.Requests()) n += req.path == path;
    return n;
  };
  const auto posts = [&] { return requests("/offer/post/fill_product_info.htm"); };
  const auto levels = [&] { return requests("/spu/ajax/getLevelInfoByPath.htm"); };
  // Kept before the page is replaced, to be put back for the second run.
  const std::string form = publishPage_;
  {
    std::lock_guard lock(mutex_);
    publishPage_ = "<html><head><title>security-X5</title></head><body></body></html>";
  }
  // Lives outside the lambda so that the three runs below share it. The first run of this test had
  // no such store, so nothing is carried over from it.
  RunAnswers forms;
  const auto again = [&] {
    ItemContext next = Context(PackageFormat::BusinessAssistant, "901");
    next.runAnswers = &forms;
    RunItemPipeline(next);
    return ProductFeatureList(next.record);
  };
  // The first repeat gets the verification page, the second asks again and keeps the form, the
  // third reuses it: two requests for three runs. The level count is taken after the first repeat,
  // and of the two runs that follow only one asks.
  const std::size_t before = posts();
  again();
  {
    std::lock_guard lock(mutex_);
    publishPage_ = form;
  }
  const std::size_t levelsBefore = levels();
  EXPECT_EQ(again(), ProductFeatureList(r));
  EXPECT_EQ(again(), ProductFeatureList(r));
  EXPECT_EQ(posts(), before + 2);
  EXPECT_EQ(levels(), levelsBefore + 1);
}

TEST_F(ItemPipelineTest, BusinessPriceSources) {
  struct Case {
    const char* label;
    std::string prices;
    std::string ranges, flag, features;
  };
  // Ranges are built from begin and price, and the end is not used: begin 1 at 3.00 and 10 at 2.50
  // give "1:3.00`10:2.50". The single price is split over two lines, so the reader must accept a
  // line break between sign and number. With nothing found both sides of the colon stay empty,
  // despite the 8.00 elsewhere on the page.
  const std::vector<Case> cases = {
      {"data-range spans",
       R"(<span data-range='{"begin":"1","end":"9","price":"3.00"}'>a</span><span data-range='{"begin":"10","end":"","price":"2.50"}'>b</span>)",
       "1:3.00`10:2.50", "0", R"({"4341":"1,,3.00;10,,2.50","1459":"件","8021":""})"},
      {"single price",
       "<span>&ge;3</span><span>&yen;</span>\r\n    <span class=\"value\">12.50</span>", "3:12.50",
       "1", R"({"4341":"3,,12.50","1459":"件","8021":""})"},
      {"no prices at all", "", ":", "1", R"({"4341":",,","1459":"件","8021":""})"},
  };
  int id = 950;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PageParts parts;
    parts.attributes = "";
    parts.prices = c.prices;
    pages_[std::to_string(++id)] = ItemPage(parts);
    // With an empty form and no attributes, the feature list shrinks to the three entries that do
    // not come from the form.
    publishPage_.clear();
    ItemContext ctx = Context(PackageFormat::BusinessAssistant, std::to_string(id));
    FetchItemPage(ctx);
    ResolveCategory(ctx);
    ReadPricesAndSkus(ctx);
    EXPECT_EQ(ctx.record.priceRanges, c.ranges);
    EXPECT_EQ(ctx.record.isSkuTradeSupported, c.flag);
    EXPECT_EQ(ProductFeatureList(ctx.record), c.features);
    EXPECT_EQ(ctx.record.skuArray, "[}]");
    EXPECT_EQ(ctx.record.skuPics, "");
  }
}

// A category id that is no number is left empty in both formats; without it
// the Business Assistant item asks for no publish form.
TEST_F(ItemPipelineTest, NonNumericCategoryIdIsLeftEmpty) {
  for (PackageFormat format : {PackageFormat::BusinessAssistant, PackageFormat::TaobaoCsv}) {
    PageParts parts;
    // Starts with digits on purpose: a reader that stopped at the first other character would
    // accept 12.
    parts.catid = "12/../x";
    const std::string id = format == PackageFormat::TaobaoCsv ? "981" : "982";
    pages_[id] = ItemPage(parts);
    // The server keeps its requests across both passes, so they are cleared to look at this format
    // alone.
    site_.ClearRequests();
    ItemContext ctx = Context(format, id);
    FetchItemPage(ctx);
    ResolveCategory(ctx);
    EXPECT_EQ(ctx.catid, "");
    EXPECT_EQ(ctx.record.cid, "");
    for (const auto& request : site_.Requests())
      EXPECT_EQ(request.path.find("fill_product_info"), std::string::npos);
  }
}

}  // namespace
}  // namespace plexomar
