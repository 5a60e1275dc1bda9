/*
 * Turns the gateway's JSON into offers, categories and a status, builds the JSON of the list and
 * category requests, and takes the member id and list filters from a page's text and address.
 * Parsing walks the data object with FindLists, which passes the lists it meets to ReadOffers and
 * ReadCategories; the status is then decided from the ret text. For a list request, the query read
 * from an address still needs the member id, which ShopPageMemberId finds in the page. The
 * functions keep no state between calls.
 */
#include "pages/shop_gateway_answer.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "pages/json_answer.h"
#include "web/text_utils.h"

namespace plexomar {

namespace dom = simdjson::dom;

namespace {

// The gateway writes numbers as text ("96") in some answers and as numbers in others.
std::string TextOf(dom::element value) {
  // Integers are tried before double because simdjson also converts integers to double, which
  // would round long ids above 2^53. The unsigned try covers values beyond int64_t. Booleans,
  // null, arrays and objects end as "".
  std::string_view s;
  if (value.get(s) == simdjson::SUCCESS) return std::string(s);
  int64_t i = 0;
  if (value.get(i) == simdjson::SUCCESS) return std::to_string(i);
  uint64_t u = 0;
  if (value.get(u) == simdjson::SUCCESS) return std::to_string(u);
  double d = 0;
  if (value.get(d) == simdjson::SUCCESS) {
    // std::to_string writes six decimals, so 12.5 comes as "12.500000" and is cut to "12.5"; 10.0
    // becomes "10." and then "10".
    std::string text = std::to_string(d);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }
  return {};
}

std::string Field(dom::object object, std::string_view key) {
  dom::element value;
  if (object.at_key(key).get(value) != simdjson::SUCCESS) return {};
  return TextOf(value);
}

// A key whose text is empty counts as absent, so the next key is tried.
std::string FirstField(dom::object object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    std::string text = Field(object, key);
    if (!text.empty()) return text;
  }
  return {};
}

// Gives -1 for empty, non-numeric or negative text. Leading digits are enough ("96+" gives 96),
// and the cap at 1000000 keeps the cast to int in range.
int CountOf(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() || n < 0 ? -1 : static_cast<int>(n > 1000000 ? 1000000 : n);
}

// Subjects carry the search highlight (<font color=red>…</font>) and entities.
std::string CleanName(std::string_view subject) {
  std::string out;
  bool inTag = false;
  // Tags go before entities are decoded, so an escaped "&lt;b&gt;" survives as the text "<b>". A
  // '>' outside a tag is kept; a '<' that is never closed drops the rest.
  for (char c : subject) {
    if (c == '<') inTag = true;
    else if (c == '>' && inTag) inTag = false;
    else if (!inTag) out += c;
  }
  // "&amp;" comes last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;", not "<".
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "},
      {"&amp;", "&"}};
  for (const auto& [from, to] : kEntities) out = ReplaceAll(out, from, to);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return Trim(out);
}

void ReadOffers(dom::array list, ShopGatewayAnswer& answer) {
  for (dom::element item : list) {
    dom::object offer;
    if (item.get(offer) != simdjson::SUCCESS) continue;
    GatewayOffer o;
    o.id = FirstField(offer, {"id", "offerId"});
    // Entries without an all-digit id are dropped, so the offers can be fewer than the list's
    // entries.
    if (o.id.empty() || o.id.find_first_not_of("0123456789") != std::string::npos) continue;
    o.name = CleanName(FirstField(offer, {"subject", "title", "simpleSubject"}));
    o.price = FirstField(offer, {"offerPrice", "price"});
    if (o.price.empty()) {
      dom::object priceInfo;
      if (offer.at_key("priceInfo").get(priceInfo) == simdjson::SUCCESS)
        o.price = FirstField(priceInfo, {"price", "offerPrice"});
    }
    answer.offers.push_back(std::move(o));
  }
}

void ReadCategories(dom::array list, int depth, ShopGatewayAnswer& answer) {
  if (depth > 8) return;  // a real tree is two or three deep
  for (dom::element item : list) {
    dom::object category;
    if (item.get(category) != simdjson::SUCCESS) continue;
    GatewayCategory c;
    c.id = FirstField(category, {"id", "catId"});
    c.name = CleanName(Field(category, "name"));
    c.fullName = CleanName(Field(category, "fullName"));
    if (c.fullName.empty()) c.fullName = c.name;
    // An absent or unreadable count becomes 0 here, whereas offerCount keeps the -1.
    c.count = std::max(0, CountOf(Field(category, "count")));
    c.depth = depth;
    // A category without an id is left out, but its children are still read, one level deeper.
    if (!c.id.empty()) answer.categories.push_back(c);
    dom::array children;
    if (category.at_key("children").get(children) == simdjson::SUCCESS)
      ReadCategories(children, depth + 1, answer);
  }
}

// The offer list sits under data.content in today's answers, elsewhere in the
// older interface's; so the first object holding "offerList" is taken, looked
// for breadth first a few levels down.
void FindLists(dom::object object, int depth, ShopGatewayAnswer& answer, bool& offersFound,
               bool& categoriesFound) {
  // An object's own keys are checked before its fields are entered, and each field is followed to
  // its end before the next one. The two flags are shared by the whole walk, so the first list of
  // each kind wins and later ones are ignored.
  if (depth > 5) return;
  dom::array list;
  if (!offersFound && object.at_key("offerList").get(list) == simdjson::SUCCESS) {
    offersFound = true;
    answer.hasOfferList = true;
    ReadOffers(list, answer);
    // The total is read from the object that holds the list, not from the list's length.
    answer.offerCount = CountOf(FirstField(object, {"offerCount", "totalCount", "total"}));
  }
  if (!categoriesFound && object.at_key("offerCategoryList").get(list) == simdjson::SUCCESS) {
    categoriesFound = true;
    ReadCategories(list, 0, answer);
  }
  // Only objects are entered; a list inside an array's elements is not looked for.
  for (auto [key, value] : object) {
    dom::object child;
    if (value.get(child) == simdjson::SUCCESS)
      FindLists(child, depth + 1, answer, offersFound, categoriesFound);
  }
}

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* kHex = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A '%' without two hex digits after it stays as written, so "100%" is unchanged. Each escape
// gives one byte, and a multi-byte UTF-8 character is put together from successive escapes.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The name is compared as it stands in the address, before any decoding, and the first parameter
// of that name wins even when its value is empty.
std::string QueryValue(std::string_view address, std::string_view name) {
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view rest = address.substr(query + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    // Only the first '=' separates name from value, so "a=b=c" gives "b=c".
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name)
      return PercentDecode(pair.substr(eq + 1));
    // This also keeps the loop finite: npos + 1 wraps to 0, and the same text would be read again.
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return {};
}

}  // namespace

ShopGatewayAnswer ParseShopGatewayAnswer(std::string_view json) {
  ShopGatewayAnswer answer;
  // The parser owns the document that all elements below refer to, so what the answer keeps is
  // copied into its own strings.
  dom::parser parser;
  dom::element root;
  // The early returns leave the default status, NotAnAnswer.
  if (parser.parse(json.data(), json.size()).get(root) != simdjson::SUCCESS) return answer;
  dom::object object;
  if (root.get(object) != simdjson::SUCCESS) return answer;

  dom::array ret;
  bool hasRet = false;
  if (object.at_key("ret").get(ret) == simdjson::SUCCESS) {
    hasRet = true;
    for (dom::element entry : ret) {
      std::string_view text;
      if (entry.get(text) != simdjson::SUCCESS) continue;
      if (!answer.ret.empty()) answer.ret += ' ';
      answer.ret += text;
    }
  }
  dom::object data;
  const bool hasData = object.at_key("data").get(data) == simdjson::SUCCESS;
  if (hasData) {
    bool offersFound = false, categoriesFound = false;
    FindLists(data, 0, answer, offersFound, categoriesFound);
  }

  const std::string& r = answer.ret;
  // The ret text must begin with SUCCESS. An answer without a ret array passes only if it held an
  // offer list.
  const bool success = r.rfind("SUCCESS", 0) == 0 || (!hasRet && answer.hasOfferList);
  if (success) {
    // A success whose data is not an object has nothing to read, so it counts as no answer.
    answer.status = hasData ? GatewayStatus::Success : GatewayStatus::NotAnAnswer;
  } else if (r.find("FAIL_SYS_TOKEN_EMPTY") != std::string::npos ||
             // The gateway spells its expiry "EXOIRED"; both spellings are taken.
             r.find("FAIL_SYS_TOKEN_EXOIRED") != std::string::npos ||
             r.find("FAIL_SYS_TOKEN_EXPIRED") != std::string::npos) {
    answer.status = GatewayStatus::TokenEmpty;
  } else if (r.find("FAIL_SYS_USER_VALIDATE") != std::string::npos ||
             r.find("RGV587_ERROR") != std::string::npos) {
    answer.status = GatewayStatus::RiskControl;
    if (hasData) answer.challengeUrl = Field(data, "url");
  } else if (hasRet) {
    // With neither a ret array nor an offer list, the status stays NotAnAnswer.
    answer.status = GatewayStatus::Failure;
  }
  return answer;
}

std::string ShopListRequestJson(ShopGatewayApi api, const ShopListQuery& query) {
  const std::string sortType = query.sortType.empty() ? "wangpu_score" : query.sortType;
  // The page number and count are written as JSON numbers, while the texts go through JsonQuote.
  std::string appdata = "{\"sortType\":" + JsonQuote(sortType) +
                        ",\"pageNum\":" + std::to_string(query.pageNum) +
                        ",\"count\":" + std::to_string(kShopGatewayPageSize);
  if (!query.catId.empty()) appdata += ",\"catId\":" + JsonQuote(query.catId);
  if (!query.keywords.empty()) appdata += ",\"keywords\":" + JsonQuote(query.keywords);
  appdata += "}";
  if (api == ShopGatewayApi::ShopData) {
    // Here appdata is a JSON text inside a string, so it is quoted a second time: a keyword a"b is
    // \"a\\\"b\" in the result.
    return "{\"api\":\"mtop.1688.shop.data.get\",\"v\":\"1.0\",\"data\":{\"memberId\":" +
           JsonQuote(query.memberId) +
           ",\"resourceName\":\"wpOfferColumn\",\"type\":\"GET\",\"appdata\":" +
           JsonQuote(appdata) + "}}";
  }
  // In this interface appdata is a plain object within params, and it is params as a whole that
  // becomes the quoted string.
  const std::string params =
      "{\"memberId\":" + JsonQuote(query.memberId) + ",\"appdata\":" + appdata + "}";
  return "{\"api\":\"mtop.alibaba.alisite.cbu.server.ModuleAsyncService\",\"v\":\"1.0\","
         "\"data\":{\"componentKey\":\"Wp_pc_common_offerlist\",\"params\":" +
         JsonQuote(params) + "}}";
}

std::string ShopCategoriesRequestJson(const std::string& memberId) {
  const std::string params = "{\"memberId\":" + JsonQuote(memberId) + "}";
  return "{\"api\":\"mtop.alibaba.alisite.cbu.server.ModuleAsyncService\",\"v\":\"1.0\","
         "\"data\":{\"componentKey\":\"wp_pc_common_topnav\",\"params\":" +
         JsonQuote(params) + "}}";
}

namespace {

bool IsMemberIdChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// A member id is "b2b-" and more of letters, digits, '-' and '_'.
bool IsMemberId(std::string_view id) {
  // The size test asks for at least one character after the prefix, so a bare "b2b-" is refused.
  return id.size() > 4 && id.substr(0, 4) == "b2b-" &&
         std::all_of(id.begin(), id.end(), IsMemberIdChar);
}

// The value of the first "memberId" key of the page's script data, written as
// any JSON or JavaScript writer may write it (blanks around the colon, either
// quote, escapes in the string); "" when no such key holds a member id.
std::string MemberIdOfScriptData(std::string_view page) {
  constexpr std::string_view kKey = "memberId";
  for (std::size_t at = page.find(kKey); at != std::string_view::npos;
       at = page.find(kKey, at + 1)) {
    std::size_t p = at + kKey.size();
    const char before = at > 0 ? page[at - 1] : ' ';
    if (before == '"' || before == '\'') {
      // A quoted key must close with the same quote right after the name, which rules out longer
      // keys such as "memberIdList".
      if (p >= page.size() || page[p] != before) continue;
      ++p;
    } else if (IsMemberIdChar(before) || before == '.') {
      // A bare name that ends a longer identifier or follows a dot (x.memberId) is not a key.
      continue;
    }
    while (p < page.size() && std::isspace(static_cast<unsigned char>(page[p]))) ++p;
    if (p >= page.size() || page[p] != ':') continue;
    ++p;
    while (p < page.size() && std::isspace(static_cast<unsigned char>(page[p]))) ++p;
    if (p >= page.size() || (page[p] != '"' && page[p] != '\'')) continue;
    const std::size_t end = ScriptValueEnd(page, p);
    if (end == std::string_view::npos) continue;
    // The literal is parsed with its quotes, so escapes in it are resolved before the id is
    // checked.
    const ParsedJson literal(page.substr(p, end - p), true);
    std::string id = literal.Ok() ? JsonText(literal.Root()) : std::string();
    // A value that is no member id, such as "", does not end the search; a later key may hold one.
    if (IsMemberId(id)) return id;
  }
  return {};
}

}  // namespace

// Tries three sources in order: script data as written, the same after entity decoding, then link
// parameters. The decoding pass runs only when the first finds nothing and the page holds
// "&quot;".
std::string ShopPageMemberId(std::string_view page) {
  std::string id = MemberIdOfScriptData(page);
  // Data a page keeps in an attribute is written with entities.
  if (id.empty() && page.find("&quot;") != std::string_view::npos)
    id = MemberIdOfScriptData(JsonFromHtmlText(page));
  if (!id.empty()) return id;
  // Links name it as a query parameter.
  constexpr std::string_view kParameter = "memberId=";
  for (std::size_t at = page.find(kParameter); at != std::string_view::npos;
       at = page.find(kParameter, at + 1)) {
    std::size_t end = at + kParameter.size();
    while (end < page.size() && IsMemberIdChar(page[end])) ++end;
    // The id is the longest run of id characters after the '=': "memberId=b2b-12ab&x=1" gives
    // "b2b-12ab".
    const std::string_view found =
        page.substr(at + kParameter.size(), end - at - kParameter.size());
    if (IsMemberId(found)) return std::string(found);
  }
  return {};
}

// One occurrence anywhere in the text is enough, in script or markup; case must match.
bool ShopPageUsesShopData(std::string_view page) {
  return page.find("wpOfferColumn") != std::string_view::npos;
}

// Leaves memberId empty and pageNum at 1, for the caller to set. A parameter the address does not
// have stays "", which ShopListRequestJson leaves out or, for sortType, replaces with its default.
ShopListQuery ShopListQueryOfAddress(std::string_view address) {
  ShopListQuery query;
  query.catId = QueryValue(address, "catId");
  query.sortType = QueryValue(address, "sortType");
  query.keywords = QueryValue(address, "keywords");
  return query;
}

}  // namespace plexomar
