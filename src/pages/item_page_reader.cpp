#include "pages/item_page_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include "pages/json_answer.h"
#include "pages/older_item_page.h"

namespace plexomar {
namespace {

namespace dom = simdjson::dom;
using Node = std::optional<dom::element>;

constexpr std::string_view kContextMarker = "window.context";
constexpr std::string_view kInitDataMarker = "window.__INIT_DATA";
// The summary sentence every older item page opens its description meta with.
constexpr std::string_view kOlderMarker = "的详细页面。";
constexpr std::string_view kGt = "&gt;";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  return pos;
}

// ---- finding the object -------------------------------------------------------------

struct Located {
  ItemPageLayout layout = ItemPageLayout::None;
  std::string_view object;
  std::string error;
};

// The data object that begins at `begin`, up to its closing brace.
Located Cut(std::string_view page, ItemPageLayout layout, std::size_t begin) {
  Located found;
  found.layout = layout;
  const std::size_t end = begin < page.size() && page[begin] == '{' ? ScriptValueEnd(page, begin)
                                                                    : std::string_view::npos;
  if (end == std::string_view::npos) {
    found.error = "data object truncated";
    return found;
  }
  found.object = page.substr(begin, end - begin);
  return found;
}

// Where "})(" — the end of the wrapper function and the call's opening, with
// any blanks between — stands from `from` on; npos when nowhere.
std::size_t CallAfterFunction(std::string_view page, std::size_t from) {
  for (std::size_t at = page.find('}', from); at != std::string_view::npos;
       at = page.find('}', at + 1)) {
    std::size_t p = SkipSpace(page, at + 1);
    if (p >= page.size() || page[p] != ')') continue;
    p = SkipSpace(page, p + 1);
    if (p < page.size() && page[p] == '(') return p + 1;
  }
  return std::string_view::npos;
}

Located Locate(std::string_view page) {
  if (const std::size_t at = AssignmentAt(page, kContextMarker); at != std::string_view::npos) {
    // (function(b,d){…})(window.contextPath,{…}): the object is the call's
    // second argument; the first one is a plain name.
    const std::size_t call = CallAfterFunction(page, at);
    const std::size_t comma = call == std::string_view::npos ? call : page.find(',', call);
    if (comma == std::string_view::npos) {
      return {ItemPageLayout::Context, {}, "data object truncated"};
    }
    return Cut(page, ItemPageLayout::Context, SkipSpace(page, comma + 1));
  }
  if (const std::size_t at = AssignmentAt(page, kInitDataMarker); at != std::string_view::npos)
    return Cut(page, ItemPageLayout::InitData, SkipSpace(page, at));
  return {};
}

// ---- reading it ---------------------------------------------------------------------

// Far above what a real page costs (a few hundred), far below what a page
// built to cost CPU would.
constexpr long kItemPageReadBudget = 300000;
// A bound in time as well: the count holds for what the reader does per value,
// the clock for what it does not count (long strings copied, a slow machine).
constexpr std::chrono::milliseconds kItemPageReadTime{1000};

// The parsed object with its back-references followed on every step.
class Tree {
 public:
  Tree(dom::element root, const CancelToken* stop) : root_(root), stop_(stop) {}

  Node Root() const { return root_; }

  /// A {"$ref":"$.a.b[0]"} object stands for what it names; a reference that
  /// names nothing (or loops) is a missing value.
  Node Deref(Node node, int depth = 0) const {
    for (int hop = 0; node && hop < 8; ++hop) {
      dom::object object;
      if (node->get(object) != simdjson::SUCCESS || object.size() != 1) return node;
      std::string_view ref;
      if (object.at_key("$ref").get(ref) != simdjson::SUCCESS) return node;
      // Depth and budget bound what references that point at references may cost.
      if (depth > 8 || !Spend() || ref.substr(0, 1) != "$") return std::nullopt;
      node = Path(ref.substr(1), depth + 1);
    }
    return std::nullopt;
  }

  Node Child(Node node, std::string_view key) const {
    node = Deref(node);
    dom::object object;
    if (!node || node->get(object) != simdjson::SUCCESS) return std::nullopt;
    dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS) return std::nullopt;
    return Deref(value);
  }

  Node At(Node node, std::initializer_list<std::string_view> keys) const {
    for (std::string_view key : keys) node = Child(node, key);
    return node;
  }

  std::vector<dom::element> Items(Node node) const {
    std::vector<dom::element> items;
    node = Deref(node);
    dom::array array;
    if (!node || node->get(array) != simdjson::SUCCESS) return items;
    for (dom::element item : array) {
      if (!Spend()) return {};
      if (Node real = Deref(item)) items.push_back(*real);
    }
    return items;
  }

  std::vector<std::pair<std::string_view, dom::element>> Fields(Node node) const {
    std::vector<std::pair<std::string_view, dom::element>> fields;
    node = Deref(node);
    dom::object object;
    if (!node || node->get(object) != simdjson::SUCCESS) return fields;
    for (dom::key_value_pair field : object) {
      if (!Spend()) return {};
      if (Node real = Deref(field.value)) fields.emplace_back(field.key, *real);
    }
    return fields;
  }

 private:
  // ".a.b[0].c" from the root.
  Node Path(std::string_view path, int depth) const {
    Node node = root_;
    std::size_t pos = 0;
    while (node && pos < path.size()) {
      if (path[pos] == '.') {
        const std::size_t end = path.find_first_of(".[", pos + 1);
        const std::string_view key = path.substr(
            pos + 1, end == std::string_view::npos ? std::string_view::npos : end - pos - 1);
        node = Deref(node, depth);
        dom::object object;
        dom::element value;
        if (!node || node->get(object) != simdjson::SUCCESS ||
            object.at_key(key).get(value) != simdjson::SUCCESS)
          return std::nullopt;
        node = value;
        pos = end == std::string_view::npos ? path.size() : end;
      } else if (path[pos] == '[') {
        const std::size_t close = path.find(']', pos);
        if (close == std::string_view::npos) return std::nullopt;
        std::size_t index = 0;
        const auto [ptr, ec] = std::from_chars(path.data() + pos + 1, path.data() + close, index);
        node = Deref(node, depth);
        dom::array array;
        dom::element value;
        if (ec != std::errc() || ptr != path.data() + close || !node ||
            node->get(array) != simdjson::SUCCESS ||
            array.at(index).get(value) != simdjson::SUCCESS)
          return std::nullopt;
        node = value;
        pos = close + 1;
      } else {
        return std::nullopt;
      }
    }
    return Deref(node, depth);
  }

  dom::element root_;

 public:
  /// True when reading gave up because the page cost more than its budget.
  bool OverBudget() const { return budget_ < 0; }

 private:
  // Every reference followed and every value copied out of an array or
  // object costs one: a page whose references fan out to the same large
  // array again and again is given up at a bound, not read for minutes.
  // The stop is looked at now and then, not at every step: an atomic load per
  // value would cost as much as the reading.
  bool Spend() const {
    if ((budget_ & 4095) == 0) {
      if (stop_ && stop_->IsCancelled()) {
        stopped_ = true;
        budget_ = -1;
      } else if (std::chrono::steady_clock::now() > deadline_) {
        outOfTime_ = true;
        budget_ = -1;
      }
    }
    return --budget_ >= 0;
  }

 public:
  /// True when reading gave up because the stop came.
  bool Stopped() const { return stopped_; }
  /// True when reading gave up because it took longer than a page may.
  bool OutOfTime() const { return outOfTime_; }

 private:
  const CancelToken* stop_;
  mutable bool stopped_ = false;
  mutable bool outOfTime_ = false;
  std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + kItemPageReadTime;
  mutable long budget_ = kItemPageReadBudget;
};

std::string Text(Node node) { return JsonText(node); }

std::vector<PagePriceTier> ReadTiers(const Tree& tree, Node list) {
  std::vector<PagePriceTier> tiers;
  for (dom::element tier : tree.Items(list)) {
    tiers.push_back({Text(tree.Child(tier, "beginAmount")), Text(tree.Child(tier, "price"))});
  }
  return tiers;
}

std::vector<PageSkuAxis> ReadAxes(const Tree& tree, Node list) {
  std::vector<PageSkuAxis> axes;
  for (dom::element prop : tree.Items(list)) {
    PageSkuAxis axis;
    axis.fid = Text(tree.Child(prop, "fid"));
    axis.name = Text(tree.Child(prop, "prop"));
    for (dom::element value : tree.Items(tree.Child(prop, "value"))) {
      axis.values.push_back({Text(tree.Child(value, "name")), Text(tree.Child(value, "imageUrl"))});
    }
    axes.push_back(std::move(axis));
  }
  return axes;
}

// The SKU's own fields; its price is settled once the price kind is known.
struct RawSku {
  PageSku sku;
  std::string price;
  std::string discountPrice;
};

RawSku ReadSku(const Tree& tree, std::string_view key, dom::element entry) {
  RawSku raw;
  const std::size_t gt = key.find(kGt);
  if (gt == std::string_view::npos) {
    raw.sku.first = std::string(key);
  } else {
    raw.sku.twoValues = true;
    raw.sku.first = std::string(key.substr(0, gt));
    raw.sku.second = std::string(key.substr(gt + kGt.size()));
  }
  raw.sku.stock = Text(tree.Child(entry, "canBookCount"));
  if (raw.sku.stock.empty()) raw.sku.stock = "0";
  raw.sku.skuId = Text(tree.Child(entry, "skuId"));
  raw.sku.specId = Text(tree.Child(entry, "specId"));
  raw.price = Text(tree.Child(entry, "price"));
  raw.discountPrice = Text(tree.Child(entry, "discountPrice"));
  return raw;
}

// Where value sits among its axis's values; values the axis does not list
// come after those it does.
std::size_t PlaceOnAxis(const std::vector<PageSkuAxis>& axes, std::size_t axis,
                        const std::string& value) {
  if (axis >= axes.size()) return 0;
  const std::vector<PageAxisValue>& values = axes[axis].values;
  const auto found = std::find_if(values.begin(), values.end(),
                                  [&](const PageAxisValue& v) { return v.name == value; });
  return static_cast<std::size_t>(found - values.begin());
}

// A SKU list is an array of entries naming their values in specAttrs, or an
// object keyed by the values. An object's members have no order in JSON (a
// server may send them in any), so its SKUs take the order of the axes'
// value lists, which are arrays; an array keeps its own.
std::vector<RawSku> ReadSkus(const Tree& tree, Node list, const std::vector<PageSkuAxis>& axes) {
  std::vector<RawSku> skus;
  const Node real = tree.Deref(list);
  if (real && real->is_array()) {
    for (dom::element entry : tree.Items(real)) {
      const std::string key = Text(tree.Child(entry, "specAttrs"));
      skus.push_back(ReadSku(tree, key, entry));
    }
    return skus;
  }
  for (const auto& [key, entry] : tree.Fields(real)) skus.push_back(ReadSku(tree, key, entry));
  const auto place = [&](const RawSku& raw) {
    return std::make_tuple(PlaceOnAxis(axes, 0, raw.sku.first),
                           PlaceOnAxis(axes, 1, raw.sku.second), raw.sku.first, raw.sku.second);
  };
  std::stable_sort(skus.begin(), skus.end(),
                   [&](const RawSku& a, const RawSku& b) { return place(a) < place(b); });
  return skus;
}

std::string JoinedValue(const Tree& tree, dom::element attribute) {
  const std::string unit = Text(tree.Child(attribute, "unit"));
  std::string text;
  const std::vector<dom::element> values = tree.Items(tree.Child(attribute, "values"));
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ',';
    text += Text(values[i]);
    text += unit;
  }
  if (values.empty()) {
    text = Text(tree.Child(attribute, "value"));
    if (!text.empty()) text += unit;
  }
  return text;
}

std::vector<PageAttribute> ReadAttributes(const Tree& tree, Node list) {
  std::vector<PageAttribute> attributes;
  for (dom::element attribute : tree.Items(list)) {
    PageAttribute a;
    a.fid = Text(tree.Child(attribute, "fid"));
    a.name = Text(tree.Child(attribute, "name"));
    a.value = JoinedValue(tree, attribute);
    if (!a.name.empty()) attributes.push_back(std::move(a));
  }
  return attributes;
}

std::vector<std::string> ReadImages(const Tree& tree, Node list) {
  std::vector<std::string> images;
  for (dom::element image : tree.Items(list)) {
    std::string url = Text(tree.Child(image, "fullPathImageURI"));
    if (!url.empty()) images.push_back(std::move(url));
  }
  return images;
}

void SettlePrices(ItemPage& page, std::vector<RawSku>& raw) {
  const std::string itemPrice = page.ItemPrice();
  long long total = 0;
  for (RawSku& r : raw) {
    if (page.rangePriced) {
      r.sku.price = itemPrice;
    } else {
      r.sku.price = !r.discountPrice.empty() ? r.discountPrice
                    : !r.price.empty()       ? r.price
                                             : itemPrice;
    }
    total += std::atoll(r.sku.stock.c_str());
    page.skus.push_back(std::move(r.sku));
  }
  if (page.quantity.empty() && !page.skus.empty()) page.quantity = std::to_string(total);
}

void ReadContext(const Tree& tree, ItemPage& page) {
  const Node model = tree.At(tree.Root(), {"result", "global", "globalData", "model"});
  const Node offer = tree.Child(model, "offerDetail");
  const Node trade = tree.Child(model, "tradeModel");
  const Node data = tree.At(tree.Root(), {"result", "data"});
  const auto fields = [&](std::string_view module) {
    return tree.Child(tree.Child(data, module), "fields");
  };

  page.title = Text(tree.Child(offer, "subject"));
  if (page.title.empty()) page.title = Text(tree.Child(fields("productTitle"), "title"));
  page.offerId = Text(tree.Child(offer, "offerId"));
  page.offerStatus = Text(tree.Child(offer, "status"));
  if (page.offerId.empty()) page.offerId = Text(tree.Child(trade, "offerId"));
  page.quantity = Text(tree.Child(trade, "canBookedAmount"));
  page.unit = Text(tree.Child(trade, "unit"));
  page.beginAmount = Text(tree.Child(trade, "beginAmount"));
  page.categoryId = Text(tree.Child(offer, "leafCategoryId"));
  page.categoryName = Text(tree.Child(offer, "leafCategoryName"));
  const Node prices = tree.Child(trade, "offerPriceModel");
  page.rangePriced = Text(tree.Child(prices, "priceDisplayType")) == "rangePrice";
  page.tiers = ReadTiers(tree, tree.Child(prices, "currentPrices"));
  page.axes = ReadAxes(tree, tree.Child(offer, "skuProps"));
  std::vector<RawSku> skus = ReadSkus(tree, tree.Child(trade, "skuMap"), page.axes);
  SettlePrices(page, skus);
  page.mainImages = ReadImages(tree, tree.Child(offer, "mainImageList"));
  page.attributes = ReadAttributes(tree, tree.Child(offer, "featureAttributes"));
  page.descriptionUrl = Text(tree.Child(offer, "detailUrl"));
  if (page.descriptionUrl.empty())
    page.descriptionUrl = Text(tree.Child(fields("description"), "detailUrl"));
  page.location = Text(tree.Child(fields("shippingServices"), "location"));
}

// The data of the first page component whose type names the part.
Node Component(const Tree& tree, Node components, std::initializer_list<std::string_view> parts) {
  const auto all = tree.Fields(components);
  for (std::string_view part : parts) {
    for (const auto& [key, component] : all) {
      const std::string type = Text(tree.Child(component, "componentType"));
      if (type.find(part) != std::string::npos) {
        if (Node data = tree.Child(component, "data")) return data;
      }
    }
  }
  return std::nullopt;
}

void ReadInitData(const Tree& tree, ItemPage& page) {
  const Node global = tree.Child(tree.Root(), "globalData");
  const Node components = tree.Child(tree.Root(), "data");
  const Node temp = tree.Child(global, "tempModel");
  const Node order = tree.At(global, {"orderParamModel", "orderParam"});
  const Node sku = tree.Child(global, "skuModel");

  page.title = Text(tree.Child(temp, "offerTitle"));
  if (page.title.empty())
    page.title = Text(tree.Child(Component(tree, components, {"offer-title"}), "title"));
  page.offerId = Text(tree.Child(temp, "offerId"));
  if (page.offerId.empty()) page.offerId = Text(tree.At(global, {"offerBaseInfo", "offerId"}));
  page.unit = Text(tree.Child(temp, "offerUnit"));
  page.beginAmount = Text(tree.Child(order, "beginNum"));
  page.categoryId = Text(tree.At(global, {"offerBaseInfo", "catId"}));
  if (page.categoryId.empty()) page.categoryId = Text(tree.Child(temp, "postCategoryId"));
  const Node prices = tree.Child(order, "skuParam");
  page.rangePriced = Text(tree.Child(prices, "skuPriceType")) == "rangePrice";
  page.tiers = ReadTiers(tree, tree.Child(prices, "skuRangePrices"));
  page.axes = ReadAxes(tree, tree.Child(sku, "skuProps"));
  std::vector<RawSku> skus = ReadSkus(tree, tree.Child(sku, "skuInfoMap"), page.axes);
  SettlePrices(page, skus);  // the quantity is the SKUs' stock first
  if (page.quantity.empty()) page.quantity = Text(tree.Child(order, "canBookedAmount"));
  page.mainImages = ReadImages(tree, tree.Child(global, "images"));
  page.attributes = ReadAttributes(tree, Component(tree, components, {"attribute", "offer-cpv"}));
  page.descriptionUrl =
      Text(tree.Child(Component(tree, components, {"offer-description"}), "detailUrl"));
  page.location =
      Text(tree.Child(Component(tree, components, {"offer-logistics", "shipping"}), "location"));
}

// Parsers keep their buffers between pages; one per worker thread.
dom::parser& ThreadParser() {
  thread_local dom::parser parser;
  return parser;
}

}  // namespace

std::pair<std::string, std::string> SplitLocation(std::string_view location) {
  // Province-level names as the short form the older pages' fields hold,
  // then what may follow the short form in the full name.
  static constexpr std::array<std::string_view, 34> kProvinces = {
      "北京",   "天津", "上海", "重庆", "河北", "山西", "辽宁", "吉林", "黑龙江",
      "江苏",   "浙江", "安徽", "福建", "江西", "山东", "河南", "湖北", "湖南",
      "广东",   "海南", "四川", "贵州", "云南", "陕西", "甘肃", "青海", "台湾",
      "内蒙古", "广西", "西藏", "宁夏", "新疆", "香港", "澳门"};
  static constexpr std::array<std::string_view, 7> kProvinceSuffixes = {
      "壮族自治区", "回族自治区", "维吾尔自治区", "自治区", "特别行政区", "省", "市"};
  static constexpr std::array<std::string_view, 4> kMunicipalities = {"北京", "天津", "上海",
                                                                      "重庆"};
  std::string_view rest = location;
  std::string province;
  for (std::string_view name : kProvinces) {
    if (rest.substr(0, name.size()) == name) {
      province = std::string(name);
      rest.remove_prefix(name.size());
      break;
    }
  }
  if (!province.empty()) {
    for (std::string_view suffix : kProvinceSuffixes) {
      if (rest.substr(0, suffix.size()) == suffix) {
        rest.remove_prefix(suffix.size());
        break;
      }
    }
  }
  // The city up to its "市"; other kinds of prefecture keep their full name.
  std::string city(rest.substr(0, rest.find("市")));
  for (std::string_view m : kMunicipalities) {
    if (province == m) city = province;
  }
  return {province, city};
}

ItemPage ReadCurrentItemPage(std::string_view pageText, const CancelToken* stop) {
  ItemPage page;
  Located found = Locate(pageText);
  page.layout = found.layout;
  if (found.layout == ItemPageLayout::None) return page;
  if (!found.error.empty()) {
    page.error = std::move(found.error);
    return page;
  }
  std::string json = StrictJson(found.object);
  // The parser reads a little past the end: the text's own buffer must hold it.
  if (json.capacity() - json.size() < simdjson::SIMDJSON_PADDING)
    json.reserve(json.size() + simdjson::SIMDJSON_PADDING);
  dom::element root;
  const simdjson::error_code code = ThreadParser().parse(json.data(), json.size(), false).get(root);
  if (code != simdjson::SUCCESS) {
    page.error = std::string("data object unreadable: ") + simdjson::error_message(code);
    return page;
  }
  const Tree tree(root, stop);
  if (found.layout == ItemPageLayout::Context) {
    ReadContext(tree, page);
  } else {
    ReadInitData(tree, page);
  }
  if (tree.OverBudget()) {
    // What was read before the bound may be any part of the item: none of it counts.
    ItemPage over;
    over.layout = page.layout;
    over.error = tree.Stopped()     ? std::string("reading stopped")
                 : tree.OutOfTime() ? "data object too costly to read (over " +
                                          std::to_string(kItemPageReadTime.count()) + " ms)"
                                    : "data object too costly to read (over " +
                                          std::to_string(kItemPageReadBudget) +
                                          " values and references)";
    return over;
  }
  const auto [province, city] = SplitLocation(page.location);
  page.province = province;
  page.city = city;
  // The values the older pages state outright, worked out from the data.
  page.priceRanges = page.PriceRangesText();
  page.referencePrice = page.ItemPrice();
  page.listedPrice = page.referencePrice;
  page.attributeSentence = page.AttributeSentence();
  for (const PageSkuAxis& axis : page.axes)
    for (const PageAxisValue& value : axis.values)
      if (!value.imageUrl.empty()) page.salesPictures.push_back({value.imageUrl, value.name});
  return page;
}

ItemPageLayout DetectItemPageLayout(std::string_view pageText) {
  if (AssignmentAt(pageText, kContextMarker) != std::string_view::npos)
    return ItemPageLayout::Context;
  if (AssignmentAt(pageText, kInitDataMarker) != std::string_view::npos)
    return ItemPageLayout::InitData;
  if (pageText.find(kOlderMarker) != std::string_view::npos) return ItemPageLayout::Older;
  return ItemPageLayout::None;
}

ItemPage ReadItemPage(std::string_view pageText, const CancelToken* stop) {
  switch (DetectItemPageLayout(pageText)) {
    case ItemPageLayout::Older:
      return ReadOlderItemPage(pageText);
    case ItemPageLayout::Context:
    case ItemPageLayout::InitData:
      return ReadCurrentItemPage(pageText, stop);
    case ItemPageLayout::None:
      break;
  }
  return {};
}

}  // namespace plexomar
