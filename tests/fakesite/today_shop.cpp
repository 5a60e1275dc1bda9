/*
 * Serves a made-up shop whose list page fetches its own offers, so the signed calls can be tested
 * end to end. AddTodayShop hangs the page, its two scripts, the gateway and the check page on the
 * site. The handlers that need the shop share one Shop object, whose options stay fixed while its
 * token set grows. A call passes through Gateway in strict order: token, signature, request
 * format, interface name, then risk control. Only then does OffersAnswer build the list;
 * CategoriesAnswer replies earlier, before risk control.
 */
#include "fakesite/today_shop.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "web/text_utils.h"

namespace plexomar::fakesite {
namespace {

// Used when a call names no count. The page script asks for 30 and divides the total by 30 for its
// pager, so the three values have to agree.
constexpr int kPageSize = 30;
// Has to equal appKey in the page's library: both sides put it into the signed text, and a
// difference would refuse every call.
constexpr const char* kAppKey = "12574478";
// Kept in lower case because the library lowers the name for the path, and Gateway compares the
// name taken from the path.
constexpr const char* kModuleApi = "mtop.alibaba.alisite.cbu.server.moduleasyncservice";
constexpr const char* kShopDataApi = "mtop.1688.shop.data.get";

// A missing or mistyped field keeps the default.
template <typename T>
void Take(simdjson::dom::element object, const char* key, T& out) {
  // Reading into a temporary leaves `out` alone on failure. A string_view read this way points
  // into the parsed document, so the parser has to outlive it.
  T value{};
  if (object[key].get(value) == simdjson::SUCCESS) out = value;
}

// Builds a JSON string literal, outer quotes included: a"b becomes "a\"b". Bytes other than the
// quote, backslash and newline are copied as they are, which keeps UTF-8 names intact.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The page's library: the token handshake and the signature, in the page, as
// the marketplace's own library does them. The MD5 works on the UTF-8 bytes.
const char* const kMtopJs = R"JS((function () {
  var appKey = "12574478";
  function md5(s) {
    var b = new TextEncoder().encode(s), n = b.length, nw = (((n + 8) >>> 6) + 1) * 16;
    var x = new Array(nw).fill(0), i, j;
    for (i = 0; i < n; i++) x[i >> 2] |= b[i] << ((i % 4) * 8);
    x[n >> 2] |= 0x80 << ((n % 4) * 8);
    x[nw - 2] = n * 8;
    var K = [], S = [7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21];
    for (i = 0; i < 64; i++) K[i] = Math.floor(Math.abs(Math.sin(i + 1)) * 4294967296) | 0;
    var h = [0x67452301, 0xefcdab89 | 0, 0x98badcfe | 0, 0x10325476];
    for (j = 0; j < nw; j += 16) {
      var A = h[0], B = h[1], C = h[2], D = h[3];
      for (i = 0; i < 64; i++) {
        var F, g;
        if (i < 16) { F = (B & C) | (~B & D); g = i; }
        else if (i < 32) { F = (D & B) | (~D & C); g = (5 * i + 1) % 16; }
        else if (i < 48) { F = B ^ C ^ D; g = (3 * i + 5) % 16; }
        else { F = C ^ (B | ~D); g = (7 * i) % 16; }
        var t = D; D = C; C = B;
        var sum = (A + F + K[i] + x[j + g]) | 0, r = S[(i >> 4) * 4 + (i % 4)];
        B = (B + ((sum << r) | (sum >>> (32 - r)))) | 0; A = t;
      }
      h[0] = (h[0] + A) | 0; h[1] = (h[1] + B) | 0; h[2] = (h[2] + C) | 0; h[3] = (h[3] + D) | 0;
    }
    var out = "";
    h.forEach(function (v) {
      for (var k = 0; k < 4; k++) { var c = (v >>> (k * 8)) & 255; out += (c < 16 ? "0" : "") + c.toString(16); }
    });
    return out;
  }
  function token() {
    var m = document.cookie.match(/(?:^|;\s*)_m_h5_tk=([^;]*)/);
    return m ? m[1].split("_")[0] : "";
  }
  function send(o, again) {
    var v = o.v || "1.0", data = JSON.stringify(o.data || {}), t = String(Date.now());
    var sign = md5(token() + "&" + t + "&" + appKey + "&" + data);
    var url = "/h5/" + o.api.toLowerCase() + "/" + v + "/?jsv=2.7.2&appKey=" + appKey + "&t=" + t +
              "&sign=" + sign + "&api=" + encodeURIComponent(o.api) + "&v=" + v +
              "&type=originaljson&dataType=json";
    return fetch(url, {method: "POST", credentials: "include",
                       headers: {"Content-Type": "application/x-www-form-urlencoded"},
                       body: "data=" + encodeURIComponent(data)})
      .then(function (r) { return r.json(); })
      .then(function (res) {
        var ret = (res.ret || []).join(",");
        if (!again && /FAIL_SYS_TOKEN_EMPTY|FAIL_SYS_TOKEN_EXOIRED/.test(ret)) return send(o, true);
        if (/^SUCCESS/.test(ret)) return res;
        throw res;
      });
  }
  window.lib = window.lib || {};
  window.lib.mtop = {request: function (o) { return send(o, false); }};
})();
)JS";

// The page's own script: asks for its page of offers and draws cards and a pager.
const char* const kOfferListJs = R"JS((function () {
  var cfg = window.__SHOP_CONFIG__, q = new URLSearchParams(location.search);
  var page = parseInt(q.get("pageNum") || "1", 10) || 1;
  var appdata = {sortType: q.get("sortType") || "wangpu_score", pageNum: page, count: 30};
  if (q.get("catId")) appdata.catId = q.get("catId");
  if (q.get("keywords")) appdata.keywords = q.get("keywords");
  var request = cfg.older
    ? {api: "mtop.1688.shop.data.get", v: "1.0",
       data: {memberId: cfg.memberId, resourceName: "wpOfferColumn", type: "GET", appdata: JSON.stringify(appdata)}}
    : {api: "mtop.alibaba.alisite.cbu.server.ModuleAsyncService", v: "1.0",
       data: {componentKey: "Wp_pc_common_offerlist", params: JSON.stringify({memberId: cfg.memberId, appdata: appdata})}};
  var list = document.getElementById("offer-list"), pager = document.getElementById("pager");
  window.lib.mtop.request(request).then(function (res) {
    var c = res.data.content || res.data.result.content, offers = c.offerList || [];
    var total = parseInt(c.offerCount || c.totalCount || "0", 10), pages = Math.ceil(total / 30);
    list.innerHTML = "";
    offers.forEach(function (o) {
      var card = document.createElement("div");
      card.className = "offer-card";
      card.textContent = (o.subject || o.title) + "  ¥" + (o.offerPrice || o.price);
      list.appendChild(card);
    });
    for (var i = 1; i <= pages; i++) {
      var a = document.createElement("a");
      q.set("pageNum", i);
      a.href = "?" + q.toString();
      a.textContent = i;
      if (i === page) a.className = "current";
      pager.appendChild(a);
    }
  }, function (res) {
    list.textContent = "加载失败：" + (res.ret || []).join(" ");
  });
})();
)JS";

// State shared by the handlers. The options are filled before the first route is added and only
// read afterwards, so they need no lock; the mutex guards `tokens` and `issued`.
struct Shop {
  TodayShopOptions options;
  FakeSite* site = nullptr;
  // The site's count of passed checks when the shop was added. Risk control lifts once the current
  // count differs, so earlier passes do not unlock this shop.
  int passesAtStart = 0;
  std::mutex mutex;
  // Tokens handed out so far. None is removed, so a token stays valid as long as the shop exists.
  std::set<std::string> tokens;
  int issued = 0;
};

// Returns the value of the first cookie with this name, or an empty string. From "a=1;
// _m_h5_tk=ab_9" the name _m_h5_tk gives "ab_9".
std::string Cookie(const Request& req, const std::string& name) {
  const std::string header = req.get_header_value("Cookie");
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = Trim(header.substr(at, end - at));
    // Including "=" in the comparison keeps a longer name with the same beginning from matching,
    // and rfind from position 0 tests only the start of the pair.
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

// The order in the page matters: the library loads in the head, and the list element, the pager
// and __SHOP_CONFIG__ all stand before offerlist.js, which uses them as soon as it runs.
std::string ListPageHtml(const Shop& shop) {
  const auto& o = shop.options;
  std::string nav;
  for (const TodayCategory& c : o.categories)
    nav += "<a href=\"/page/offerlist.htm?catId=" + c.id + "\">" + c.name + "</a> ";
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>今日演示店铺 - 全部商品</title>"
         "<style>.offer-card{border:1px solid #ccc;margin:4px;padding:4px}#pager a{margin:2px}"
         "#pager a.current{font-weight:bold}</style>"
         "<script src=\"/js/mtop.js\"></script></head><body>"
         "<div id=\"shop-header\"><h2>今日演示店铺</h2><div class=\"nav\">" + nav + "</div></div>"
         "<div id=\"offer-list\">正在加载……</div><div id=\"pager\"></div>"
         "<script>window.__SHOP_CONFIG__={\"memberId\":\"" + o.memberId + "\",\"older\":" +
         (o.olderApi ? "true,\"resource\":\"wpOfferColumn\"" : "false") +
         "};</script><script src=\"/js/offerlist.js\"></script></body></html>";
}

// `ret` is inserted as it stands, so callers pass it already quoted; that lets one refusal carry
// two codes. `data` is raw JSON too.
std::string Refusal(const std::string& ret, const std::string& api, const std::string& data = "{}") {
  return "{\"api\":" + Quote(api) + ",\"data\":" + data + ",\"ret\":[" + ret + "],\"v\":\"1.0\"}";
}

// Filters first, then cuts out the page. With 75 matches, page 3 and count 30, it lists indexes 60
// to 74, which is 15 offers, and still reports a total of 75.
std::string OffersAnswer(const Shop& shop, const std::string& api, simdjson::dom::element appdata) {
  std::string_view catId, keywords;
  int64_t page = 1, count = kPageSize;
  Take(appdata, "catId", catId);
  Take(appdata, "keywords", keywords);
  Take(appdata, "pageNum", page);
  Take(appdata, "count", count);
  count = std::clamp<int64_t>(count, 1, 100);
  // Pointers into the shop's own offers avoid copies; they hold because that vector no longer
  // changes.
  std::vector<const TodayOffer*> chosen;
  // An empty filter lets every offer through, and when both are given both must match. Keywords
  // match as an exact run of bytes within the name.
  for (const TodayOffer& o : shop.options.offers)
    if ((catId.empty() || o.catId == catId) &&
        (keywords.empty() || o.name.find(keywords) != std::string::npos))
      chosen.push_back(&o);
  std::string list;
  // A page of 0 starts at index -30, fails the `i >= 0` test and gives an empty list; so does a
  // page past the end.
  for (int64_t i = (page - 1) * count; i >= 0 && i < page * count && i < static_cast<int64_t>(chosen.size()); ++i) {
    const TodayOffer& o = *chosen[static_cast<std::size_t>(i)];
    list += std::string(list.empty() ? "" : ",") + "{\"id\":" + Quote(o.id) +
            ",\"memberId\":" + Quote(shop.options.memberId) + ",\"subject\":" + Quote(o.name) +
            ",\"offerPrice\":" + Quote(o.price) +
            ",\"quantityBegin\":\"1\",\"unit\":\"件\",\"offerImages\":[{\"imageURI\":\"/img/" + o.id +
            ".jpg\"}],\"offerModel\":{\"categoryId1\":\"0\"}}";
  }
  // Counts all matches, not just this page's, because the page script derives the number of pager
  // links from it: 75 offers make 3 pages.
  const std::string total = std::to_string(chosen.size());
  // The older interface nests its content one level deeper and counts in a number.
  const std::string content =
      api == kShopDataApi
          ? "{\"result\":{\"content\":{\"totalCount\":" + total + ",\"offerList\":[" + list + "]}}}"
          : "{\"content\":{\"offerCount\":" + Quote(total) + ",\"offerList\":[" + list +
                "],\"offerCategoryDataModel\":{\"offerCategoryList\":[],\"userDefined\":\"false\"}}}";
  return "{\"api\":" + Quote(api) + ",\"data\":" + content +
         ",\"ret\":[\"SUCCESS::调用成功\"],\"v\":\"1.0\"}";
}

std::string CategoriesAnswer(const Shop& shop) {
  std::string list;
  for (const TodayCategory& c : shop.options.categories) {
    int count = 0;
    // Adds 1 for each offer of this category. A category without offers is still listed, with a
    // count of "0".
    for (const TodayOffer& o : shop.options.offers) count += o.catId == c.id;
    list += std::string(list.empty() ? "" : ",") + "{\"id\":" + Quote(c.id) + ",\"name\":" +
            Quote(c.name) + ",\"fullName\":" + Quote(c.name) + ",\"count\":\"" +
            std::to_string(count) + "\",\"children\":[]}";
  }
  return std::string("{\"api\":\"") + kModuleApi + "\",\"data\":{\"memberId\":" +
         Quote(shop.options.memberId) + ",\"category\":{\"offerCategoryList\":[" + list +
         "],\"userDefined\":\"false\"}},\"ret\":[\"SUCCESS::调用成功\"],\"v\":\"1.0\"}";
}

// Each failed step answers with its own refusal and returns. A first visit has no cookie, so it
// gets a token and a refusal; the library then signs again with that token and resends once.
void Gateway(Shop& shop, const Request& req, Response& res) {
  const std::string api = req.matches[1];
  // Taken from the request so that the challenge address leads back to the host and port the
  // client used.
  const std::string origin = "http://" + req.get_header_value("Host");
  auto answer = [&res](const std::string& json) { res.set_content(json, "application/json;charset=UTF-8"); };

  // The token handshake: no (or an unknown) token gets a fresh one in the cookie.
  const std::string tk = Cookie(req, "_m_h5_tk");
  // The cookie holds the token, an underscore and a suffix; only the token is signed. A missing
  // cookie gives an empty token, which the set never holds because its entries are MD5 hex
  // strings.
  const std::string token = tk.substr(0, tk.find('_'));
  bool known = false;
  {
    // Lookup, numbering and insertion share one lock, so two calls arriving together cannot draw
    // the same number and end up with the same token.
    std::lock_guard lock(shop.mutex);
    known = shop.tokens.count(token) > 0;
    if (!known) {
      const std::string fresh = Md5HexOfBytes("today-token-" + std::to_string(++shop.issued));
      shop.tokens.insert(fresh);
      // Set without HttpOnly because the page's library has to read the token through
      // document.cookie.
      res.set_header("Set-Cookie", "_m_h5_tk=" + fresh + "_4102444800000; Path=/");
    }
  }
  if (!known) return answer(Refusal("\"FAIL_SYS_TOKEN_EMPTY::令牌为空\"", api));

  const std::string data = req.get_param_value("data");
  const std::string t = req.get_param_value("t");
  // The signature covers `data` as it was before form encoding, so the decoded parameter is hashed
  // here, before any JSON parsing could alter it.
  if (req.get_param_value("appKey") != kAppKey ||
      req.get_param_value("sign") != Md5HexOfBytes(token + "&" + t + "&" + kAppKey + "&" + data))
    return answer(Refusal("\"FAIL_SYS_ILLEGAL_ACCESS::非法请求\"", api));

  // Two parsers are needed: a simdjson parser reuses its buffers, so parsing the nested text with
  // the first would invalidate `request`.
  simdjson::dom::parser parser, inner;
  simdjson::dom::element request, params;
  if (parser.parse(data).get(request) != simdjson::SUCCESS)
    return answer(Refusal("\"FAIL_SYS_PARAM_FORMAT_ERROR::参数错误\"", api));
  const bool older = shop.options.olderApi;
  if (api != (older ? kShopDataApi : kModuleApi))
    return answer(Refusal("\"FAIL_SYS_API_NOT_FOUNDED::请求API不存在\"", api));

  std::string_view text;
  simdjson::dom::element appdata;
  // In the older interface `appdata` is itself a string of JSON. In the newer one `params` is that
  // string, and `appdata` is an object inside it.
  if (older) {
    if (request["appdata"].get(text) != simdjson::SUCCESS ||
        inner.parse(std::string(text)).get(appdata) != simdjson::SUCCESS)
      return answer(Refusal("\"FAIL_SYS_PARAM_FORMAT_ERROR::参数错误\"", api));
  } else {
    std::string_view component;
    if (request["componentKey"].get(component) != simdjson::SUCCESS ||
        request["params"].get(text) != simdjson::SUCCESS ||
        inner.parse(std::string(text)).get(params) != simdjson::SUCCESS)
      return answer(Refusal("\"FAIL_SYS_PARAM_FORMAT_ERROR::参数错误\"", api));
    // Answered before `appdata` is looked up, since a category call needs none; it therefore also
    // skips risk control.
    if (component == "wp_pc_common_topnav") return answer(CategoriesAnswer(shop));
    if (component != "Wp_pc_common_offerlist" ||
        params["appdata"].get(appdata) != simdjson::SUCCESS)
      return answer(Refusal("\"FAIL_BIZ_COMPONENT_NOT_FOUND::组件不存在\"", api));
  }
  int64_t page = 1;
  Take(appdata, "pageNum", page);
  // With riskFromPage 3, pages 1 and 2 are answered and page 3 is refused until a check is passed;
  // one pass then opens all later pages.
  if (shop.options.riskFromPage > 0 && page >= shop.options.riskFromPage &&
      shop.site->VerificationPasses() == shop.passesAtStart)
    return answer(Refusal(
        "\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试\"", api,
        "{\"url\":" + Quote(origin + "/_____tmd_____/punish?x5secdata=today&x5step=1") + "}"));
  answer(OffersAnswer(shop, api, appdata));
}

}  // namespace

std::vector<TodayCategory> SampleTodayCategories() {
  return {{"c1", "折叠凳"}, {"c2", "收纳盒"}, {"c3", "保温杯"}};
}

// Index 4 gives id 800000000005, the second category c2, the number 5 in the name and the price
// 14.50. Prices run from 10.50 to 18.50 and repeat every nine offers; a count of 0 gives an empty
// list.
std::vector<TodayOffer> SampleTodayOffers(int count) {
  std::vector<TodayOffer> offers;
  const auto categories = SampleTodayCategories();
  for (int i = 0; i < count; ++i) {
    const TodayCategory& c = categories[static_cast<std::size_t>(i) % categories.size()];
    offers.push_back({std::to_string(800000000001LL + i), c.name + " " + std::to_string(i + 1) + "号",
                      std::to_string(10 + i % 9) + ".50", c.id});
  }
  return offers;
}

// Takes its own copy of the options, so later changes by the caller have no effect. The site is
// kept as a plain pointer and must outlive the handlers.
void AddTodayShop(FakeSite& site, TodayShopOptions options) {
  auto shop = std::make_shared<Shop>();
  shop->options = std::move(options);
  shop->site = &site;
  shop->passesAtStart = site.VerificationPasses();
  const std::string host = shop->options.host;
  // Holds `host` by reference, which is enough because it runs only during this function.
  auto route = [&site, &host](const std::string& pattern, Handler handler) {
    if (host.empty())
      site.Any(pattern, std::move(handler));
    else
      site.AnyOnHost(host, pattern, std::move(handler));
  };
  auto page = [shop](const Request&, Response& res) {
    res.set_content(ListPageHtml(*shop), "text/html; charset=utf-8");
  };
  // Paths are regular expressions, which is why the literal dots in the later ones are escaped.
  route("/", page);
  route("/page/offerlist\\.htm", page);
  route("/js/mtop\\.js", [](const Request&, Response& res) {
    res.set_content(kMtopJs, "application/javascript");
  });
  route("/js/offerlist\\.js", [](const Request&, Response& res) {
    res.set_content(kOfferListJs, "application/javascript");
  });
  // The captured group becomes the interface name in Gateway. It admits only lower-case letters,
  // digits and dots, matching the lowered name the library puts in the path.
  route("/h5/([a-z0-9.]+)/1\\.0/?", [shop](const Request& req, Response& res) { Gateway(*shop, req, res); });
  route("/_____tmd_____/punish", [](const Request&, Response& res) {
    res.set_content(VerificationPageHtml(), "text/html; charset=utf-8");
  });
}

}  // namespace plexomar::fakesite
