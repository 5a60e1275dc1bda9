/*
 * Reads a finished package back and reports where it departs from its format or from the limits
 * set below. CheckStream picks the format by the opening bytes and hands over to CheckCsv or
 * CheckAli. These pull text through TextPieces (bytes to UTF-8) and RecordStream (text to
 * records), then pass each record's columns to a Checker, which adds its findings to one shared
 * PackageReport. The stream is read forward from where the format checker leaves it, so the header
 * must be dealt with before the first record is asked for. A record with the wrong number of
 * fields gets no column checks.
 */
#include "generate/package_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "generate/image_type.h"
#include "generate/listing_picture.h"
#include "generate/record_warnings.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// The reader keeps its own copy of the formats' fixed texts on purpose: a
// check that borrowed the writer's constants would pass a wrong header.
constexpr std::string_view kCsvNames =
    "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
    "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,"
    "has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,"
    "has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,skuProps,"
    "inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,navigation_type,"
    "user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,features,item_size,"
    "item_weight,wireless_desc,input_custom_cpv";
// Compared with the third line as a whole, after it was decoded to UTF-8, so one differing
// character or a changed column order is an error.
constexpr std::string_view kCsvTitles =
    "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,运费承担,"
    "平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,宝贝属性,邮费模版ID,会员打折,修改时间,"
    "上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,"
    "销售属性别名,代充类型,数字ID,本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,"
    "物流体积,物流重量,无线详情,自定义属性值";
// Three lines: the tool's own line, the column names, the column titles. CheckAli compares them as
// one block of bytes, and AliName takes the second line to name a column in its messages, so the
// breaks between them matter to both.
constexpr std::string_view kAliHeader =
    "appname:alizhuli;version:6.2.9.11627;loginid:wuq\n"
    "offerId\tsubject\tpostCategryId\timageList\tsendGoodsAddressId\tfreightTemplateId\t"
    "termOfferProcess\tdetails\tdetails(sub)\tproductFeatureList\tcustomizedFeatureList\tskuArray\t"
    "skuPics\tproductUnitWeight\tamount\tamountOnSale\tpriceRanges\tunitPrice\t"
    "isSupportOnlineTrade\tisSupportMix\tisSkuOffer\tisSkuTradeSupported\tisProcessingOffer\t"
    "isPicAuthOffer\tisPriceAuthOffer\n"
    "产品ID\t标题\t类目\t产品图片\t发货地址\t运费设置\t有效期\t产品详情\t产品详情（sub）\t产品属性\t"
    "自定义类目属性\tSKU属性\tSKU图片\t单位重量\t供货总量\t可售数量\t价格区间\t单价\t是否支持网上交易\t"
    "是否支持混批\t是否SKU信息\t是否规格报价\t是否加工定制\t是否图片授权\t是否价格授权\n";

// Format 5: which columns are quoted and which hold constants.
constexpr std::array<int, 18> kCsvQuoted = {1, 3, 5, 6, 20, 21, 22, 25, 29, 30, 31, 32, 33, 34, 35, 45, 48, 49};
// Pairs of a column, counted from 1, and the exact text it must hold. The comparison is on text,
// so "1.0" does not pass for "1".
constexpr std::array<std::pair<int, std::string_view>, 15> kCsvFixed = {{{4, "1"}, {7, "1"}, {9, "0"}, {16, "0"}, {18, "1"}, {19, "0"}, {23, "0"}, {24, "0"}, {28, "0"}, {36, "0"}, {38, "0"}, {39, "2"}, {41, "1"}, {42, "0"}, {43, "0"}}};
constexpr std::array<int, 7> kAliQuoted = {2, 4, 8, 9, 10, 12, 13};
constexpr std::array<std::pair<int, std::string_view>, 10> kAliFixed = {{{1, "0"}, {7, "180"}, {11, "0"}, {18, "0"}, {19, "1"}, {20, "0"}, {21, "1"}, {23, "0"}, {24, "0"}, {25, "0"}}};

// RecordStream::Next compares a record's error with this text to tell a record cut off by the end
// of a piece from one that is really broken, so ReadRecord must report an open quote with this
// constant.
constexpr std::string_view kUnclosedQuote = "a quoted field is not closed";

// What the listing site takes: titles of 60 GBK bytes, five main pictures,
// pictures of 3 MB, main pictures of 700 px for its zoom.
constexpr std::size_t kLongestTitleBytes = 60;
// The error is given once, at the sixth picture; a seventh adds nothing.
constexpr int kMostMainPictures = 5;
// Counted in decimal: a file of exactly 3,000,000 bytes passes, while one of 3 MiB (3,145,728
// bytes) does not.
constexpr std::uintmax_t kLargestPictureBytes = 3000000;
// Held against the shorter side: 700x900 passes this test, 699x900 gets a warning.
constexpr int kSmallestMainSide = 700;
// A main picture larger than this is not read for its size (it is an error anyway).
constexpr std::uintmax_t kLargestReadPicture = 64u << 20;

// A Main picture is also measured for side length and squareness; for Other, only presence, kind
// and file size are checked.
enum class PictureRole { Main, Other };

// One field as read: the text without its enclosing quotes and with doubled quotes made single.
// Whether it was quoted is kept apart, because CheckColumns judges the quoting as well as the
// text.
struct Field {
  std::string text;
  bool quoted = false;
};

// Reads records from text starting at pos; a record ends at an unquoted line
// break. Sets error to a message when the record's quoting is broken.
// A quote inside a plain field (not at its start) is only noted: CSV readers
// take it as text, but it usually means a producer forgot to quote the field.
bool ReadRecord(const std::string& text, std::size_t& pos, char sep, std::vector<Field>& fields,
                std::string& error, std::string* note = nullptr) {
  // With ',' as separator, the ten characters 12,"a""b", give three fields: 12, then a"b, then an
  // empty one. The position ends at 11, one past the text, because no line break closed the
  // record.
  fields.clear();
  error.clear();
  if (note) note->clear();
  Field field;
  bool ok = true;
  // The position may equal the text's size here: after a separator that is the last character, one
  // more round adds the empty field that follows it.
  while (pos <= text.size()) {
    if (pos < text.size() && text[pos] == '"' ) {
      field.quoted = true;
      ++pos;
      bool closed = false;
      while (pos < text.size()) {
        if (text[pos] == '"') {
          // A doubled quote stands for one quote and leaves the field open; a single one closes
          // it.
          if (pos + 1 < text.size() && text[pos + 1] == '"') {
            field.text.push_back('"');
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        field.text.push_back(text[pos++]);
      }
      if (!closed) {
        error = kUnclosedQuote;
        // The unfinished field is still handed back, so the caller has the fields read so far
        // together with the error.
        fields.push_back(std::move(field));
        return false;
      }
      if (pos < text.size() && text[pos] != sep && text[pos] != '\r' && text[pos] != '\n') {
        error = "text follows the closing quote of field " + std::to_string(fields.size() + 1);
        ok = false;
        // The stray text is kept in the field and reading goes on to the next separator, so the
        // fields after it keep their column numbers; only the result turns false.
        while (pos < text.size() && text[pos] != sep && text[pos] != '\r' && text[pos] != '\n')
          field.text.push_back(text[pos++]);
      }
    } else {
      while (pos < text.size() && text[pos] != sep && text[pos] != '\r' && text[pos] != '\n') {
        if (text[pos] == '"' && note && note->empty())
          *note = "a quote stands inside plain field " + std::to_string(fields.size() + 1);
        field.text.push_back(text[pos++]);
      }
    }
    fields.push_back(std::move(field));
    field = Field{};
    if (pos >= text.size()) {
      // One past the end tells the caller that the text ran out before a line break did. A record
      // closed by a break leaves the position at the size at most, and RecordStream::Next relies
      // on that difference.
      pos = text.size() + 1;
      break;
    }
    if (text[pos] == sep) {
      ++pos;
      continue;
    }
    // CR LF counts as one break; a lone CR or a lone LF ends the record too. CheckAli looks at the
    // raw text afterwards to insist on CR LF.
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') pos += 2;
    else ++pos;
    break;
  }
  return ok;
}

// Digits with at most one point, which may be neither first nor last: "12.5" passes; "", ".5",
// "5.", "1.2.3" and "-1" do not. A minus sign is therefore handled by the callers.
bool IsNumber(std::string_view s) {
  if (s.empty()) return false;
  int dots = 0;
  for (char c : s) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots <= 1 && s.front() != '.' && s.back() != '.';
}

// Turns findings into issues of the report it was given by reference, so the report has to outlive
// it. Record numbers start at 1; the format checkers use 0 for findings about the file as a whole.
// With an empty image folder no picture file is looked for on disk.
class Checker {
 public:
  Checker(PackageReport& report, std::filesystem::path imageFolder)
      : report_(report), imageFolder_(std::move(imageFolder)) {}

  void Error(int record, std::string message) {
    Add({PackageIssue::Severity::Error, record, std::move(message)});
  }
  // For faults in how the record is laid out, such as quoting, field count or line ends, as
  // opposed to a wrong value in a field; the flag at the end marks the issue as such.
  void FramingError(int record, std::string message) {
    Add({PackageIssue::Severity::Error, record, std::move(message), true});
  }
  void Warning(int record, std::string message) {
    Add({PackageIssue::Severity::Warning, record, std::move(message)});
  }
  // The counters go on after the list of issues is full, so a badly broken package keeps exact
  // totals while its list stays bounded. Code that needs the number of errors must use the
  // counters, not the list's length.
  void Add(PackageIssue issue) {
    ++(issue.severity == PackageIssue::Severity::Error ? report_.errors : report_.warnings);
    if (report_.issues.size() < PackageReport::kKeptIssues) report_.issues.push_back(std::move(issue));
  }

  void CheckTitle(int record, const std::string& title) {
    // The limit is on GBK bytes, not characters: 30 Chinese characters of two bytes each make 60
    // and pass, 31 make 62 and do not.
    const std::size_t bytes = Utf8ToGbk(title).size();
    if (bytes > kLongestTitleBytes)
      Error(record, "title has " + std::to_string(bytes) + " GBK bytes, more than " +
                        std::to_string(kLongestTitleBytes));
  }

  void CheckPicture(int record, const std::string& picture, std::string_view extension) {
    if (picture.empty()) return;
    int mainPictures = 0;
    // The split below depends on this ending: since the text is known to close with "|;", each
    // search from the start of an entry finds its end.
    if (picture.size() < 2 || picture.compare(picture.size() - 2, 2, "|;") != 0) {
      Error(record, "picture does not end with \"|;\"");
      return;
    }
    std::size_t pos = 0;
    while (pos < picture.size()) {
      std::size_t end = picture.find("|;", pos);
      std::string entry = picture.substr(pos, end - pos);
      pos = end + 2;
      std::string name = entry.substr(0, entry.find(':'));
      std::string rest = entry.size() > name.size() ? entry.substr(name.size()) : std::string();
      // An entry's name is 32 lowercase hexadecimal digits, and it is also the file's name in the
      // image folder, without the extension.
      bool nameOk = name.size() == 32 && std::all_of(name.begin(), name.end(), [](char c) {
                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                    });
      // A main entry's tail is ":1:", a number and ":". For ":1:0:" the size is 5, and the part
      // from index 3 with length 1 is "0". A tail with no number has only four characters and is
      // refused by the size test.
      bool main = rest.rfind(":1:", 0) == 0 && rest.size() > 4 && rest.back() == ':' &&
                  AllAsciiDigits(rest.substr(3, rest.size() - 4));
      bool sales = rest.rfind(":2:0:", 0) == 0 && rest.size() > 5;
      if (!nameOk || !(main || sales)) {
        Error(record, "picture entry \"" + entry + "\" has neither the main nor the sales-attribute form");
        continue;
      }
      // Counting up and comparing with exactly one more than the limit gives a single message
      // however many pictures follow.
      if (main && ++mainPictures == kMostMainPictures + 1)
        Error(record, "more than " + std::to_string(kMostMainPictures) + " main pictures");
      if (imageFolder_.empty()) continue;
      CheckImageFile(record, imageFolder_ / (name + std::string(extension)), "",
                     main ? PictureRole::Main : PictureRole::Other);
    }
  }

  // The listing tool takes what the package names as the item's picture: a
  // file that is missing, empty or no picture at all is an error, and so is
  // one the listing site refuses (a kind other than JPEG, PNG or GIF, more
  // than 3 MB); a main picture the site shows poorly (small, not square) is
  // a warning.
  void CheckImageFile(int record, const std::filesystem::path& file, const std::string& what = "",
                      PictureRole role = PictureRole::Other) {
    const std::string name = what + "image file " + file.filename().string();
    std::error_code ec;
    // On failure the size is meaningless; the error code is tested first below, before
    // is_regular_file writes its own result into it.
    const auto size = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in || !std::filesystem::is_regular_file(file, ec)) {
      Error(record, name + " is missing");
      return;
    }
    // A main picture is read whole for its header (a JPEG's size may stand
    // after a long EXIF block); the others only for their first bytes.
    const bool whole = role == PictureRole::Main && size <= kLargestReadPicture;
    std::string bytes(whole ? size : 16, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cut to what was really read, so an empty or short file is judged by its own bytes and not by
    // the zeros the buffer was filled with.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    const std::string_view format = PictureFormat(bytes);
    if (bytes.empty()) {
      Error(record, name + " is empty (its download failed)");
      return;
    }
    if (format.empty()) {
      Error(record, name + " is no picture (it opens with " + ImageSignatureText(bytes) + ")");
      return;
    }
    // No return here: a picture of a refused kind may also be too large, and both are told.
    if (format != "jpeg" && format != "png" && format != "gif")
      Error(record, name + " is " + (format == "webp" ? "WebP" : "BMP") + ", not JPEG, PNG or GIF");
    if (size > kLargestPictureBytes)
      Error(record, name + " has " + std::to_string(size) + " bytes, more than " +
                        std::to_string(kLargestPictureBytes));
    if (!whole) return;
    const PictureSize picture = ReadPictureSize(bytes);
    // The header could not be read, although the first bytes name a picture kind. Without
    // dimensions there is nothing to compare, so neither size warning is given.
    if (!picture.known) return;
    const std::string dimensions =
        std::to_string(picture.width) + "x" + std::to_string(picture.height);
    if (std::min(picture.width, picture.height) < kSmallestMainSide)
      Warning(record, name + " is " + dimensions + ", under " + std::to_string(kSmallestMainSide) +
                          " px (no zoom on the listing)");
    if (picture.width != picture.height)
      Warning(record, name + " is " + dimensions + ", not square");
  }

  // Description pictures the run saved are named by file:// addresses; each
  // must lead to a picture on disk.
  void CheckDescriptionFiles(int record, std::string_view description) {
    if (imageFolder_.empty()) return;
    constexpr std::string_view kScheme = "file://";
    for (std::size_t at = description.find(kScheme); at != std::string_view::npos;
         at = description.find(kScheme, at + kScheme.size())) {
      // The address runs up to a quote, a space, an angle bracket or a closing parenthesis, which
      // covers both HTML attributes and CSS url(...). strchr also matches its terminating zero, so
      // a zero character ends the address as well.
      std::size_t end = at + kScheme.size();
      while (end < description.size() && std::strchr("\"' <>)", description[end]) == nullptr) ++end;
      std::string path;
      for (std::size_t i = at + kScheme.size(); i < end; ++i) {
        // Setting bit 0x20 turns an uppercase letter into lowercase, so %E5 and %e5 both give 14 *
        // 16 + 5 = 229.
        const auto hex = [](char c) {
          return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        };
        if (description[i] == '%' && i + 2 < end) {
          path += static_cast<char>(hex(description[i + 1]) * 16 + hex(description[i + 2]));
          i += 2;
        } else {
          path += description[i];
        }
      }
      // The decoded bytes are passed on as UTF-8 explicitly; a path made from a plain string would
      // be read in the platform's narrow encoding, which on Windows need not be UTF-8.
      CheckImageFile(record, std::filesystem::path(std::u8string(path.begin(), path.end())),
                     "description ");
    }
  }

  // A price the listing site holds: 0.01 to 9,999,999.99 yuan. Text that is
  // no number is the callers' own finding.
  void CheckPrice(int record, std::string_view what, std::string_view text) {
    // Text that opens with a minus sign is reported as out of range without a look at the rest;
    // other text must be a number to be judged at all.
    const bool negative = !text.empty() && text.front() == '-';
    if (!negative && !IsNumber(text)) return;
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view cents = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    // Only two decimals count, so "0.009" is taken as zero and refused, while "0.01" passes.
    const bool zero = whole.find_first_not_of('0') == std::string_view::npos &&
                      cents.substr(0, 2).find_first_not_of('0') == std::string_view::npos;
    // Leading zeros are left out: "0012345" has 5 digits. When the whole part is only zeros the
    // search finds nothing, and the minimum turns that into 0 digits. More than 7 digits means ten
    // million or more.
    const std::size_t digits = whole.size() - std::min(whole.find_first_not_of('0'), whole.size());
    if (negative || zero || digits > 7)
      Error(record,
            std::string(what) + " \"" + std::string(text) + "\" is outside 0.01 to 9999999.99");
  }
  // A stock: never negative; more than the listing site's 999,999 is told.
  void CheckStock(int record, std::string_view what, std::string_view text) {
    if (!text.empty() && text.front() == '-') {
      Error(record, std::string(what) + " \"" + std::string(text) + "\" is negative");
    } else if (AllAsciiDigits(text)) {
      // Leading zeros do not count: "0999999" has 6 digits and passes, "1000000" has 7 and gets
      // the warning. Text that is neither negative nor all digits is left alone here.
      const std::size_t start = std::min(text.find_first_not_of('0'), text.size());
      if (text.size() - start > 6)
        Warning(record, std::string(what) + " \"" + std::string(text) + "\" is more than 999999");
    }
  }
  // Each SKU of the CSV package's skuProps: "price:stock::pid:vid;[pid:vid;]".
  void CheckSkuProps(int record, std::string_view skus) {
    for (std::size_t at = skus.find("::"); at != std::string_view::npos;
         at = skus.find("::", at + 2)) {
      // Each "::" marks one SKU, and its price and stock stand between the last ";" before it and
      // the "::". In "12.5:100::1:2;3:4;13:5::1:6;" the first head is "12.5:100" with nothing
      // before it; the second "::" looks back to the ";" after "3:4" and gives "13:5".
      const std::size_t begin = skus.rfind(';', at);
      const std::string_view head =
          skus.substr(begin == std::string_view::npos ? 0 : begin + 1,
                      at - (begin == std::string_view::npos ? 0 : begin + 1));
      const std::size_t colon = head.find(':');
      if (colon == std::string_view::npos) continue;
      CheckPrice(record, "SKU price", head.substr(0, colon));
      CheckStock(record, "SKU stock", head.substr(colon + 1));
    }
  }
  // The Business Assistant SKU array's own numbers: "price", "discountPrice",
  // "amountOnSale".
  void CheckSkuArray(int record, std::string_view array) {
    for (const std::string_view key : {"price", "discountPrice", "amountOnSale"}) {
      // The quotes and the colon are part of the search, so a longer key that merely ends in the
      // same word does not match.
      const std::string head = "\"" + std::string(key) + "\":";
      for (std::size_t at = array.find(head); at != std::string_view::npos;
           at = array.find(head, at + 1)) {
        // The number may be written bare or in quotes: "price":"12.50" and "price":12.50 both
        // yield 12.50. An empty price is passed over.
        std::size_t begin = at + head.size();
        while (begin < array.size() && (array[begin] == '"' || array[begin] == ' ')) ++begin;
        std::size_t end = begin;
        while (end < array.size() && std::strchr(",}\" ", array[end]) == nullptr) ++end;
        const std::string_view value = array.substr(begin, end - begin);
        if (key == "amountOnSale")
          CheckStock(record, "SKU amountOnSale", value);
        else if (!value.empty())
          CheckPrice(record, "SKU " + std::string(key), value);
      }
    }
  }

  // The caller must have checked the field count first, as the constant columns are indexed
  // without a bounds check. The name function is called only for a column that has a fault.
  void CheckColumns(int record, const std::vector<Field>& fields, const int* quoted,
                    std::size_t quotedCount, const std::pair<int, std::string_view>* fixed,
                    std::size_t fixedCount, std::string_view (*name)(int)) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      int column = static_cast<int>(i) + 1;
      bool mustQuote = std::find(quoted, quoted + quotedCount, column) != quoted + quotedCount;
      // A column that must be quoted needs its quotes even when empty; a plain column is let off
      // when it is quoted but empty, since nothing is lost in reading it.
      if (mustQuote != fields[i].quoted && !(fields[i].text.empty() && !mustQuote))
        FramingError(record, std::string(name(column)) + (mustQuote ? " is not quoted" : " is quoted"));
    }
    for (std::size_t i = 0; i < fixedCount; ++i) {
      const auto& [column, value] = fixed[i];
      if (fields[static_cast<std::size_t>(column - 1)].text != value)
        Error(record, std::string(name(column)) + " is \"" +
                          fields[static_cast<std::size_t>(column - 1)].text + "\", not \"" +
                          std::string(value) + "\"");
    }
  }

 private:
  PackageReport& report_;
  std::filesystem::path imageFolder_;
};

// Columns count from 1, and the number must be one the list has. For column 3, "title," and "cid,"
// are dropped and "seller_cids" is what remains up to the next comma.
std::string_view CsvName(int column) {
  std::string_view names = kCsvNames;
  for (int i = 1; i < column; ++i) names.remove_prefix(names.find(',') + 1);
  return names.substr(0, names.find(','));
}

std::string_view AliName(int column) {
  std::string_view names = kAliHeader.substr(kAliHeader.find('\n') + 1);
  names = names.substr(0, names.find('\n'));
  for (int i = 1; i < column; ++i) names.remove_prefix(names.find('\t') + 1);
  return names.substr(0, names.find('\t'));
}

// The package's text a piece at a time, each piece cut just after a line
// break of the file's own encoding (0x0A is never the second byte of a GBK
// character, nor half of another UTF-16 unit), so no character is split and a
// check holds about one record in memory, not the file.
class TextPieces {
 public:
  // Reading starts where the stream stands, so the caller moves it to the first byte wanted and
  // gives the number of bytes from there. The stream is only referred to and must not be used
  // elsewhere meanwhile.
  TextPieces(std::istream& in, std::uint64_t bytes, bool utf16)
      : in_(in), left_(bytes), utf16_(utf16) {}

  /// Appends at least one more piece (decoded to UTF-8) to text; false at the end.
  /// Reads at least as much as text holds, so a record that needs many
  /// pieces is read again only a few times.
  bool More(std::string& text) {
    // At least 1 MiB, or as much as the caller already holds. A record of 8 MiB is thus retried
    // after roughly doubling amounts of text, not once for each further MiB.
    const std::size_t want = std::max<std::size_t>(kPiece, text.size());
    std::size_t cut = 0;
    // Reads on until the last line break lies at or beyond the wanted size, or the bytes run out.
    // One line longer than that simply makes the buffer grow.
    while (left_ > 0 && (cut = CutPoint()) < want) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left_, want));
      const std::size_t had = raw_.size();
      raw_.resize(had + size);
      in_.read(raw_.data() + had, static_cast<std::streamsize>(size));
      const auto got = static_cast<std::size_t>(in_.gcount());
      raw_.resize(had + got);
      // A short read is taken as the end, whatever the announced size said; otherwise the loop
      // would ask a finished stream forever.
      left_ = got < size ? 0 : left_ - got;
    }
    // With nothing left to read, the rest is handed out whole, even if no line break closes it.
    if (left_ == 0) cut = raw_.size();
    if (cut == 0) return false;
    const std::string_view piece(raw_.data(), cut);
    if (utf16_) {
      // Steps by whole units from the start of the piece. That start is on a unit boundary because
      // earlier cuts fall after a complete two-byte line break. Once set, the flag stays set.
      for (std::size_t i = 0; i + 1 < piece.size() && !zeroUnit_; i += 2)
        zeroUnit_ = piece[i] == 0 && piece[i + 1] == 0;
      text += Utf16LeToUtf8(piece);
    } else {
      text += GbkToUtf8(piece);
    }
    raw_.erase(0, cut);
    return true;
  }

  /// A UTF-16 zero character stood inside the text read so far.
  bool SawZeroUnit() const { return zeroUnit_; }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  // Just after the last whole line break of the bytes held; 0 when none.
  std::size_t CutPoint() const {
    if (!utf16_) {
      const std::size_t at = raw_.rfind('\n');
      return at == std::string::npos ? 0 : at + 1;
    }
    // Rounding down to an even size ignores half a unit at the end. Going in steps of two keeps
    // 0x0A from being matched in the high byte of one unit followed by the low byte of the next.
    for (std::size_t i = (raw_.size() & ~std::size_t{1}); i >= 2; i -= 2)
      if (raw_[i - 2] == '\n' && raw_[i - 1] == 0) return i;
    return 0;
  }

  std::istream& in_;
  std::uint64_t left_;
  bool utf16_;
  bool zeroUnit_ = false;
  // Bytes read but not yet handed out: what stood after the last cut, waiting for its line break.
  std::string raw_;
};

// The records of a package's text, read piece by piece.
class RecordStream {
 public:
  // Line and Next move through the same text, so the header lines have to be taken before the
  // first record. The separator is a comma for the CSV package and a TAB for the Business
  // Assistant one.
  RecordStream(TextPieces& pieces, char sep) : pieces_(pieces), sep_(sep) {}

  /// The next whole line (without its CR LF), for the header lines.
  std::optional<std::string> Line() {
    std::size_t end;
    while ((end = text_.find("\r\n", pos_)) == std::string::npos)
      if (!pieces_.More(text_)) break;
    // At the end of the text there is no line at all, which differs from an empty line: the
    // comparison with an expected header line then fails, as it should.
    if (pos_ >= text_.size()) return std::nullopt;
    std::string line = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
    pos_ = end == std::string::npos ? text_.size() : end + 2;
    return line;
  }

  /// The next record; false when the text has ended. raw is the record's
  /// text as it stands, line break included.
  bool Next(std::vector<Field>& fields, bool& ok, std::string& error, std::string& note,
            std::string_view& raw) {
    // Dropping the text already read makes the raw view of the previous record invalid; a caller
    // must be done with it before asking for the next one.
    Compact();
    if (pos_ >= text_.size() && !pieces_.More(text_)) return false;
    for (;;) {
      // Works on a copy, so a record that turns out to be cut is read again from its first
      // character once more text has come.
      std::size_t pos = pos_;
      ok = ReadRecord(text_, pos, sep_, fields, error, &note);
      // A record that ran into the end of what is read so far may go on in the next piece.
      const bool cut = pos > text_.size() || (!ok && error == kUnclosedQuote);
      // When no more text comes the record is taken as it stands: the last one may lack a line
      // break, and an open quote is then a real error.
      if (cut && pieces_.More(text_)) continue;
      raw = std::string_view(text_).substr(pos_, std::min(pos, text_.size()) - pos_);
      pos_ = std::min(pos, text_.size());
      return true;
    }
  }

 private:
  void Compact() {
    // Erasing after every record would move the rest of the text each time; waiting for 1 MiB of
    // finished text keeps that cost small.
    if (pos_ < kKeep) return;
    text_.erase(0, pos_);
    pos_ = 0;
  }
  static constexpr std::size_t kKeep = std::size_t{1} << 20;

  TextPieces& pieces_;
  char sep_;
  std::string text_;
  std::size_t pos_ = 0;
};

// Leaves the stream at its beginning. A stream that cannot tell its position counts as empty.
std::uint64_t SizeOf(std::istream& in) {
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  in.seekg(0);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

void CheckCsv(std::istream& in, Checker& check, PackageReport& report) {
  report.format = 5;
  TextPieces pieces(in, SizeOf(in), false);
  RecordStream records(pieces, ',');
  // The three header lines are read in order by these three calls. Each mismatch is reported and
  // checking goes on, so the records are still looked at under a wrong header.
  if (records.Line() != "version 1.00" + std::string(47, ',')) check.Error(0, "line 1 is not \"version 1.00\" with 47 commas");
  if (records.Line() != std::string(kCsvNames)) check.Error(0, "line 2 is not the 49 column names");
  if (records.Line() != std::string(kCsvTitles)) check.Error(0, "line 3 is not the 49 column titles");
  std::vector<Field> fields;
  std::string error;
  std::string note;
  std::string_view raw;
  bool ok = true;
  while (records.Next(fields, ok, error, note, raw)) {
    int record = ++report.records;
    if (!ok) check.FramingError(record, error);
    if (!note.empty()) check.Warning(record, note);
    if (fields.size() != 49) {
      check.FramingError(record, "has " + std::to_string(fields.size()) + " fields, not 49");
      // The checks below fetch columns by number without a bounds check, so a record with too few
      // fields must not reach them.
      continue;
    }
    check.CheckColumns(record, fields, kCsvQuoted.data(), kCsvQuoted.size(), kCsvFixed.data(),
                       kCsvFixed.size(), CsvName);
    // Columns are counted from 1, as in the tables above. The reference points into the current
    // record's fields and is good until the next one is read.
    const auto& f = [&](int column) -> const std::string& { return fields[static_cast<std::size_t>(column - 1)].text; };
    if (f(1).empty()) check.Error(record, "title is empty");
    check.CheckTitle(record, f(1));
    if (!f(2).empty() && !AllAsciiDigits(f(2))) check.Error(record, "cid \"" + f(2) + "\" is not a number");
    // A negative figure is a number out of range, told below.
    if (!f(8).empty() && f(8)[0] != '-' && !IsNumber(f(8)))
      check.Warning(record, "price \"" + f(8) + "\" is not a number");
    if (!f(10).empty() && f(10)[0] != '-' && !AllAsciiDigits(f(10)))
      check.Warning(record, "num \"" + f(10) + "\" is not a number");
    if (!f(37).empty() && !AllAsciiDigits(f(37))) check.Error(record, "num_id \"" + f(37) + "\" is not a number");
    check.CheckPrice(record, "price", f(8));
    check.CheckStock(record, "num", f(10));
    check.CheckSkuProps(record, f(31));
    // The column is one that must stay unquoted, and a comma can only be inside a field that was
    // quoted, so this names the cause behind the quoting error.
    if (f(44).find(',') != std::string::npos) check.Error(record, "foodparame holds a comma");
    // cateProps: pid:vid; pairs (a leading ";" is allowed).
    std::string cate = f(22);
    std::size_t p = 0;
    while (p < cate.size()) {
      std::size_t end = cate.find(';', p);
      std::string pair = cate.substr(p, end - p);
      p = end == std::string::npos ? cate.size() : end + 1;
      // Empty parts are skipped, so in ";1:2;3:4;" only "1:2" and "3:4" are examined. The first
      // bad pair ends the search, giving one warning a record.
      if (pair.empty()) continue;
      std::size_t colon = pair.find(':');
      if (colon == std::string::npos || !AllAsciiDigits(pair.substr(0, colon))) {
        check.Warning(record, "cateProps pair \"" + pair + "\" has no property id");
        break;
      }
    }
    for (const std::string& warning : CsvRecordWarnings(f(2), f(22), f(31)))
      check.Warning(record, warning);
    // The texts above go into the list of issues, which has a limit; the counts by kind do not, so
    // they stay complete for a large package.
    for (RecordWarning warning : CsvRecordWarningKinds(f(2), f(22), f(31)))
      ++report.recordWarnings[warning];
    check.CheckPicture(record, f(29), ".tbi");
    check.CheckDescriptionFiles(record, f(21));
  }
}

// The Business Assistant file: its header, the records, one zero character at the end.
void CheckAli(std::istream& in, Checker& check, PackageReport& report) {
  report.format = 4;
  const std::uint64_t size = SizeOf(in);
  const std::string header = std::string("\xFF\xFE", 2) + Utf8ToUtf16Le(kAliHeader);
  std::string head(header.size(), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head != header) {
    check.Error(0, "the header is not the Business Assistant header of " +
                       std::to_string(header.size()) + " bytes");
    // Where the records begin is worked out from the header's length, so with a different header
    // nothing after it could be read reliably.
    return;
  }
  if (size % 2 != 0) check.Error(0, "odd number of bytes for UTF-16");
  // Starts as non-zero, so a file too short to hold anything after its header fails the test below
  // instead of passing by default.
  char tail[2] = {1, 1};
  if (size >= header.size() + 2) {
    in.seekg(static_cast<std::streamoff>(size - 2));
    in.read(tail, 2);
  }
  if (tail[0] != 0 || tail[1] != 0) {
    check.Error(0, "the file does not end with one zero character");
    // Leaving here also keeps the subtraction below from wrapping around: beyond this point the
    // file has at least the header and two more bytes.
    return;
  }
  in.clear();
  in.seekg(static_cast<std::streamoff>(header.size()));
  // The closing zero character is left out of the count, so a zero unit that the pieces meet is
  // one that stands too early.
  TextPieces pieces(in, size - header.size() - 2, true);
  RecordStream records(pieces, '\t');
  std::vector<Field> fields;
  std::string error;
  std::string note;
  std::string_view raw;
  bool ok = true;
  bool zeroReported = false;
  while (records.Next(fields, ok, error, note, raw)) {
    if (pieces.SawZeroUnit() && !zeroReported && size % 2 == 0) {
      zeroReported = true;
      check.FramingError(0, "a zero character stands before the end of the file");
    }
    int record = ++report.records;
    if (!ok) check.FramingError(record, error);
    if (!note.empty()) check.Warning(record, note);
    const bool crlf = raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n";
    if (!crlf) check.FramingError(record, "does not end with CR LF");
    // A break within a quoted field is legal to ReadRecord but not in this package. A record ended
    // by a lone LF gets this error and the one above, since only a CR LF is taken off before the
    // search.
    if (raw.substr(0, raw.size() - (crlf ? 2 : 0)).find_first_of("\r\n") != std::string_view::npos)
      check.FramingError(record, "holds a line break inside a field");
    // A TAB can get into a field only through quotes; it is refused even so, and reported once a
    // record.
    for (const auto& field : fields)
      if (field.text.find('\t') != std::string::npos) {
        check.FramingError(record, "holds a TAB inside a field");
        break;
      }
    if (fields.size() != 25) {
      check.FramingError(record, "has " + std::to_string(fields.size()) + " fields, not 25");
      continue;
    }
    check.CheckColumns(record, fields, kAliQuoted.data(), kAliQuoted.size(), kAliFixed.data(),
                       kAliFixed.size(), AliName);
    const auto& f = [&](int column) -> const std::string& { return fields[static_cast<std::size_t>(column - 1)].text; };
    if (f(2).empty()) check.Error(record, "subject is empty");
    check.CheckTitle(record, f(2));
    if (!f(3).empty() && !AllAsciiDigits(f(3))) check.Error(record, "postCategryId \"" + f(3) + "\" is not a number");
    if (f(22) != "0" && f(22) != "1") check.Error(record, "isSkuTradeSupported is neither 0 nor 1");
    if (f(15) != f(16)) check.Error(record, "amount and amountOnSale differ");
    check.CheckStock(record, "amount", f(15));
    // The SKU numbers are checked apart from amount and amountOnSale above, which have to agree
    // with each other.
    check.CheckSkuArray(record, f(12));
    // A listing tool takes a SKU only when its values are among the item's attributes.
    if (const std::vector<std::string> unlisted = UnlistedAssistantSkuValues(f(10), f(12));
        !unlisted.empty()) {
      std::string values;
      for (const std::string& pair : unlisted) values += (values.empty() ? "" : ", ") + pair;
      check.Warning(record,
                    "SKU values that productFeatureList does not list (a listing tool drops their "
                    "SKUs): " +
                        values);
      ++report.recordWarnings[RecordWarning::UnlistedSkuValue];
    }
    // Tiers are separated by backquotes, each a quantity, a colon and a price: "10:5.50`100:5.00"
    // has the prices 5.50 and 5.00 checked. After the last tier the start passes the text's end
    // and the loop stops.
    for (std::size_t start = 0; start < f(17).size();) {
      std::size_t end = f(17).find('`', start);
      if (end == std::string::npos) end = f(17).size();
      const std::string tier = f(17).substr(start, end - start);
      if (const std::size_t colon = tier.find(':'); colon != std::string::npos)
        check.CheckPrice(record, "priceRanges price", std::string_view(tier).substr(colon + 1));
      start = end + 1;
    }
    check.CheckPicture(record, f(4), ".ali");
    check.CheckDescriptionFiles(record, f(8));
  }
  if (pieces.SawZeroUnit() && !zeroReported && size % 2 == 0)
    check.FramingError(0, "a zero character stands before the end of the file");
}

// The format by the file's first bytes.
void CheckStream(std::istream& in, Checker& check, PackageReport& report) {
  // Twelve characters are just enough for "version 1.00"; the other format shows itself in its
  // first two bytes.
  char start[12] = {};
  in.read(start, sizeof start);
  const std::string_view opening(start, static_cast<std::size_t>(in.gcount()));
  // A file shorter than twelve bytes leaves the stream in a failed state, and it has to be cleared
  // before the stream can be used again.
  in.clear();
  in.seekg(0);
  if (opening.substr(0, 2) == "\xFF\xFE") {
    CheckAli(in, check, report);
  } else if (opening == "version 1.00") {
    CheckCsv(in, check, report);
  } else {
    check.Error(0, "neither a Taobao Assistant CSV nor a Business Assistant package");
  }
}

}  // namespace

// Warnings do not count against a package, but its format must have been recognised.
bool PackageReport::Ok() const { return format != 0 && ErrorCount() == 0; }

int PackageReport::ErrorCount() const { return errors; }

// True only when the line is exactly one well-formed record; a line break with more text after it
// gives false. The fields read so far are handed out in either case.
bool SplitQuotedRecord(const std::string& line, char separator, std::vector<std::string>& out) {
  std::vector<Field> fields;
  std::string error;
  std::size_t pos = 0;
  bool ok = ReadRecord(line, pos, separator, fields, error);
  out.clear();
  for (auto& f : fields) out.push_back(std::move(f.text));
  return ok && pos >= line.size();
}

namespace {

PackageReport CheckStreamed(std::istream& in, const std::filesystem::path& imageFolder) {
  PackageReport report;
  Checker check(report, imageFolder);
  CheckStream(in, check, report);
  return report;
}

}  // namespace

// With an empty folder the text alone is checked and no picture is looked for on disk.
PackageReport CheckPackageBytes(const std::string& bytes, const std::filesystem::path& imageFolder) {
  std::istringstream in(bytes);
  return CheckStreamed(in, imageFolder);
}

PackageReport CheckPackageFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    PackageReport report;
    report.issues.push_back({PackageIssue::Severity::Error, 0, "cannot read " + path.string()});
    // This issue is added without a Checker, so the counter has to be set by hand to agree with
    // it.
    report.errors = 1;
    return report;
  }
  // The pictures lie in a folder beside the package, named by the file name up to its first dot:
  // "shoes.v2.csv" leads to "shoes". A name without a dot is used whole.
  auto folder = path.parent_path() / path.filename().string().substr(0, path.filename().string().find('.'));
  return CheckStreamed(in, folder);
}

}  // namespace plexomar
