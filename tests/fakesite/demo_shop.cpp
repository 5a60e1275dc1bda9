/*
 * Builds a made-up shop in memory and answers HTTP requests for its shop, list, item, description,
 * picture and service addresses. AddDemoShop makes the catalogue once, indexes it by offer id and
 * registers the routes, whose handlers share one Shop. The item routes look up a DemoItem and hand
 * it to a page builder; the builders return UTF-8 text, which Serve turns into GBK, while today's
 * layouts go out as UTF-8. Changes set through /_fake/offer stay apart from the catalogue, behind
 * a mutex, and are laid over a copy of the item while its page is built.
 */
#include "fakesite/demo_shop.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>

#include "fakesite/picture_kinds.h"
#include "web/encoding.h"

namespace plexomar::fakesite {
namespace {

// Catalogue numbers its items upwards from here, so an item's id follows from its place alone: i =
// 4 gives 610000000005. The value needs more than 32 bits, hence long long.
constexpr long long kFirstOfferId = 610000000001LL;

// ---- the catalogue ------------------------------------------------------------------

struct PropValue {
  long vid;
  const char* name;
};

// A property of the target category's list, in the shape the open platform
// answers: sales properties first, then key and plain item properties.
struct TargetProp {
  long pid;
  const char* name;
  // Decides three fields of PropertyList at once: is_sale_prop and multi follow it, is_item_prop
  // is its opposite.
  bool sale;
  bool color;
  bool input;
  // An empty list makes PropertyList answer is_enum_prop false and add nothing to the value list,
  // as for 货号, which is typed in freely.
  std::vector<PropValue> values;
};

// A kind of goods of the shop: its place in the shop's category list, its
// category on the item pages, the target category the search finds for it,
// and what its pages say.
struct Family {
  int scid;                  // the shop's own category id
  const char* shopCategory;  // its name on the shop's pages
  // Held as text but written without quotes in today's layouts, so it must stay all digits. The
  // publish route also compares it with the digits of secondCategoryId.
  const char* catid;         // the marketplace's category id on item pages
  // Must stay all digits too: PropertyList writes it as a bare JSON number, and the property route
  // finds the family by comparing it with the cid parameter.
  const char* targetCid;     // what the category search answers
  const char* unit;
  double basePrice;
  std::vector<const char*> names;
  const char* pictureProp;  // the sales attribute whose values have pictures
  // Needs at least one entry, since ApplyChange computes size() - 1 to keep one value. The
  // pointers are not owned: here they point at literals, in a changed copy also at strings of the
  // DemoItemChange.
  std::vector<const char*> pictureValues;
  const char* secondProp;
  std::vector<const char*> secondValues;
  // Attribute pairs of the page besides the two sales attributes; "{n}" is
  // replaced by the item's number.
  std::vector<std::pair<const char*, const char*>> attributes;
  std::vector<TargetProp> targetProps;
};

// The list lives in a function-local static and is never changed, so pointers to its elements hold
// until the program ends. DemoItem::family relies on that, and the category search tells families
// apart by address. The order matters as well: Catalogue deals items out by index and
// CurrentCatalogue names families by index.
const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {101,
       "T恤衬衫",
       "1031919",
       "50000671",
       "件",
       29.0,
       {"纯棉圆领短袖T恤", "宽松印花T恤", "亚麻休闲衬衫", "条纹长袖T恤", "牛津纺衬衫"},
       "颜色分类",
       {"白色", "黑色", "天蓝色"},
       "尺码",
       {"S", "M", "L", "XL"},
       {{"品牌", "织梦"},
        {"货号", "ZM-{n}"},
        {"材质", "棉"},
        {"风格", "休闲"},
        {"适用季节", "夏季"}},
       {{1627207,
         "颜色分类",
         true,
         true,
         true,
         {{28320, "白色"}, {28341, "黑色"}, {3232483, "天蓝色"}, {28326, "红色"}}},
        {20509,
         "尺码",
         true,
         false,
         true,
         {{28314, "S"}, {28315, "M"}, {28316, "L"}, {28317, "XL"}}},
        {20000, "品牌", false, false, false, {{3260001, "织梦"}, {3260002, "其他"}}},
        {13021751, "货号", false, false, true, {}},
        {20021, "材质", false, false, false, {{105255, "棉"}, {3267959, "亚麻"}}},
        {20608, "风格", false, false, false, {{3267776, "休闲"}, {3267777, "通勤"}}},
        {122216348, "适用季节", false, false, false, {{29457, "夏季"}, {29458, "春季"}}}}},
      {102,
       "休闲零食",
       "1032910",
       "50008055",
       "袋",
       18.5,
       {"新疆若羌红枣", "原味夏威夷果", "手工芝麻糖", "低糖燕麦饼干"},
       "口味",
       {"原味", "微甜"},
       "净含量",
       {"250g", "500g"},
       {{"品牌", "山里红"},
        {"产地", "新疆"},
        {"厂名", "山里红食品有限公司"},
        {"厂址", "新疆阿克苏市工业园{n}号"},
        {"厂家联系方式", "0997-2126000"},
        {"配料表", "红枣"},
        {"储藏方法", "阴凉干燥处"},
        {"保质期", "365天"},
        {"食品添加剂", "无"},
        {"生产许可证编号", "SC11265290100{n}"},
        {"产品标准号", "GB/T 5835"},
        {"生产日期", "2026年10月01日 至 2026年11月30日"}},
       {{1627207, "口味", true, true, true, {{3224419, "原味"}, {3224420, "微甜"}}},
        {20000, "品牌", false, false, false, {{3260101, "山里红"}, {3260002, "其他"}}},
        {31302, "净含量", false, false, true, {}},
        {21299, "产地", false, false, false, {{27772, "中国大陆"}, {28901, "新疆"}}}}},
      {103,
       "杯具餐具",
       "1042754",
       "50016434",
       "个",
       12.0,
       {"手绘青花陶瓷杯", "双层玻璃茶杯", "骨瓷马克杯"},
       "颜色分类",
       {"青花", "白瓷"},
       "容量",
       {"350ml", "500ml"},
       {{"品牌", "青瓷坊"}, {"材质", "陶瓷"}, {"型号", "QC-{n}"}},
       {{1627207, "颜色分类", true, true, true, {{3232481, "青花"}, {3232482, "白瓷"}}},
        {122276315, "容量", true, false, true, {{3226292, "350ml"}, {3226293, "500ml"}}},
        {20000, "品牌", false, false, false, {{3260201, "青瓷坊"}, {3260002, "其他"}}},
        {20021, "材质", false, false, false, {{3323086, "陶瓷"}, {28397, "玻璃"}}},
        {1632501, "型号", false, false, true, {}}}},
  };
  return families;
}

enum class PageKind { Old, Context2024, InitData };
enum class DescriptionForm { OfferDetails, DescScript, PlainHtml };

// One offer as the page builders see it. It owns its texts but only points at its Family, so
// whoever makes a changed Family copy must keep it alive as long as the item is used.
struct DemoItem {
  std::string id;
  int number = 0;  // 1-based place in the shop
  const Family* family = nullptr;
  std::string title;
  double price = 0;
  // Items of today's layouts (kept out of the shop's lists).
  PageKind kind = PageKind::Old;
  // True gives the item quantity tiers and leaves its SKUs without prices; false gives each SKU a
  // price of its own. CurrentTiers and CurrentSkus both read this flag and have to agree on it.
  bool rangePriced = false;
  bool twoAxes = true;
  bool pictures = true;
  DescriptionForm description = DescriptionForm::OfferDetails;
  const char* location = "";
  // Set by a change of the item at the source: every SKU's stock.
  std::optional<long> stock;
  std::string status = "PUBLISHED";  // the offer's state, as today's layouts name it
};

// Lies ten thousand million above kFirstOfferId, more than an int count of items can bridge, so
// the two catalogues never share an id in Shop::byId.
constexpr long long kFirstCurrentOfferId = 620000000001LL;

std::string Money(double value) {
  char text[32];
  // Two decimals in each case, so 18.5 becomes "18.50". A number too long for the buffer is cut at
  // 31 characters instead of running past it.
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Substitute(std::string text, int number) {
  // Replaces the first "{n}" alone and returns a text without one unchanged: "ZM-{n}" with number
  // 4 gives "ZM-4".
  const std::size_t at = text.find("{n}");
  if (at != std::string::npos) text.replace(at, 3, std::to_string(number));
  return text;
}

// Depends on nothing but options.items, so DemoOfferIds, DemoTodayShop and AddDemoShop can each
// build the list for themselves and get the same ids, titles and prices. A negative count gives an
// empty list.
std::vector<DemoItem> Catalogue(const DemoShopOptions& options) {
  std::vector<DemoItem> items;
  const auto& families = Families();
  for (int i = 0; i < std::max(options.items, 0); ++i) {
    DemoItem item;
    item.number = i + 1;
    item.id = std::to_string(kFirstOfferId + i);
    // Families take turns, and the name moves on once per full round. For i = 7 with three
    // families: family 7 % 3 = 1, round 7 / 3 = 2, so the third name, 手工芝麻糖, and the title "手工芝麻糖
    // 8号".
    item.family = &families[static_cast<std::size_t>(i) % families.size()];
    const int round = i / static_cast<int>(families.size());
    const auto& names = item.family->names;
    item.title = std::string(names[static_cast<std::size_t>(round) % names.size()]) + " " +
                 std::to_string(item.number) + "号";
    // Adds 0 to 9.00 in steps of 1.50 and starts again after seven items, so neighbours in a list
    // differ in price: i = 8 in the third family gives 12.00 + 1.50 = 13.50.
    item.price = item.family->basePrice + (i % 7) * 1.5;
    items.push_back(std::move(item));
  }
  return items;
}

// Items in the marketplace's current page layouts, one of each kind the
// reader has to tell apart.
std::vector<DemoItem> CurrentCatalogue() {
  struct Kind {
    PageKind kind;
    bool rangePriced, twoAxes, pictures;
    DescriptionForm description;
    const char* location;
    // An index into Families(), used unchecked, so it must be smaller than the size of that list.
    std::size_t family;
    const char* name;
  };
  static const Kind kinds[] = {
      {PageKind::Context2024, true, true, true, DescriptionForm::PlainHtml, "浙江省金华市", 0,
       "新款纯棉T恤（2024版式）"},
      {PageKind::Context2024, false, false, false, DescriptionForm::OfferDetails,
       "新疆维吾尔自治区阿克苏市", 1, "新疆灰枣（2024版式）"},
      {PageKind::InitData, false, false, true, DescriptionForm::DescScript, "上海市", 2,
       "青花陶瓷杯（INIT_DATA版式）"},
      {PageKind::InitData, true, true, false, DescriptionForm::PlainHtml, "广西壮族自治区南宁市", 0,
       "亚麻休闲衬衫（INIT_DATA版式）"},
  };
  std::vector<DemoItem> items;
  int number = 0;
  for (const Kind& k : kinds) {
    DemoItem item;
    item.number = ++number;
    item.id = std::to_string(kFirstCurrentOfferId + number - 1);
    item.family = &Families()[k.family];
    item.title = k.name;
    // The second entry, for example, costs 18.50 + 2 = 20.50; CurrentSkus and CurrentTiers count
    // up from this price.
    item.price = item.family->basePrice + number;
    item.kind = k.kind;
    item.rangePriced = k.rangePriced;
    item.twoAxes = k.twoAxes;
    item.pictures = k.pictures;
    item.description = k.description;
    item.location = k.location;
    items.push_back(std::move(item));
  }
  return items;
}

// ---- images -------------------------------------------------------------------------

// A real RGB picture of about `bytes` bytes (stored, not compressed, so its
// size is what was asked for): a two-colour gradient that tells the images
// of a package apart when someone opens them.
std::string Png(std::size_t bytes, unsigned seed) {
  // Three bytes a pixel, so the side is the root of a third of the size: 30000 bytes give 100 by
  // 100 pixels and 100 * 301 = 30100 raw bytes. Sizes too small for that still give a picture of 4
  // by 4.
  const int side = std::max(4, static_cast<int>(std::sqrt(static_cast<double>(bytes) / 3.0)));
  const unsigned char r = static_cast<unsigned char>(seed * 53),
                      g = static_cast<unsigned char>(seed * 97),
                      b = static_cast<unsigned char>(seed * 31);
  std::string raw;
  raw.reserve(static_cast<std::size_t>(side) * (side * 3 + 1));
  for (int y = 0; y < side; ++y) {
    // PNG puts a filter type before each row; 0 means the row's bytes stand as they are. The
    // reserve above counts this extra byte as the + 1.
    raw += '\0';
    for (int x = 0; x < side; ++x) {
      // Red grows from left to right and green from top to bottom; the cast lets sums above 255
      // wrap round, so a colour may jump once within the picture.
      raw += static_cast<char>(r + x * 255 / side);
      raw += static_cast<char>(g + y * 255 / side);
      raw += static_cast<char>(b);
    }
  }
  // compressBound gives the largest size the packed data can take. compress2 reads packedSize as
  // the room there is and writes back the length used, which is why the string is cut to it
  // afterwards; otherwise zero bytes would trail the data.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 0);
  packed.resize(packedSize);
  return PngFile(side, side, 2, packed);
}

// ---- pages --------------------------------------------------------------------------

std::string Escaped(const std::string& text) {  // for an HTML attribute
  std::string out;
  // Each character is looked at once, so the ampersand of an inserted &quot; is not escaped again.
  // The bytes of a Chinese character in UTF-8 are all above 127 and never match either test.
  for (char c : text) {
    if (c == '"')
      out += "&quot;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

std::string ImageUrl(const std::string& base, const std::string& id, const std::string& name) {
  // The first picture route takes digits, an underscore, word characters and .jpg, so id must be
  // all digits and name must hold no dot or hyphen to be answered there.
  return base + "/img/ibank/2026/" + id + "_" + name + ".jpg";
}

// The address an item page gives its main image: the host's thumbnail when
// the shop serves every kind of picture.
std::string MainImageUrl(const std::string& base, const DemoItem& item, int i,
                         const DemoShopOptions& options) {
  // With mixedPictures the name ends in .jpg_400x400.jpg. The /img/ibank/2026 route accepts no
  // suffix but _60x60.jpg, so such a request falls to the wider /img/ibank route, which serves
  // MixedPicture.
  return ImageUrl(base, item.id, "main" + std::to_string(i)) +
         (options.mixedPictures ? "_400x400.jpg" : "");
}

// A picture of the mixed shop: its kind and shape follow from its name's
// seed. Twenty of each are made and kept: a benchmark's shop serves
// thousands, and making them would cost the server more than the program.
std::string MixedPicture(bool thumbnail, unsigned seed) {
  static std::mutex mutex;
  static std::map<unsigned, std::string> made;
  // Pairs the seed's remainder with the thumbnail flag, giving at most 40 keys. Seed 47 leaves 7,
  // so its original has key 14: kind 7 % 5 = 2, PngWithAlpha, and as 7 is odd 640 by 480. Its
  // thumbnail has key 15 and is a JPEG of 160 by 120.
  const unsigned key = seed % 20 * 2 + (thumbnail ? 1 : 0);
  // The map is shared by all requests. The lock is held while a picture is made, so two requests
  // for one key don't make it twice, and until the returned copy is complete.
  std::lock_guard lock(mutex);
  // Looking a key up creates an empty string, and empty stands for not made yet.
  std::string& bytes = made[key];
  if (!bytes.empty()) return bytes;
  static constexpr PictureKind kKinds[] = {PictureKind::WebP, PictureKind::Bmp,
                                           PictureKind::PngWithAlpha, PictureKind::Jpeg,
                                           PictureKind::Gif};
  const PictureKind kind = kKinds[key / 2 % std::size(kKinds)];
  if (thumbnail)
    bytes = EncodedPicture(PictureKind::Jpeg, 160, 120, key);
  else
    bytes = key / 2 % 2 ? EncodedPicture(kind, 640, 480, key) : EncodedPicture(kind, 480, 640, key);
  return bytes;
}

std::string AttributeSentence(const DemoItem& item) {
  const Family& f = *item.family;
  std::string text;
  // Pairs are parted by the full-width comma and the values of one attribute by the plain one, so
  // a reader can split at the first without cutting a value list: 品牌:织梦，…，颜色分类:白色,黑色,天蓝色.
  auto add = [&](const std::string& name, const std::string& value) {
    if (!text.empty()) text += "，";
    text += name + ":" + value;
  };
  for (const auto& [name, value] : f.attributes) add(name, Substitute(value, item.number));
  auto joined = [](const std::vector<const char*>& values) {
    std::string list;
    for (const char* v : values) {
      if (!list.empty()) list += ',';
      list += v;
    }
    return list;
  };
  // The sales attributes are read from the item's own Family, so values dropped or added by
  // ApplyChange show here just as they do in the SKU block.
  add(f.pictureProp, joined(f.pictureValues));
  add(f.secondProp, joined(f.secondValues));
  return text;
}

std::string SkuBlock(const std::string& base, const DemoItem& item,
                     const DemoShopOptions& options) {
  const Family& f = *item.family;
  std::string pictures;
  for (std::size_t i = 0; i < f.pictureValues.size(); ++i) {
    if (i) pictures += ',';
    // With sharedPictures the first value names the item's main1 address, so one address serves
    // both as main image and as SKU picture.
    const bool reused = options.sharedPictures && i == 0;
    pictures += "{\"imageUrl\":\"" +
                ImageUrl(base, item.id, reused ? "main1" : "sku" + std::to_string(i + 1)) +
                "\",\"name\":\"" + f.pictureValues[i] + "\"}";
  }
  std::string seconds;
  for (std::size_t i = 0; i < f.secondValues.size(); ++i) {
    if (i) seconds += ',';
    seconds += std::string("{\"name\":\"") + f.secondValues[i] + "\"}";
  }
  // Entries in the field order of real pages, storage details nested inside.
  std::string map;
  // Counts on through both loops and numbers the SKUs in page order. In the clothing family 黑色
  // with L is n = 1 * 4 + 2 = 6, so its specId ends in s6, its saleCount is 18 and its
  // canBookCount 160.
  int n = 0;
  for (const char* a : f.pictureValues) {
    for (std::size_t k = 0; k < f.secondValues.size(); ++k, ++n) {
      if (n) map += ',';
      const double price = item.price + static_cast<double>(k) * 2;
      // The key joins the two values with an escaped ">". canBookCount occurs twice in an entry,
      // nested as 900 + n and outside as 100 + n * 10, so the result shows which one was read; a
      // stock set by a change fills both. Stepping skuId by 100 per item leaves room for a hundred
      // SKUs before it meets the next item's.
      map += std::string("\"") + a + "&gt;" + f.secondValues[k] + "\":{\"specId\":\"" + item.id +
             "s" + std::to_string(n) +
             "\",\"skuStorageInfos\":[{\"storageEntityType\":\"normal\",\"canBookCount\":" +
             std::to_string(item.stock.value_or(900 + n)) + "}],\"price\":\"" + Money(price + 5) +
             "\",\"saleCount\":" + std::to_string(n * 3) + ",\"discountPrice\":\"" + Money(price) +
             "\",\"canBookCount\":" + std::to_string(item.stock.value_or(100 + n * 10)) +
             ",\"retailPrice\":\"" + Money(price * 1.6) +
             "\",\"skuId\":" + std::to_string(3000000 + item.number * 100 + n) + "}";
    }
  }
  return "<script>var iDetailData={\"sku\":{\"skuProps\":[{\"value\":[" + pictures +
         "],\"prop\":\"" + f.pictureProp + "\"},{\"value\":[" + seconds + "],\"prop\":\"" +
         f.secondProp + "\"}],\"price\":\"" + Money(item.price) + "-" + Money(item.price + 2) +
         "\",\"skuMap\":{" + map + "},\"end\":1}};</script>\n";
}

std::string ItemPage(const std::string& base, const DemoItem& item,
                     const DemoShopOptions& options) {
  const Family& f = *item.family;
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=gbk\">\n<title>" +
      item.title +
      " - 演示店铺</title>\n<meta name=\"description\" content=\"阿里巴巴为您提供。这是" +
      Escaped(item.title) + "的详细页面。" + AttributeSentence(item) +
      "。我们还为您精选了更多商品。\">\n</head><body>\n"
      "<script>var iDetailConfig={'catid':'" +
      f.catid + "','refPrice':'" + Money(item.price) + "','unit':'" + f.unit +
      "','max':'0'};</script>\n"
      "<script>var offerConfig = {offer_id:\"" +
      item.id + "\",unit:\"" + f.unit +
      "\"};</script>\n<div data-location=\"province=浙江;city=义乌\"></div>\n";
  // Three quantity tiers at 100, 90 and 80 percent: for a price of 29.00 they are 29.00 from 2
  // pieces, 26.10 from 50 and 23.20 from 200.
  page += "<script>var x={\"priceRange\":[[2, " + Money(item.price) + "], [50, " +
          Money(item.price * 0.9) + "], [200, " + Money(item.price * 0.8) +
          "]],\"y\":1};</script>\n<table><tr><td class=\"de-value\">&yen;" + Money(item.price) +
          "</td></tr></table>\n";
  page += SkuBlock(base, item, options);
  // A stock set by a change holds for each SKU, so the page's total is that stock times the number
  // of combinations: 5 with three colours and four sizes gives 60. Without one it is a figure of
  // its own, 1007 for the first item.
  const long quantity =
      item.stock ? *item.stock * static_cast<long>(f.pictureValues.size() * f.secondValues.size())
                 : 1000 + item.number * 7;
  page += "<div>\"max\":\"" + std::to_string(quantity) + "\"</div>\n";
  page += "<div id=\"desc-lazyload-container\" data-tfs-url=\"" + base + "/desc/" + item.id +
          ".js\"></div>\n<ul class=\"nav-tabs\">\n";
  for (int i = 1; i <= options.mainImages; ++i) {
    const std::string url = MainImageUrl(base, item, i, options);
    // The attribute stands in single quotes because its value is JSON with double quotes. The
    // preview adds _60x60.jpg to the address, a suffix the picture routes accept.
    page += "<li class=\"tab-trigger\" data-imgs='{\"preview\":\"" + url +
            "_60x60.jpg\",\"original\":\"" + url + "\"}'></li>\n";
  }
  page += "</ul>\n";
  // Padding is added in whole copies until the page reaches itemPageBytes, so the size is a lower
  // limit. It is counted in UTF-8; Serve's GBK text is shorter, as a Chinese character takes two
  // bytes there instead of three. The filler names another offer, which a reader must not take for
  // the item.
  const std::string filler =
      "<script>var recommend={\"offers\":[{\"id\":600000000000,\"subject\":\"同款推荐\"}]};"
      "</script><p class=\"filler\">起批量 2 件，成交 128 笔，支持混批。</p>\n";
  while (page.size() < options.itemPageBytes) page += filler;
  return page + "</body></html>\n";
}

// ---- item pages of today's layouts -------------------------------------------------

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Quotes and backslashes are all that is escaped. Control characters are copied as they stand,
    // so the text must hold none for the result to be strict JSON.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// CurrentAttributes splits this list at its commas again, so a single value must not contain one.
std::string JoinedValues(const std::vector<const char*>& values) {
  std::string list;
  for (const char* v : values) {
    if (!list.empty()) list += ',';
    list += v;
  }
  return list;
}

struct CurrentSku {
  std::string key;  // "a&gt;b" or "a"
  // An empty text means the field is left out of the page: both for range-priced items, and
  // discountPrice also for SKUs with an odd number.
  std::string price, discountPrice;
  long stock = 0;
  long long skuId = 0;
  std::string specId;
};

std::vector<CurrentSku> CurrentSkus(const DemoItem& item) {
  const Family& f = *item.family;
  // One null entry lets the inner loop run once per first value when the item has a single axis;
  // the key is then the first value alone, without "&gt;".
  const std::vector<const char*> none = {nullptr};
  const auto& seconds = item.twoAxes ? f.secondValues : none;
  std::vector<CurrentSku> skus;
  int n = 0;
  for (const char* a : f.pictureValues) {
    for (std::size_t k = 0; k < seconds.size(); ++k, ++n) {
      CurrentSku sku;
      sku.key = seconds[k] ? std::string(a) + "&gt;" + seconds[k] : std::string(a);
      if (!item.rangePriced) {
        // The price rises by 2 along the second axis, or along the only one. For the date item at
        // 20.50, SKU 0 gets price 21.50 and discountPrice 20.50, while SKU 1 gets price 23.50 and
        // no discount.
        const double price = item.price + static_cast<double>(item.twoAxes ? k : n) * 2;
        sku.price = Money(price + 1);
        if (n % 2 == 0) sku.discountPrice = Money(price);
      }
      // A stock set by a change comes first and covers the sold-out SKU too. Otherwise the numbers
      // run 100, 0, 120, 130 and so on.
      sku.stock = item.stock ? *item.stock : n == 1 ? 0 : 100 + n * 10;  // one SKU sold out
      // Too large for 32 bits, so a reader has to keep it in a wider type: item 2, SKU 1 is
      // 5000000000201.
      sku.skuId = 5000000000000LL + item.number * 100 + n;
      sku.specId = item.id + "s" + std::to_string(n);
      skus.push_back(std::move(sku));
    }
  }
  return skus;
}

// Both of today's layouts give this sum as canBookedAmount, so pass the same list the SKU entries
// are written from or the two will disagree.
long TotalStock(const std::vector<CurrentSku>& skus) {
  long total = 0;
  for (const CurrentSku& sku : skus) total += sku.stock;
  return total;
}

// The price tiers as the layouts list them: quantity tiers, or for SKU
// prices the lowest and highest price from the same minimum.
std::vector<std::pair<int, std::string>> CurrentTiers(const DemoItem& item) {
  if (item.rangePriced)
    return {{2, Money(item.price)}, {10, Money(item.price * 0.9)}, {50, Money(item.price * 0.8)}};
  // Must pick the axis that CurrentSkus raises the price along. The date item has two values at
  // 20.50, so the tiers are 20.50, the discounted price of its first SKU, and 20.50 + 1 + 2 =
  // 23.50, the price of its last. The axis must not be empty, since spread - 1 is unsigned.
  const std::size_t spread =
      item.twoAxes ? item.family->secondValues.size() : item.family->pictureValues.size();
  return {{2, Money(item.price)}, {2, Money(item.price + 1 + 2.0 * (spread - 1))}};
}

std::string CurrentSkuProps(const std::string& base, const DemoItem& item) {
  const Family& f = *item.family;
  std::string first;
  for (std::size_t i = 0; i < f.pictureValues.size(); ++i) {
    if (i) first += ',';
    first += "{";
    // Without pictures the imageUrl key is missing altogether, not empty; a reader has to cope
    // with a value that has a name only.
    if (item.pictures)
      first += "\"imageUrl\":" + Json(ImageUrl(base, item.id, "sku" + std::to_string(i + 1))) + ",";
    first += "\"name\":" + Json(f.pictureValues[i]) + "}";
  }
  std::string props =
      "[{\"fid\":3216,\"prop\":" + Json(f.pictureProp) + ",\"value\":[" + first + "]}";
  if (item.twoAxes) {
    std::string second;
    for (const char* v : f.secondValues) {
      if (!second.empty()) second += ',';
      second += "{\"name\":" + Json(v) + "}";
    }
    props += ",{\"fid\":450,\"prop\":" + Json(f.secondProp) + ",\"value\":[" + second + "]}";
  }
  return props + "]";
}

std::string CurrentAttributes(const DemoItem& item) {
  const Family& f = *item.family;
  // Holds copies, since Substitute returns a new string that nothing else would keep alive.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [name, value] : f.attributes)
    pairs.emplace_back(name, Substitute(value, item.number));
  pairs.emplace_back(f.pictureProp, JoinedValues(f.pictureValues));
  if (item.twoAxes) pairs.emplace_back(f.secondProp, JoinedValues(f.secondValues));
  std::string list;
  int fid = 1000;
  for (const auto& [name, value] : pairs) {
    if (!list.empty()) list += ',';
    std::string values;
    std::size_t from = 0;
    // Cuts the value at its commas for the values array while value keeps the whole text: "白色,黑色"
    // is written as that string and as ["白色","黑色"]. A value without a comma gives an array of one.
    while (true) {
      const std::size_t comma = value.find(',', from);
      if (!values.empty()) values += ',';
      values +=
          Json(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    list += "{\"fid\":" + std::to_string(fid++) + ",\"name\":" + Json(name) +
            ",\"value\":" + Json(value) + ",\"values\":[" + values + "],\"isSpecial\":false}";
  }
  return "[" + list + "]";
}

std::string CurrentImages(const std::string& base, const DemoItem& item,
                          const DemoShopOptions& options) {
  std::string list;
  for (int i = 1; i <= options.mainImages; ++i) {
    if (i > 1) list += ',';
    const std::string url = MainImageUrl(base, item, i, options);
    // imageURI is the same address without scheme and host, cut where "img/" starts, for example
    // img/ibank/2026/620000000001_main1.jpg. ImageUrl puts that part into each address, so the
    // search finds it.
    list += "{\"fullPathImageURI\":" + Json(url) +
            ",\"imageURI\":" + Json(url.substr(url.find("img/"))) + "}";
  }
  return "[" + list + "]";
}

// The od-version tag is the only difference between the two heads. The location tag is empty in
// both, so an item's location is found in the page data alone.
std::string PageHead(const DemoItem& item, bool od2024) {
  return std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n") +
         (od2024 ? "<meta name=\"od-version\" content=\"2024\">\n" : "") + "<title>" + item.title +
         " - 阿里巴巴</title>\n<meta name=\"location\" content=\"province=;city=\">\n"
         "</head><body>\n<div id=\"root\"></div>\n";
}

// Takes the page by value so that callers can move a large string in. Pads in the same way as
// ItemPage, in whole copies until itemPageBytes is reached.
std::string PageTail(std::string page, const DemoShopOptions& options) {
  const std::string filler =
      "<script>var recommend={\"offers\":[{\"id\":600000000000,\"subject\":\"同款推荐\"}]};"
      "</script><p class=\"filler\">起批量 2 件，成交 128 笔，支持混批。</p>\n";
  while (page.size() < options.itemPageBytes) page += filler;
  return page + "</body></html>\n";
}

// The 2024 layout: a JavaScript object, not strict JSON (bare numeric keys),
// with modules that point into the model by back-reference and a price model
// that the model itself only references.
std::string ContextItemPage(const std::string& base, const DemoItem& item,
                            const DemoShopOptions& options) {
  const Family& f = *item.family;
  const std::vector<CurrentSku> skus = CurrentSkus(item);
  std::string skuMap, refs, weights;
  for (std::size_t i = 0; i < skus.size(); ++i) {
    const CurrentSku& sku = skus[i];
    if (i) {
      skuMap += ',';
      refs += ',';
      weights += ',';
    }
    skuMap += "{\"canBookCount\":" + std::to_string(sku.stock);
    if (!sku.discountPrice.empty()) skuMap += ",\"discountPrice\":" + Json(sku.discountPrice);
    if (!sku.price.empty()) skuMap += ",\"price\":" + Json(sku.price);
    skuMap += ",\"promotionSku\":false,\"saleCount\":0,\"skuId\":" + std::to_string(sku.skuId) +
              ",\"specAttrs\":" + Json(sku.key) + ",\"specId\":" + Json(sku.specId) + "}";
    // The SKU selection holds no data, only paths into tradeModel.skuMap by position, so the
    // reference for index i has to be written in the same turn as entry i.
    refs += "{\"$ref\":\"$.result.global.globalData.model.tradeModel.skuMap[" + std::to_string(i) +
            "]\"}";
    // The SKU id is a key without quotes, which JavaScript accepts and a strict JSON parser
    // refuses.
    weights += std::to_string(sku.skuId) + ":0.4000";
  }
  std::string tiers;
  for (const auto& [amount, price] : CurrentTiers(item)) {
    if (!tiers.empty()) tiers += ',';
    tiers += "{\"beginAmount\":" + std::to_string(amount) + ",\"price\":" + Json(price) + "}";
  }
  const std::string detailUrl = base + "/desc/" + item.id + ".js";
  // The price tiers stand here and nowhere else in the page; the model below refers to them by the
  // path $.result.data.mainPrice.fields.priceModel. Renaming or moving mainPrice breaks that
  // reference.
  const std::string data =
      "{\"productTitle\":{\"fields\":{\"title\":" + Json(item.title) +
      ",\"uiType\":\"od_product_title\"},\"id\":\"productTitle\"},"
      "\"mainPrice\":{\"fields\":{\"priceModel\":{\"currentPrices\":[" +
      tiers + "],\"priceDisplayType\":" + Json(item.rangePriced ? "rangePrice" : "skuPrice") +
      "}}},"
      "\"description\":{\"fields\":{\"detailUrl\":" +
      Json(detailUrl) +
      ",\"label\":\"详情描述\"}},\"shippingServices\":{\"fields\":{\"location\":" +
      Json(item.location) + ",\"unit\":" + Json(f.unit) + ",\"skuWeight\":{" + weights +
      "}}},\"skuSelection\":{\"fields\":{\"skus\":[" + refs + "]}}}";
  const std::string model =
      "{\"offerDetail\":{\"detailUrl\":" + Json(detailUrl) +
      ",\"featureAttributes\":" + CurrentAttributes(item) + ",\"leafCategoryId\":" + f.catid +
      ",\"leafCategoryName\":" + Json(f.shopCategory) +
      ",\"mainImageList\":" + CurrentImages(base, item, options) + ",\"offerId\":" + item.id +
      ",\"skuProps\":" + CurrentSkuProps(base, item) + ",\"status\":" + Json(item.status) +
      ",\"subject\":" + Json(item.title) +
      "},\"tradeModel\":{\"beginAmount\":2,\"canBookedAmount\":" +
      std::to_string(TotalStock(skus)) +
      ",\"offerPriceModel\":{\"$ref\":\"$.result.data.mainPrice.fields.priceModel\"},"
      "\"skuMap\":[" +
      skuMap + "],\"unit\":" + Json(f.unit) + "}}";
  std::string page = PageHead(item, true);
  // The page's object is the second argument of a function called on the spot, not a plain
  // assignment. Run with this data, d has no module, so c and e stay empty and d comes back with
  // an empty module added. The nesting written here, result.data and
  // result.global.globalData.model, is what the $ref paths rely on.
  page +=
      "<script>\nwindow.contextPath=\"/default\";\nwindow.context=(function(b,d){var "
      "c=d.module||{};var e={};for(var a in c){if(typeof c[a]===\"string\"){e[a]=c[a]}}"
      "Object.assign(e,c[b]||{});Object.assign(d,{module:e});return d})(window.contextPath,"
      "{\"result\":{\"data\":" +
      data + ",\"global\":{\"globalData\":{\"model\":" + model +
      "}}},\"version\":\"0.0.44\"});\n</script>\n";
  return PageTail(std::move(page), options);
}

// The __INIT_DATA layout: strict JSON, page components under numeric keys
// that change from page to page, business data in globalData.
std::string InitDataItemPage(const std::string& base, const DemoItem& item,
                             const DemoShopOptions& options) {
  const Family& f = *item.family;
  const std::vector<CurrentSku> skus = CurrentSkus(item);
  std::string skuMap;
  // Here the SKUs form an object keyed by the value pair, while the 2024 layout lists them in an
  // array; the key is repeated as specAttrs.
  for (const CurrentSku& sku : skus) {
    if (!skuMap.empty()) skuMap += ',';
    skuMap +=
        Json(sku.key) + ":{\"specId\":" + Json(sku.specId) + ",\"specAttrs\":" + Json(sku.key);
    if (!sku.price.empty()) skuMap += ",\"price\":" + Json(sku.price);
    skuMap += ",\"saleCount\":0";
    if (!sku.discountPrice.empty()) skuMap += ",\"discountPrice\":" + Json(sku.discountPrice);
    skuMap += ",\"canBookCount\":" + std::to_string(sku.stock) +
              ",\"skuId\":" + std::to_string(sku.skuId) + ",\"isPromotionSku\":false}";
  }
  std::string tiers;
  const auto all = CurrentTiers(item);
  // Range-priced items list all their tiers, SKU-priced ones just the first, so the highest price
  // has to be taken from the SKUs. beginAmount is a quoted string in this layout and a number in
  // the other.
  for (std::size_t i = 0; i < (item.rangePriced ? all.size() : 1); ++i) {
    if (i) tiers += ',';
    tiers += "{\"price\":" + Json(all[i].second) + ",\"beginAmount\":\"" +
             std::to_string(all[i].first) + "\"}";
  }
  // Component keys share all but their last three digits, which change with the component. Item 3
  // has 1377257304000, so its first component gets 1377257304 followed by 100 + 7, that is
  // "1377257304107". A reader can't look for a fixed key and has to go by componentType.
  const std::string key = std::to_string(1377257301000LL + item.number * 1000);
  const auto component = [&](int k, const std::string& type, const std::string& data) {
    return "\"" + key.substr(0, key.size() - 3) + std::to_string(100 + k * 7) +
           "\":{\"componentType\":\"@ali/" + type + "\",\"trackInfo\":{},\"data\":" + data + "}";
  };
  const std::string components =
      "{" + component(1, "tdmod-od-pc-offer-title", "{\"title\":" + Json(item.title) + "}") + "," +
      component(2, "tdmod-od-pc-offer-logistics",
                "{\"location\":" + Json(item.location) + ",\"startAmount\":2}") +
      "," + component(3, "tdmod-od-pc-attribute-new", CurrentAttributes(item)) + "," +
      component(4, "tdmod-od-pc-offer-description",
                "{\"detailUrl\":" + Json(base + "/desc/" + item.id + ".js") + "}") +
      "}";
  const std::string global =
      "{\"isSkuOffer\":true,\"tempModel\":{\"offerUnit\":" + Json(f.unit) +
      ",\"offerId\":" + item.id + ",\"offerTitle\":" + Json(item.title) +
      ",\"postCategoryId\":" + f.catid +
      "},\"orderParamModel\":{\"orderParam\":{\"beginNum\":2,\"canBookedAmount\":" +
      std::to_string(TotalStock(skus)) +
      ",\"skuParam\":{\"skuPriceType\":" + Json(item.rangePriced ? "rangePrice" : "skuPrice") +
      ",\"skuRangePrices\":[" + tiers + "]}}},\"images\":" + CurrentImages(base, item, options) +
      ",\"skuModel\":{\"skuProps\":" + CurrentSkuProps(base, item) + ",\"skuInfoMap\":{" + skuMap +
      "}},\"offerBaseInfo\":{\"offerId\":" + item.id + ",\"catId\":" + f.catid + "}}";
  std::string page = PageHead(item, false);
  page += "<script>window.__INIT_DATA={\"data\":" + components + ",\"globalData\":" + global +
          "}\r\n</script>\n";
  return PageTail(std::move(page), options);
}

std::string DescriptionHtml(const std::string& base, const DemoItem& item,
                            const DemoShopOptions& options) {
  std::string html = "<div class=\"desc\"><p style=\"text-align:center\"><b>" + item.title +
                     "</b></p><p>产品详情：" + AttributeSentence(item) + "。</p>";
  // The banner has the id 0 instead of the item's, so the descriptions of all items name the same
  // picture address.
  if (options.sharedPictures) html += "<p><img src=\"" + ImageUrl(base, "0", "banner") + "\"></p>";
  for (int i = 1; i <= options.descriptionImages; ++i) {
    const std::string url = ImageUrl(base, item.id, "desc" + std::to_string(i));
    // Each fourth picture is the background of a table instead of an img tag: with eight pictures
    // these are numbers 4 and 8. A reader that looks at src attributes alone misses them.
    if (i % 4 == 0)
      html += "<table background=\"" + url + "\"><tr><td>细节展示</td></tr></table>";
    else
      html += "<p><img src=\"" + url + "\" alt=\"详情\"></p>";
  }
  html += "<p><a href=\"http://localhost/shop.html\" target=\"_blank\">进店看看</a></p></div>";
  return html;
}

std::string Description(const std::string& base, const DemoItem& item,
                        const DemoShopOptions& options) {
  const std::string html = DescriptionHtml(base, item, options);
  if (item.description == DescriptionForm::PlainHtml) return html;
  if (item.description == DescriptionForm::DescScript) {
    std::string quoted;
    // The text goes between single quotes, so each single quote gets a backslash; double quotes
    // stay as they are.
    for (char c : html) {
      if (c == '\'') quoted += '\\';
      quoted += c;
    }
    return "var desc='" + quoted + "';\n";
  }
  // The script form the marketplace serves today: the HTML as a JSON string.
  std::string content;
  // Slashes are escaped as well as quotes, which JSON allows: </p> is written as <\/p>. A reader
  // has to undo this before it looks for tags or addresses. The second variable after the content
  // means it can't simply take the rest of the text either.
  for (char c : html) {
    if (c == '"' || c == '/') content += '\\';
    content += c;
  }
  return "var offer_details={\"content\":\"" + content + "\"};\nvar offer_other={\"x\":1};\n";
}

// List page links in the four layouts, priced by position.
std::string ListEntry(int layout, const std::string& base, const DemoItem& item) {
  // Every layout links to the address the item route answers, so an id found in a list can be
  // opened without further changes.
  const std::string href = base + "/offer/" + item.id + ".html";
  const std::string price = Money(item.price);
  switch (layout) {
    case 1:
      return "<li><div class=title><a title=\"" + Escaped(item.title) + "\" href=\"" + href +
             "\" target=_blank>" + item.title +
             "</a></div>\r\n<DIV class=attributes><span class=price><span>￥</span> <em>" + price +
             "</em></span></DIV></li>\r\n";
    case 2:
      return "<li><div class=title \r\n  data-x=\"1\"><a href=\"" + href + "\" target=_blank>" +
             item.title + "</a></div>\r\n<DIV class=attributes><span>￥</span> <em>" + price +
             "</em></DIV></li>\r\n";
    case 3:  // these two layouts end their lines with LF alone
      return "<div class=\"image\">\n    <a href=\"" + href + "\" title=\"" + Escaped(item.title) +
             "\" target=\"_blank\"><img src=\"" + ImageUrl(base, item.id, "main1") +
             "\"></a>\n</div>\n<div class=\"price\"><span class=\"yen\">&yen;</span>\n"
             "        \t<em>" +
             price + "</em></div>\n";
    default:
      return "<li><div class=\"title\">\n    <a class=\"t\" href=\"" + href +
             "\" target=\"_blank\">" + item.title +
             "</a>\n</div>\n<div class=\"attributes\"></div>\n<div class=\"price\"><span>￥"
             "</span>\n        \t<em>" +
             price + "</em></div></li>\n";
  }
}

const char* LayoutName(int layout) {
  static const char* names[] = {"普通", "旺铺", "店铺街", "新天猫"};
  return names[(layout - 1) % 4];
}

std::string ListPage(const std::string& base, const std::vector<const DemoItem*>& items, int page,
                     int pageSize) {
  // The layout changes with the page number and returns after four: pages 1 and 5 have layout 1,
  // page 4 has the default branch of ListEntry. Walking through four pages meets them all.
  const int layout = (page - 1) % 4 + 1;
  std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>演示店铺 第" +
                     std::to_string(page) + "页（" + LayoutName(layout) +
                     "）</title></head><body>\n<ul class=\"offer-list\">\n";
  // Widened before the multiplication so that a large page number doesn't overflow int. A page
  // past the end gives an empty list with the frame around it, not an error. page must be at least
  // 1, which PageNumber ensures for any request that names one.
  const std::size_t from = static_cast<std::size_t>(page - 1) * pageSize;
  for (std::size_t i = from; i < items.size() && i < from + pageSize; ++i)
    html += ListEntry(layout, base, *items[i]);
  return html +
         "</ul>\n<div class=\"pagination\" data-config=\"{&quot;分页器&quot;:1}\"></div>\n"
         "</body></html>\n";
}

int PageCount(std::size_t items, int pageSize) {
  // Rounds up: 61 items at 30 a page give (61 + 29) / 30 = 3. An empty shop still has one page.
  // pageSize must not be 0; AddDemoShop raises it to at least 1.
  return std::max(1, static_cast<int>((items + pageSize - 1) / pageSize));
}

std::string ShopFirstPage(std::size_t items, int pageSize) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>演示店铺 全部商品</title>"
         "</head><body>\n<div>共<em class=\"offer-count\"> " +
         std::to_string(items) + " </em>条</div>\n<em class=page-count>" +
         std::to_string(PageCount(items, pageSize)) + "</em>页\n</body></html>\n";
}

// Carries the same two figures as ShopFirstPage in different markup: other words round the count,
// and page-count in quotes here but not there. A reader needs a pattern for each.
std::string CategoryFirstPage(const Family& family, std::size_t items, int pageSize) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>演示店铺 " +
         std::string(family.shopCategory) + "</title></head><body>\n<div>共搜索到<em>" +
         std::to_string(items) + "</span></em>个符合条件的产品</div>\n<em class=\"page-count\">" +
         std::to_string(PageCount(items, pageSize)) + "</em>页\n</body></html>\n";
}

// The shop's home page, for people who open it in a browser: every address
// the program takes, ready to copy.
std::string HomePage(const std::string& base, int port, const std::vector<DemoItem>& items,
                     const std::vector<DemoItem>& currentItems) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>演示店铺</title></head><body>\n"
      "<h1>演示店铺</h1>\n<p>店铺地址（店铺模式）：<code>" +
      DemoShopAddress(port) + "</code></p>\n<h2>分类（列表模式）</h2>\n<ul>\n";
  for (const Family& f : Families()) {
    const std::string url = DemoShopAddress(port) +
                            "search.htm?search=y&scid=" + std::to_string(f.scid) + "&viewType=grid";
    html += "<li>" + std::string(f.shopCategory) + "：<code>" + url + "</code></li>\n";
  }
  html += "</ul>\n<h2>宝贝（单个宝贝模式）</h2>\n<ul>\n";
  for (const DemoItem& item : items)
    html += "<li><a href=\"" + base + "/offer/" + item.id + ".html\">" + item.title + "</a> " +
            base + "/offer/" + item.id + ".html</li>\n";
  html += "</ul>\n<h2>今天的页面版式（单个宝贝模式）</h2>\n<ul>\n";
  for (const DemoItem& item : currentItems)
    html += "<li><a href=\"" + base + "/offer/" + item.id + ".html\">" + item.title + "</a> " +
            base + "/offer/" + item.id + ".html</li>\n";
  return html + "</ul>\n</body></html>\n";
}

// ---- services -----------------------------------------------------------------------

std::string Bool(bool value) { return value ? "true" : "false"; }

// The open platform's answer for a target category, keys in the service's
// order; padded with further properties up to `bytes` when asked.
std::string PropertyList(const Family& family, std::size_t bytes) {
  // The answer keeps properties and their values in two flat lists, joined by pid alone, so both
  // grow side by side.
  std::string props, values;
  // Property 20000 is the one reported as key property. Its values go into the second list with
  // the same pid.
  auto addProp = [&](const TargetProp& p) {
    if (!props.empty()) props += ',';
    props += "{\"is_color_prop\":" + Bool(p.color) +
             ",\"is_enum_prop\":" + Bool(!p.values.empty()) +
             ",\"is_input_prop\":" + Bool(p.input) + ",\"is_item_prop\":" + Bool(!p.sale) +
             ",\"is_key_prop\":" + Bool(p.pid == 20000) + ",\"is_sale_prop\":" + Bool(p.sale) +
             ",\"multi\":" + Bool(p.sale) + ",\"must\":false,\"name\":\"" + p.name +
             "\",\"parent_pid\":0,\"parent_vid\":0,\"pid\":" + std::to_string(p.pid) +
             ",\"sort_order\":1,\"status\":\"normal\"}";
    for (const PropValue& v : p.values) {
      if (!values.empty()) values += ',';
      values += "{\"cid\":" + std::string(family.targetCid) + ",\"name\":\"" + v.name +
                "\",\"name_alias\":\"" + v.name + "\",\"pid\":" + std::to_string(p.pid) +
                ",\"prop_name\":\"" + p.name +
                "\",\"sort_order\":0,\"status\":\"normal\",\"vid\":" + std::to_string(v.vid) + "}";
    }
  };
  for (const TargetProp& p : family.targetProps) addProp(p);
  // Real lists are large: hundreds of properties the item never names.
  std::vector<std::string> names;
  // Goes on until both lists together reach the wanted size, so the answer is never smaller than
  // asked. With bytes at 0 nothing is added.
  for (int k = 1; props.size() + values.size() < bytes; ++k) {
    names.push_back("附加属性" + std::to_string(k));
    std::vector<PropValue> filler;
    // PropValue keeps only a pointer, so these strings must outlive addProp. The pointers are
    // taken once all twenty are in place, because a growing vector may move its strings and leave
    // earlier pointers dangling.
    std::vector<std::string> valueNames;
    for (int v = 1; v <= 20; ++v)
      valueNames.push_back("可选值" + std::to_string(k) + "-" + std::to_string(v));
    // A hundred numbers per property and twenty in use, so no two filler values share a vid: k = 3
    // with v = 5 is 90000305.
    for (int v = 0; v < 20; ++v) filler.push_back({90000000L + k * 100 + v, valueNames[v].c_str()});
    addProp({80000000L + k, names.back().c_str(), false, false, false, filler});
  }
  return "{\"props\":{\"itemprops_get_response\":{\"item_props\":{\"item_prop\":[" + props +
         "]},\"last_modified\":\"2018-07-26 16:21:07\",\"request_id\":\"demo\"}},\"propvalues\":"
         "{\"itempropvalues_get_response\":{\"last_modified\":\"2018-07-26 16:21:07\","
         "\"prop_values\":{\"prop_value\":[" +
         values + "]},\"request_id\":\"demo\"}},\"cid\":" + family.targetCid + "}";
}

// The publish page of the business tool for a category: its attribute list as
// the page embeds it (entity-escaped JSON in an input's value).
std::string PublishPage(const Family& family) {
  struct Attr {
    int fid;
    std::string name;
    std::vector<int> children;
  };
  // The child 3000 of the brand attribute is the attribute that getLevelInfoByPath answers for the
  // path 2176:91; the number has to be the same in both places.
  std::vector<Attr> attrs = {{2176, "品牌", {3000}},
                             {3216, family.pictureProp, {}},
                             {450, family.secondProp, {}},
                             {1398, "材质", {}}};
  std::string list;
  for (const Attr& a : attrs) {
    if (!list.empty()) list += ',';
    std::string children;
    for (int c : a.children) {
      if (!children.empty()) children += ',';
      children += std::to_string(c);
    }
    // The JSON stands in a double-quoted attribute, so its quotes are written as &quot; and have
    // to be decoded before parsing.
    list += "{&quot;childrenFids&quot;:[" + children +
            "],&quot;fid&quot;:" + std::to_string(a.fid) + ",&quot;name&quot;:&quot;" + a.name +
            "&quot;";
    // Takes the brand's name from the first attribute pair, so each Family must list 品牌 first. The
    // vid 91 is the second half of the path 2176:91.
    if (a.fid == 2176)
      list += ",&quot;values&quot;:[{&quot;name&quot;:&quot;" +
              std::string(family.attributes.front().second) + "&quot;,&quot;vid&quot;:91}]";
    list += "}";
  }
  return "<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>发布供应产品</title></head>"
         "<body>\n<form><input type=\"hidden\" name=\"attributes\" value=\"[" +
         list + "]\">\n</form></body></html>\n";
}

// ---- the routes ---------------------------------------------------------------------

struct SavedPage {
  std::string text;  // the page with the marketplace's picture and description hosts as kHostMark
  DescriptionForm description = DescriptionForm::PlainHtml;
};

// What the route handlers share. Everything except changes is filled by AddDemoShop before the
// routes are registered and only read afterwards, so it needs no lock; changes is written by
// requests and may be touched under changesMutex only.
struct Shop {
  DemoShopOptions options;
  std::vector<DemoItem> items;
  std::vector<DemoItem> currentItems;
  // Points into items and currentItems, so neither list may grow or be replaced once this is
  // filled.
  std::map<std::string, const DemoItem*> byId;
  std::map<std::string, SavedPage> savedPages;               // by offer id
  std::map<std::string, DescriptionForm> savedDescriptions;  // by description name
  std::mutex changesMutex;
  std::map<std::string, DemoItemChange> changes;  // by offer id
};

// Saved real pages name the marketplace's picture and description hosts;
// served here they name this site instead, so nothing leaves 127.0.0.1.
constexpr std::string_view kHostMark = "\x01host\x01";

std::string ReplaceEvery(std::string text, std::string_view from, std::string_view to) {
  // Searches on behind the inserted text, so a replacement that contains the searched text isn't
  // replaced again. from must not be empty, or the search would find a match each time and never
  // end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void LoadSavedPages(Shop& shop) {
  if (shop.options.savedPages.empty()) return;
  // With an error code a folder that can't be opened gives an empty range instead of an exception,
  // and the shop starts without saved pages.
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(shop.options.savedPages, error))
    if (entry.path().extension() == ".html") files.push_back(entry.path());
  // A directory is listed in no fixed order. Sorting keeps the alternation of description forms
  // below the same from run to run.
  std::sort(files.begin(), files.end());
  // The digits after "offer-" are the id the page is served under: offer-123-a.html answers
  // /offer/123.html. Other files are skipped and don't count in the alternation. Where two files
  // have the same id, the later name wins.
  static const std::regex offerName("offer-(\\d+)-.*\\.html");
  int n = 0;
  for (const auto& file : files) {
    std::smatch m;
    const std::string name = file.filename().string();
    if (!std::regex_match(name, m, offerName)) continue;
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The scheme is replaced together with the host, because BaseUrl() takes the place of the mark
    // and brings its own scheme. Both spellings are needed: a page may use either.
    for (const char* host : {"https://cbu01.alicdn.com", "http://cbu01.alicdn.com",
                             "https://itemcdn.tmall.com", "http://itemcdn.tmall.com"})
      text = ReplaceEvery(std::move(text), host, kHostMark);
    SavedPage page;
    // Every other page answers its description as plain HTML, the rest as the script.
    page.description = n++ % 2 ? DescriptionForm::OfferDetails : DescriptionForm::PlainHtml;
    const std::string marker = std::string(kHostMark) + "/1688offer/";
    // Notes the first description address of the page. The name runs from the marker to the next
    // quote, ?, & or backslash, so abc123?t=1 is kept as abc123, the part the /1688offer route
    // matches. This has to happen before the text is moved away.
    if (const std::size_t at = text.find(marker); at != std::string::npos) {
      const std::size_t from = at + marker.size();
      const std::size_t end = text.find_first_of("\"'?&\\", from);
      shop.savedDescriptions[text.substr(from, end - from)] = page.description;
    }
    page.text = std::move(text);
    shop.savedPages[m[1].str()] = std::move(page);
  }
}

// The builders in this file write UTF-8, so text for a GBK address must pass through here; calling
// set_content directly would send UTF-8 bytes under a GBK type.
void Serve(Response& res, const std::string& utf8, const char* type = "text/html; charset=GBK") {
  res.set_content(Utf8ToGbk(utf8), type);
}

// 0 means that the request names no page, and the list routes then answer with the first page and
// its counts. A given number is at least 1: "-2" becomes 1, and text that stoi refuses or finds
// too large becomes 1 as well.
int PageNumber(const Request& req) {
  if (!req.has_param("pageNum")) return 0;
  try {
    return std::max(1, std::stoi(req.get_param_value("pageNum")));
  } catch (...) {
    return 1;
  }
}

// The page the marketplace shows for an offer that was taken down.
std::string TakeDownPage() {
  return "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>阿里巴巴</title></head>"
         "<body><div class=\"mod-detail-offline\">很抱歉，该商品已下架，您可以看看其他商品。</div>"
         "</body></html>";
}

// The item as it is after the change; family is the item's own copy, which
// it points at afterwards. Added values point into change.
void ApplyChange(DemoItem& item, Family& family, const DemoItemChange& change) {
  if (change.price) item.price = *change.price;
  if (change.stock) item.stock = *change.stock;
  if (!change.title.empty()) item.title = change.title;
  if (change.gone == DemoItemChange::Gone::Status) item.status = "MEMBER_EXPIRED";
  // Values are dropped from the end and one always stays: dropping 5 of 3 takes away 2. This comes
  // before the additions, so added values are never the ones dropped.
  const std::size_t dropped = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(change.dropValues, 0)), family.pictureValues.size() - 1);
  family.pictureValues.resize(family.pictureValues.size() - dropped);
  // Stores pointers into change.addValues, so change must stay alive and unaltered until the page
  // is built.
  for (const std::string& value : change.addValues) family.pictureValues.push_back(value.c_str());
  item.family = &family;
}

void SetChange(Shop& shop, const Request& req, Response& res) {
  const std::string id = req.matches[1].str();
  // Only ids of the two catalogues can be changed; the id of a saved page gets 404 here.
  if (!shop.byId.count(id)) {
    res.status = 404;
    return;
  }
  std::lock_guard lock(shop.changesMutex);
  // Changes add up over requests: each sets just the parameters it names, and each add_value is
  // appended to those already there.
  DemoItemChange& change = shop.changes[id];
  // Comes before the other parameters, so a request with reset and price=5 leaves the new price as
  // the only change.
  if (req.has_param("reset")) change = {};
  if (req.has_param("price")) change.price = std::atof(req.get_param_value("price").c_str());
  if (req.has_param("stock")) change.stock = std::atol(req.get_param_value("stock").c_str());
  if (req.has_param("title")) change.title = req.get_param_value("title");
  if (req.has_param("drop_values"))
    change.dropValues = std::atoi(req.get_param_value("drop_values").c_str());
  for (std::size_t i = 0; i < req.get_param_value_count("add_value"); ++i)
    change.addValues.push_back(req.get_param_value("add_value", i));
  if (req.has_param("gone")) {
    const std::string gone = req.get_param_value("gone");
    // Any other value, an empty one included, puts the offer back on sale without touching the
    // rest of its changes.
    change.gone = gone == "404"      ? DemoItemChange::Gone::NotFound
                  : gone == "page"   ? DemoItemChange::Gone::TakeDownPage
                  : gone == "status" ? DemoItemChange::Gone::Status
                                     : DemoItemChange::Gone::No;
  }
  res.set_content("ok\n", "text/plain");
}

}  // namespace

std::vector<std::string> DemoOfferIds(const DemoShopOptions& options) {
  std::vector<std::string> ids;
  for (const DemoItem& item : Catalogue(options)) ids.push_back(item.id);
  return ids;
}

std::vector<std::string> DemoCurrentLayoutOfferIds() {
  std::vector<std::string> ids;
  for (const DemoItem& item : CurrentCatalogue()) ids.push_back(item.id);
  return ids;
}

TodayShopOptions DemoTodayShop(const DemoShopOptions& options) {
  TodayShopOptions today;
  today.host = "today.localhost";
  // The category id is written as text here and again for each offer below; the two must match for
  // an offer to be found in its category.
  for (const Family& f : Families()) today.categories.push_back({std::to_string(f.scid), f.shopCategory});
  for (const DemoItem& item : Catalogue(options))
    today.offers.push_back({item.id, item.title, Money(item.price), std::to_string(item.family->scid)});
  return today;
}

std::string DemoTodayShopAddress(int port) {
  return "http://today.localhost:" + std::to_string(port) + "/";
}

std::string DemoShopAddress(int port) { return "http://localhost:" + std::to_string(port) + "/"; }

std::string DemoInstallIni(const std::string& baseUrl) {
  int port = 0;
  if (const std::size_t colon = baseUrl.rfind(':'); colon != std::string::npos)
    port = std::atoi(baseUrl.c_str() + colon + 1);
  return "; The demo shop of fakesite: every service of the marketplace on one address.\r\n"
         "[hosts]\r\nitem_detail=" +
         baseUrl + "\r\ncategory_search=" + baseUrl + "\r\noffer_publish=" + baseUrl +
         "\r\nspu_level=" + baseUrl + "\r\nopen_props=" + baseUrl +
         "\r\nmaker_data=\r\ncategory_service=\r\nsecurity_check=127.0.0.1\r\n"
         "[pages]\r\nsign_in=" +
         baseUrl + "/member/signin.htm\r\nshop_example=" + DemoShopAddress(port) +
         "\r\n[loader]\r\npass_ms=200\r\n";
}

void AddDemoShop(FakeSite& site, const DemoShopOptions& options) {
  // Each handler that needs the shop captures this pointer by value, so the shop lives as long as
  // the routes do, well after this function has returned.
  auto shop = std::make_shared<Shop>();
  shop->options = options;
  shop->options.listPageSize = std::max(1, options.listPageSize);
  shop->items = Catalogue(options);
  shop->currentItems = CurrentCatalogue();
  // Addresses are taken after both lists are complete; adding to them later could move the items
  // and leave these pointers dangling.
  for (const DemoItem& item : shop->items) shop->byId[item.id] = &item;
  for (const DemoItem& item : shop->currentItems) shop->byId[item.id] = &item;
  LoadSavedPages(*shop);
  // Not owned, so the site must outlive its handlers. They ask it for BaseUrl() at each request
  // instead of keeping an address from the time of registration.
  FakeSite* s = &site;

  site.Get("/", [s, shop](const Request&, Response& res) {
    Serve(res, HomePage(s->BaseUrl(), s->port(), shop->items, shop->currentItems));
  });
  // Signing in to the demo shop gives the session cookie the real sign-in
  // gives, so the program's cookie hand-over can be tried offline too.
  site.Get("/member/signin\\.htm", [](const Request& req, Response& res) {
    if (req.has_param("demo")) {
      res.set_header("Set-Cookie", "cookie2=demo-session; Path=/; HttpOnly");
      return Serve(res,
                   "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>登录成功</title></head>"
                   "<body><h2>登录成功</h2><p>关闭该窗口即可。</p></body></html>");
    }
    Serve(
        res,
        "<!DOCTYPE html><html><head><meta charset=\"gbk\"><title>演示店铺登录</title></head><body>"
        "<h2>演示店铺登录</h2><p>这是离线演示用的登录页，不需要账号。</p>"
        "<form action=\"/member/signin.htm\"><input type=\"hidden\" name=\"demo\" value=\"1\">"
        "<button type=\"submit\">登录</button></form></body></html>");
  });
  site.Get("/page/offerlist\\.htm", [s, shop](const Request& req, Response& res) {
    std::vector<const DemoItem*> all;
    for (const DemoItem& item : shop->items) all.push_back(&item);
    const int page = PageNumber(req);
    Serve(res, page == 0 ? ShopFirstPage(all.size(), shop->options.listPageSize)
                         : ListPage(s->BaseUrl(), all, page, shop->options.listPageSize));
  });
  site.Get("/search\\.htm", [s, shop](const Request& req, Response& res) {
    const std::string scid = req.get_param_value("scid");
    const Family* family = nullptr;
    for (const Family& f : Families())
      if (std::to_string(f.scid) == scid) family = &f;
    if (!family) {
      res.status = 404;
      return Serve(res, "<html><body>没有这个分类</body></html>");
    }
    // Comparing family addresses works because the items and the loop above both point into the
    // one static list of Families().
    std::vector<const DemoItem*> items;
    for (const DemoItem& item : shop->items)
      if (item.family == family) items.push_back(&item);
    const int page = PageNumber(req);
    Serve(res, page == 0 ? CategoryFirstPage(*family, items.size(), shop->options.listPageSize)
                         : ListPage(s->BaseUrl(), items, page, shop->options.listPageSize));
  });
  site.Get("/_fake/offer/(\\d+)",
           [shop](const Request& req, Response& res) { SetChange(*shop, req, res); });
  site.Get("/offer/(\\d+)\\.html", [s, shop](const Request& req, Response& res) {
    const auto it = shop->byId.find(req.matches[1].str());
    if (it == shop->byId.end()) {
      // Asked only for ids the catalogues don't have, so a catalogue item hides a saved page with
      // the same id. The host mark is filled in on the way out, and the stored text keeps it.
      const auto saved = shop->savedPages.find(req.matches[1].str());
      if (saved != shop->savedPages.end())
        return res.set_content(ReplaceEvery(saved->second.text, kHostMark, s->BaseUrl()),
                               "text/html; charset=utf-8");
      res.status = 404;
      return Serve(res, "<html><body>宝贝不存在</body></html>");
    }
    // The change is copied under the lock and used outside it, so building a page holds nobody up.
    // The copy must also live to the end of the handler, because ApplyChange leaves pointers into
    // its addValues.
    DemoItemChange change;
    {
      std::lock_guard lock(shop->changesMutex);
      if (const auto found = shop->changes.find(it->first); found != shop->changes.end())
        change = found->second;
    }
    if (change.gone == DemoItemChange::Gone::NotFound) {
      res.status = 404;
      return Serve(res, "<html><body>宝贝不存在</body></html>");
    }
    if (change.gone == DemoItemChange::Gone::TakeDownPage) return Serve(res, TakeDownPage());
    DemoItem item = *it->second;
    // A copy, because ApplyChange drops and adds values, and the original is shared by every item
    // of that family.
    Family family = *item.family;
    ApplyChange(item, family, change);
    // Today's layouts are UTF-8 pages.
    if (item.kind == PageKind::Context2024)
      return res.set_content(ContextItemPage(s->BaseUrl(), item, shop->options),
                             "text/html; charset=utf-8");
    if (item.kind == PageKind::InitData)
      return res.set_content(InitDataItemPage(s->BaseUrl(), item, shop->options),
                             "text/html; charset=utf-8");
    Serve(res, ItemPage(s->BaseUrl(), item, shop->options));
  });
  // Descriptions of saved pages: their own text is not kept, a short one with
  // two pictures of this site stands in.
  site.Get("/1688offer/(\\w+)", [s, shop](const Request& req, Response& res) {
    const auto it = shop->savedDescriptions.find(req.matches[1].str());
    if (it == shop->savedDescriptions.end()) {
      res.status = 404;
      return;
    }
    DemoItem stand;
    // Digits only, as the picture route demands: a description name of 22 characters gives the id
    // 922.
    stand.id = "9" + std::to_string(it->first.size());
    stand.title = "商品详情";
    stand.family = &Families().front();
    stand.description = it->second;
    DemoShopOptions two = shop->options;
    two.descriptionImages = 2;
    Serve(res, Description(s->BaseUrl(), stand, two), "text/html; charset=GBK");
  });
  site.Get("/desc/(\\d+)\\.js", [s, shop](const Request& req, Response& res) {
    const auto it = shop->byId.find(req.matches[1].str());
    if (it == shop->byId.end()) {
      res.status = 404;
      return;
    }
    // Takes the catalogue item as it is. Changes made through /_fake/offer reach the item page
    // alone, so a new title or a taken-down offer leaves the description the same.
    Serve(res, Description(s->BaseUrl(), *it->second, shop->options),
          "application/javascript; charset=GBK");
  });
  // Has to be registered before the wider /img/ibank route, since the first route that matches
  // answers. The _60x60.jpg suffix isn't part of the key, so a preview and its original get the
  // same bytes.
  site.Get("/img/ibank/2026/(\\d+)_(\\w+)\\.jpg(_60x60\\.jpg)?",
           [shop](const Request& req, Response& res) {
             const std::string key = req.matches[1].str() + req.matches[2].str();
             unsigned seed = 0;
             // Turns the name into a number that fixes the picture's colours, so an address gives
             // the same picture each time. Unsigned arithmetic wraps, so long names are no
             // problem.
             for (char c : key) seed = seed * 31 + static_cast<unsigned char>(c);
             // Not a text type, so the server spends nothing compressing it.
             res.set_content(Png(shop->options.imageBytes, seed), "image/png");
           });
  // The pictures of saved pages, whatever their names.
  site.Get("/img/ibank/(.+)", [shop](const Request& req, Response& res) {
    const std::string name = req.matches[1].str();
    const auto seedOf = [](std::string_view text) {
      unsigned seed = 7;
      for (char c : text) seed = seed * 31 + static_cast<unsigned char>(c);
      return seed;
    };
    if (shop->options.mixedPictures) {
      // A thumbnail is the original's name with the host's suffix after it.
      const std::size_t jpg = name.find(".jpg");
      // The original's name ends after its first .jpg: a.jpg_400x400.jpg has original = 5 of 17
      // characters, so it is a thumbnail, seeded with a.jpg. Thumbnail and original thus share a
      // seed.
      const std::size_t original = jpg == std::string::npos ? name.size() : jpg + 4;
      // The type says image/jpeg for each kind of picture, so the real kind can be told from the
      // bytes only.
      return res.set_content(
          MixedPicture(original < name.size(), seedOf(std::string_view(name).substr(0, original))),
          "image/jpeg");
    }
    const unsigned seed = seedOf(name);
    res.set_content(Png(shop->options.imageBytes, seed), "image/png");
  });
  site.Get("/auction/json/get_category\\.htm", [shop](const Request& req, Response& res) {
    // The keyword arrives in GBK and the titles are UTF-8, so it must be converted before any
    // comparison.
    const std::string keyword = GbkToUtf8(req.get_param_value("keyword"));
    std::vector<const DemoItem*> all;
    for (const DemoItem& item : shop->items) all.push_back(&item);
    for (const DemoItem& item : shop->currentItems) all.push_back(&item);
    for (const DemoItem* found : all) {
      const DemoItem& item = *found;
      // Matches a keyword that contains the whole title or is the beginning of one. The first hit
      // wins, with the shop's items ahead of the current layouts; an empty keyword begins every
      // title and so finds the first item.
      if (keyword.find(item.title) != std::string::npos || item.title.find(keyword) == 0) {
        return Serve(res, "{\"result\":[{\"sid\":\"" + std::string(item.family->targetCid) +
                              "\",\"name\":\"" + item.family->shopCategory + "\"}]}");
      }
    }
    Serve(res, "{\"result\":[]}");
  });
  site.Get("/apitools/ajax_props\\.do", [shop](const Request& req, Response& res) {
    const std::string cid = req.get_param_value("cid");
    for (const Family& f : Families()) {
      if (cid == f.targetCid) {
        // Served as bytes: the fake server would spend seconds compressing a
        // large list at its top setting.
        return res.set_content(PropertyList(f, shop->options.propertyListBytes),
                               "application/octet-stream");
      }
    }
    res.set_content(
        "{\"error_response\":{\"code\":15,\"msg\":\"Remote service error\","
        "\"sub_code\":\"isv.invalid-parameter\"}}" +
            std::string(700, ' '),
        "application/json");
  });
  site.Post("/offer/post/fill_product_info\\.htm", [](const Request& req, Response& res) {
    std::smatch m;
    static const std::regex category("secondCategoryId=(\\d+)");
    // The first family stands when the form names no category or one that no family has, so this
    // route always answers with a publish page.
    const Family* family = &Families().front();
    if (std::regex_search(req.body, m, category))
      for (const Family& f : Families())
        if (m[1].str() == f.catid) family = &f;
    Serve(res, PublishPage(*family));
  });
  site.Get("/spu/ajax/getLevelInfoByPath\\.htm", [](const Request& req, Response& res) {
    const std::string callback =
        req.has_param("callback") ? req.get_param_value("callback") : std::string("jQuery1");
    // Only the brand value of PublishPage, attribute 2176 with vid 91, has a level below it, and
    // its fid 3000 is the one listed in childrenFids. Any other path gets an empty list. The
    // answer is wrapped in a call to the requested function, which a reader has to strip before
    // parsing.
    const std::string result = req.get_param_value("pathValues") == "2176:91"
                                   ? "[{\"fid\":3000,\"name\":\"货号\",\"childrenFids\":[]}]"
                                   : "[]";
    Serve(res, callback + "({\"result\":" + result + "})\n");
  });
}

}  // namespace plexomar::fakesite
