#include "generate/category_resolution.h"

#include <vector>

#include "pages/category_search_answer.h"
#include "regex/regex_object.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

constexpr std::string_view kWideComma = "，";

std::string WithoutScheme(std::string_view address) {
  const std::size_t scheme = address.find("://");
  return std::string(scheme == std::string_view::npos ? address : address.substr(scheme + 3));
}

std::vector<std::string> SplitAtWideComma(std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(kWideComma, pos);
    if (hit == std::string_view::npos) {
      pieces.emplace_back(text.substr(pos));
      return pieces;
    }
    pieces.emplace_back(text.substr(pos, hit - pos));
    pos = hit + kWideComma.size();
  }
}

struct Piece {
  std::string name;
  std::string value;
  bool hasValue = false;
};

// name:value, the value cut at a second colon ("尺寸:10:20" gives 10).
Piece SplitPiece(std::string_view piece) {
  Piece result;
  const std::size_t colon = piece.find(':');
  if (colon == std::string_view::npos) return result;
  result.hasValue = true;
  result.name = std::string(piece.substr(0, colon));
  const std::size_t second = piece.find(':', colon + 1);
  result.value = std::string(piece.substr(
      colon + 1, second == std::string_view::npos ? std::string_view::npos : second - colon - 1));
  return result;
}

std::string Entry(std::string_view id, std::string_view value) {
  std::string out(kWideComma);
  out += '"';
  out += id;
  out += "\":\"";
  out += value;
  out += '"';
  out += kWideComma;
  return out;
}

std::string Separated(std::string_view piece) {
  std::string out(kWideComma);
  out += piece;
  out += kWideComma;
  return out;
}

}  // namespace


CategoryName ChooseCategoryName(std::string_view tableName, std::string_view pageName) {
  if (!tableName.empty()) return {std::string(tableName), CategoryNameSource::Table};
  if (!pageName.empty()) return {std::string(pageName), CategoryNameSource::Page};
  return {};
}

std::array<std::string, 3> CategorySearchKeywords(std::string_view title, std::string_view name) {
  std::string first(title);
  first += name;
  return {ReplaceAll(first, "%", ""), std::string(name), TextBefore(name, "、")};
}

std::string CategorySearchUrl(std::string_view host, std::string_view keyword) {
  return std::string(host) +
         "/auction/json/get_category.htm?isB2CSeller=false&is3CSeller=false&isSynergicSeller="
         "false&isAliMall=false&isFinancingSeller=false&_input_charset=gb2312&keyword=" +
         UrlEncode(keyword);
}

std::string CidFromSearchAnswer(std::string_view answer) {
  return CategoryIdOfSearchAnswer(answer);
}

std::string PublishPageUrl(std::string_view host) {
  return std::string(host) + "/offer/post/fill_product_info.htm";
}

std::string PublishRequestBody(std::string_view cookieText, std::string_view formToken,
                               std::string_view catid) {
  std::string form =
      "_csrf_token=" + std::string(formToken) +
      "&previewMode=&site=&tradeType=1&operator=new&offerDraftId=&fromWhere=normal&adGroupId="
      "&productId=&details=&subject=&unit=&price=0.0&picUrl=&isCategoryChanged=true"
      "&currentPage=chooseCategory&topCategoryId=&secondCategoryId={cate}&catType=0";
  // The id comes from the page: encoded, it cannot add form fields of its own
  // (digits, the only real ids, stay as they are).
  form = ReplaceAll(form, "{cate}", UrlEncode(catid, true));
  return std::string(cookieText) + "\r\n\r\n" + form;
}

std::string PublishRequestHeaders(std::string_view host) {
  return "User-Agent: Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like "
         "Gecko) Chrome/31.0.1650.63 Safari/537.36 TheWorld 6\r\n"
         "content-type: application/x-www-form-urlencoded\r\n"
         "Referer: http://" +
         WithoutScheme(host) + "/offer/post/choose_category.htm?operator=new&fromWhere=normal";
}

std::string SpuLevelUrl(std::string_view host, std::string_view catid,
                        std::string_view pathValues) {
  return std::string(host) +
         "/spu/ajax/getLevelInfoByPath.htm?callback=jQuery172097093808716732_1472268712951"
         "&catId=" +
         UrlEncode(catid, true) + "&pathValues=" + std::string(pathValues);
}

std::string BuildAttributePairs(std::string_view page, PublishForm& form,
                                const SpuLevelFetch& fetchLevel) {
  return BuildAttributePairsFromSentence(TextBetween(page, "详细页面。", "。我们还为"), form,
                                         fetchLevel);
}

namespace {

// Reads an SPU level answer into the form; its attributes, for the caller.
std::vector<FormAttribute> AddLevels(PublishForm& form, const std::string& answer) {
  std::vector<FormAttribute> levels = ReadSpuLevelAnswer(answer);
  form.others.insert(form.others.end(), levels.begin(), levels.end());
  return levels;
}

// The vid of the first value called name of the levels.
std::string LevelValueId(const std::vector<FormAttribute>& levels, std::string_view name) {
  for (const FormAttribute& level : levels)
    for (const auto& [valueName, vid] : level.values)
      if (valueName == name) return vid;
  return {};
}

}  // namespace

std::string BuildAttributePairsFromSentence(std::string_view sentence, PublishForm& form,
                                            const SpuLevelFetch& fetchLevel) {
  std::string a(sentence);
  // Joins the items of a value that lists several ("颜色:红，蓝") into one piece.
  a = RegexReplace("(:.[^:]*?)(，)(.[^:]*?，)", a, "$1$3");
  a = ReplaceAll(a, "&amp；", "&");
  a = ReplaceAll(a, "&le;", "≤");
  a = ReplaceAll(a, ",", "|");
  a = ReplaceAll(a, "&middot;", "·");
  const std::vector<std::string> pieces = SplitAtWideComma(a);
  a = std::string(kWideComma) + a + std::string(kWideComma);

  // A piece with no value part (empty, or without a colon) is dropped.
  const auto drop = [&a](const std::string& piece) {
    a = ReplaceAll(a, Separated(piece), kWideComma);
  };

  std::string unmatched;
  for (const std::string& piece : pieces) {
    const Piece p = SplitPiece(piece);
    if (!p.hasValue) {
      drop(piece);
      continue;
    }
    const FormAttribute* attribute = form.OnPage(p.name);
    if (!attribute || attribute->fid.empty()) {
      unmatched = piece + std::string(kWideComma) + unmatched;
      continue;
    }
    const std::string fid = attribute->fid;
    a = ReplaceAll(a, Separated(piece), Entry(fid, p.value));
    // Attributes that depend on this one's value are on the level below it.
    if (attribute->childrenFids.empty()) continue;
    const std::string vid = form.ValueId(p.value);
    const std::vector<FormAttribute> levels = AddLevels(form, fetchLevel(fid + "%3A" + vid));
    if (levels.empty() || levels.front().childrenFids.empty()) continue;
    const FormAttribute& child = levels.front();
    const std::string childValue = TextBetween(a, child.name + ":", kWideComma);
    const std::string childVid = LevelValueId(levels, childValue);
    AddLevels(form, fetchLevel(fid + "%3A" + vid + "%3E" + child.fid + "%3A" +
                               UrlEncode(childVid, true)));
  }

  for (const std::string& piece : SplitAtWideComma(unmatched)) {
    if (piece.empty()) continue;  // the separator after the last piece
    const Piece p = SplitPiece(piece);
    const FormAttribute* attribute = form.Anywhere(p.name);
    const std::string id = attribute ? attribute->fid : std::string();
    a = ReplaceAll(a, Separated(piece), id.empty() ? std::string(kWideComma) : Entry(id, p.value));
  }
  return a;
}

}  // namespace plexomar
