#include "generate/category_resolution.h"

#include <optional>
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

std::vector<AttributePair> BuildAttributePairs(std::string_view page, PublishForm& form,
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

std::vector<AttributePair> BuildAttributePairsFromSentence(std::string_view sentence,
                                                           PublishForm& form,
                                                           const SpuLevelFetch& fetchLevel) {
  std::string a(sentence);
  // Joins the items of a value that lists several ("颜色:红，蓝") into one piece.
  a = RegexReplace("(:.[^:]*?)(，)(.[^:]*?，)", a, "$1$3");
  a = ReplaceAll(a, "&amp；", "&");
  a = ReplaceAll(a, "&le;", "≤");
  a = ReplaceAll(a, ",", "|");
  a = ReplaceAll(a, "&middot;", "·");

  // Each piece in sentence order, until it is given its attribute (or none).
  // Pieces of the same text stand for the same attribute and are settled together.
  struct Place {
    std::string piece;
    bool settled = false;
    std::optional<AttributePair> pair;
  };
  std::vector<Place> places;
  for (std::string& piece : SplitAtWideComma(a))
    places.push_back({std::move(piece), false, std::nullopt});
  const auto settle = [&places](const std::string& piece, std::optional<AttributePair> pair) {
    for (Place& place : places)
      if (!place.settled && place.piece == piece) {
        place.settled = true;
        place.pair = pair;
      }
  };
  // The value that follows "name:" in the first place that holds it, as
  // that place reads now (a settled one as "id":"value").
  const auto valueAfter = [&places](const std::string& name) -> std::string {
    const std::string head = name + ":";
    for (const Place& place : places) {
      if (place.settled && !place.pair) continue;
      const std::string text =
          place.settled ? "\"" + place.pair->id + "\":\"" + place.pair->value + "\"" : place.piece;
      if (const std::size_t at = text.find(head); at != std::string::npos)
        return text.substr(at + head.size());
    }
    return {};
  };

  std::vector<std::string> unmatched;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const std::string piece = places[i].piece;
    const Piece p = SplitPiece(piece);
    // A piece with no value part (empty, or without a colon) is dropped.
    if (!p.hasValue) {
      settle(piece, std::nullopt);
      continue;
    }
    const FormAttribute* attribute = form.OnPage(p.name);
    if (!attribute || attribute->fid.empty()) {
      unmatched.push_back(piece);
      continue;
    }
    const std::string fid = attribute->fid;
    settle(piece, AttributePair{fid, p.value});
    // Attributes that depend on this one's value are on the level below it.
    if (attribute->childrenFids.empty()) continue;
    const std::string vid = form.ValueId(p.value);
    const std::vector<FormAttribute> levels = AddLevels(form, fetchLevel(fid + "%3A" + vid));
    if (levels.empty() || levels.front().childrenFids.empty()) continue;
    const FormAttribute& child = levels.front();
    const std::string childVid = LevelValueId(levels, valueAfter(child.name));
    AddLevels(form, fetchLevel(fid + "%3A" + vid + "%3E" + child.fid + "%3A" +
                               UrlEncode(childVid, true)));
  }

  // Pieces the publish page does not name take an id from any level fetched.
  for (const std::string& piece : unmatched) {
    const Piece p = SplitPiece(piece);
    const FormAttribute* attribute = form.Anywhere(p.name);
    if (attribute && !attribute->fid.empty())
      settle(piece, AttributePair{attribute->fid, p.value});
    else
      settle(piece, std::nullopt);
  }
  std::vector<AttributePair> pairs;
  for (Place& place : places)
    if (place.pair) pairs.push_back(std::move(*place.pair));
  return pairs;
}

}  // namespace plexomar
