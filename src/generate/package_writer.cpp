/*
 * Turns finished item records into the bytes of one of two package formats and writes them to a
 * file. An item enters through AppendRecord, which fits a CSV record to GBK in place before the
 * journal row and the stored copy are made from it. Later RecordLine frames each record,
 * PackageFileBytes adds the header and the encoding, and WritePackageBytes puts the result on
 * disk. Quoting and mending work on UTF-8, before the conversion. Cells are matched to columns by
 * position alone, so the column tables and the field lists of TaobaoLine and AssistantLine have to
 * change together.
 */
#include "generate/package_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "generate/failure_reason.h"
#include "model/file_bytes.h"
#include "generate/progress_log.h"
#include "generate/record_row.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// The order is binding: entry i heads the cell that TaobaoLine puts at fields[i]. Index 7, for
// example, is "price" here and r.price there.
constexpr const char* kTaobaoColumns[] = {"title",
                                          "cid",
                                          "seller_cids",
                                          "stuff_status",
                                          "location_state",
                                          "location_city",
                                          "item_type",
                                          "price",
                                          "auction_increment",
                                          "num",
                                          "valid_thru",
                                          "freight_payer",
                                          "post_fee",
                                          "ems_fee",
                                          "express_fee",
                                          "has_invoice",
                                          "has_warranty",
                                          "approve_status",
                                          "has_showcase",
                                          "list_time",
                                          "description",
                                          "cateProps",
                                          "postage_id",
                                          "has_discount",
                                          "modified",
                                          "upload_fail_msg",
                                          "picture_status",
                                          "auction_point",
                                          "picture",
                                          "video",
                                          "skuProps",
                                          "inputPids",
                                          "inputValues",
                                          "outer_id",
                                          "propAlias",
                                          "auto_fill",
                                          "num_id",
                                          "local_cid",
                                          "navigation_type",
                                          "user_name",
                                          "syncStatus",
                                          "is_lighting_consigment",
                                          "is_xinpin",
                                          "foodparame",
                                          "features",
                                          "item_size",
                                          "item_weight",
                                          "wireless_desc",
                                          "input_custom_cpv"};

// The same columns in the same order as kTaobaoColumns, as the third header line shows them; a
// column added to one table belongs at the same index in the other.
constexpr const char* kTaobaoColumnNames[] = {"宝贝名称",     "宝贝类目",     "店铺类目",
                                              "新旧程度",     "省",           "城市",
                                              "出售方式",     "宝贝价格",     "加价幅度",
                                              "宝贝数量",     "有效期",       "运费承担",
                                              "平邮",         "EMS",          "快递",
                                              "发票",         "保修",         "放入仓库",
                                              "橱窗推荐",     "开始时间",     "宝贝描述",
                                              "宝贝属性",     "邮费模版ID",   "会员打折",
                                              "修改时间",     "上传状态",     "图片状态",
                                              "返点比例",     "新图片",       "视频",
                                              "销售属性组合", "用户输入ID串", "用户输入名-值对",
                                              "商家编码",     "销售属性别名", "代充类型",
                                              "数字ID",       "本地ID",       "宝贝分类",
                                              "账户名称",     "宝贝状态",     "闪电发货",
                                              "新品",         "食品专项",     "尺码库",
                                              "物流体积",     "物流重量",     "无线详情",
                                              "自定义属性值"};

// Entry i heads fields[i] of AssistantLine. Index 9, productFeatureList, is the one cell that is
// computed there; the others are constants or record fields.
constexpr const char* kAssistantColumns[] = {"offerId",
                                             "subject",
                                             "postCategryId",
                                             "imageList",
                                             "sendGoodsAddressId",
                                             "freightTemplateId",
                                             "termOfferProcess",
                                             "details",
                                             "details(sub)",
                                             "productFeatureList",
                                             "customizedFeatureList",
                                             "skuArray",
                                             "skuPics",
                                             "productUnitWeight",
                                             "amount",
                                             "amountOnSale",
                                             "priceRanges",
                                             "unitPrice",
                                             "isSupportOnlineTrade",
                                             "isSupportMix",
                                             "isSkuOffer",
                                             "isSkuTradeSupported",
                                             "isProcessingOffer",
                                             "isPicAuthOffer",
                                             "isPriceAuthOffer"};

constexpr const char* kAssistantColumnNames[] = {
    "产品ID",         "标题",         "类目",         "产品图片",         "发货地址",
    "运费设置",       "有效期",       "产品详情",     "产品详情（sub）",  "产品属性",
    "自定义类目属性", "SKU属性",      "SKU图片",      "单位重量",         "供货总量",
    "可售数量",       "价格区间",     "单价",         "是否支持网上交易", "是否支持混批",
    "是否SKU信息",    "是否规格报价", "是否加工定制", "是否图片授权",     "是否价格授权"};

// These checks catch a missing or extra entry at compile time, but not two swapped ones: a wrong
// order still compiles and puts values under the wrong heading.
static_assert(std::size(kTaobaoColumns) == 49 && std::size(kTaobaoColumnNames) == 49);
static_assert(std::size(kAssistantColumns) == 25 && std::size(kAssistantColumnNames) == 25);

// N comes from the array itself, so no length is passed. Cells are joined as they are, without
// quoting, so a column name must not contain the separator.
template <std::size_t N>
std::string Joined(const char* const (&cells)[N], char separator) {
  std::string line;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) line += separator;
    line += cells[i];
  }
  return line;
}

// Content of a quoted field: every quote inside it is doubled, so none of
// them ends the field early and shifts the later columns.
std::string QuotedContent(std::string_view text) { return ReplaceAll(text, "\"", "\"\""); }

// A plain CSV field cannot hold a separator, a line break or a quote; the
// full-width comma is what the food-safety text already uses for commas.
std::string MendPlainCsv(std::string_view text) {
  std::string out(text);
  // Most values need no mending and leave here unchanged; the replacements below are for the rest,
  // as in "a,b" becoming "a，b".
  if (out.find_first_of(",\r\n\"") == std::string::npos) return out;
  out = ReplaceAll(out, ",", "，");
  out = ReplaceAll(out, "\"", "＂");
  // Going byte by byte is sound in UTF-8, where CR and LF never occur inside a longer character. A
  // CR LF pair becomes two spaces.
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// A Business Assistant field cannot hold a TAB or a line break anywhere.
std::string MendTabbed(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

// A plain Business Assistant field: besides TABs and line breaks, no quote,
// which a reader takes for the start of a quoted field and which would then
// swallow the TABs after it.
std::string MendPlainTabbed(std::string_view text) {
  return ReplaceAll(MendTabbed(text), "\"", "＂");
}

// The value is a view, not a copy, so the text behind it must outlive the field list. Whether a
// cell is quoted also decides which mending it gets when the line is built.
struct Field {
  bool quoted;
  std::string_view value;
};

// Builds one CSV record. Quoted cells keep their line breaks and commas and only have their quotes
// doubled, so a title of 5" pan is written as "5"" pan"; plain cells go through MendPlainCsv
// instead.
std::string TaobaoLine(const ItemRecord& r) {
  const Field fields[] = {{true, r.title},
                          {false, r.cid},
                          {true, ""},
                          {false, "1"},
                          {true, r.location_state},
                          {true, r.location_city},
                          {false, "1"},
                          {false, r.price},
                          {false, "0"},
                          {false, r.num},
                          {false, ""},
                          {false, ""},
                          {false, ""},
                          {false, ""},
                          {false, ""},
                          {false, "0"},
                          {false, ""},
                          {false, "1"},
                          {false, "0"},
                          {true, ""},
                          {true, r.description},
                          {true, r.cateProps},
                          {false, "0"},
                          {false, "0"},
                          {true, ""},
                          {false, ""},
                          {false, ""},
                          {false, "0"},
                          {true, r.picture},
                          {true, ""},
                          {true, r.skuProps},
                          {true, r.inputPids},
                          {true, r.inputValues},
                          {true, r.outer_id},
                          {true, r.propAlias},
                          {false, "0"},
                          {false, r.num_id},
                          {false, "0"},
                          {false, "2"},
                          {false, ""},
                          {false, "1"},
                          {false, "0"},
                          {false, "0"},
                          {false, r.foodparame},
                          {true, ""},
                          {false, ""},
                          {false, r.item_weight},
                          {true, ""},
                          {true, r.input_custom_cpv}};
  // Ties the list to the width of the column tables; without it a forgotten cell would shift every
  // later one to the left.
  static_assert(std::size(fields) == 49);
  std::string line;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i) line += ',';
    const Field& f = fields[i];
    if (f.quoted) {
      line += '"';
      line += QuotedContent(f.value);
      line += '"';
    } else {
      line += MendPlainCsv(f.value);
    }
  }
  line += "\r\n";
  return line;
}

std::string AssistantLine(const ItemRecord& r) {
  // Held in a named local because the field list keeps only a view of it; a temporary passed
  // straight into the list would be gone before the loop reads it.
  const std::string features = ProductFeatureList(r);
  const Field fields[] = {{false, "0"},
                          {true, r.title},
                          {false, r.cid},
                          {true, r.picture},
                          {false, ""},
                          {false, ""},
                          {false, "180"},
                          {true, r.description},
                          {true, ""},
                          {true, features},
                          {false, "0"},
                          {true, r.skuArray},
                          {true, r.skuPics},
                          {false, r.item_weight},
                          {false, r.num},
                          {false, r.num},
                          {false, r.priceRanges},
                          {false, "0"},
                          {false, "1"},
                          {false, "0"},
                          {false, "1"},
                          {false, r.isSkuTradeSupported},
                          {false, "0"},
                          {false, "0"},
                          {false, "0"}};
  static_assert(std::size(fields) == 25);
  std::string line;
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i) line += '\t';
    const Field& f = fields[i];
    if (f.quoted) {
      line += '"';
      // Unlike the CSV, TABs and line breaks are replaced inside quotes too. Doubling the quotes
      // afterwards also covers those of the JSON in features: {"1459":"kg"} is written as
      // "{""1459"":""kg""}".
      line += QuotedContent(MendTabbed(f.value));
      line += '"';
    } else {
      line += MendPlainTabbed(f.value);
    }
  }
  // Records end in CR LF here, while the header lines of this format end in LF alone.
  line += "\r\n";
  return line;
}

}  // namespace

// Returns UTF-8, not GBK: PackageFileBytes converts header and records together, so a caller must
// not encode this first.
std::string TaobaoCsvHeader() {
  std::string header = "version 1.00" + std::string(47, ',') + "\r\n";
  header += Joined(kTaobaoColumns, ',') + "\r\n";
  header += Joined(kTaobaoColumnNames, ',') + "\r\n";
  return header;
}

// Returns finished UTF-16LE bytes, unlike TaobaoCsvHeader, so the result must not go through a
// conversion again.
std::string BusinessAssistantHeaderBytes() {
  std::string text = "appname:alizhuli;version:6.2.9.11627;loginid:wuq\n";
  text += Joined(kAssistantColumns, '\t') + "\n";
  text += Joined(kAssistantColumnNames, '\t') + "\n";
  // The byte-order mark is put in front after the conversion, since its two bytes are already in
  // their final order.
  return std::string("\xFF\xFE", 2) + Utf8ToUtf16Le(text);
}

// Works on a copy, so the record keeps its own attributes. Nothing is merged: an attribute that
// already has one of the three ids stays, ahead of the added one, and an empty unit or price is
// still listed.
std::vector<AttributePair> ProductFeatures(const ItemRecord& record) {
  std::vector<AttributePair> features = record.attributes;
  // With priceRanges "1:9.90`10:8.50" the inner call gives "1:9.90;10:8.50" and the outer one
  // "1,,9.90;10,,8.50". The priceRanges column of AssistantLine carries the original form.
  features.push_back({"4341", ReplaceAll(ReplaceAll(record.priceRanges, "`", ";"), ":", ",,")});
  features.push_back({"1459", record.unit});
  features.push_back({"8021", record.listedPrice});
  return features;
}

std::string ProductFeatureList(const ItemRecord& record) {
  // A JSON string; the listing tool reads a full-width comma of a value as
  // its separator, so it is written as a comma, as it always was.
  const auto text = [](std::string_view value) {
    std::string out;
    for (const char c : ReplaceAll(value, "，", ",")) {
      // Only quotes and backslashes are escaped. A TAB or line break passes through here and
      // becomes a space when AssistantLine mends the whole field.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  };
  std::string list = "{";
  for (const AttributePair& feature : ProductFeatures(record)) {
    // The opening brace alone has size 1, so the first pair gets no comma before it.
    if (list.size() > 1) list += ',';
    list += '"' + text(feature.id) + "\":\"" + text(feature.value) + '"';
  }
  return list + "}";
}

// Every format other than BusinessAssistant is written as a CSV line, so a new format would need
// its own branch here.
std::string RecordLine(const ItemRecord& record, PackageFormat format) {
  return format == PackageFormat::BusinessAssistant ? AssistantLine(record) : TaobaoLine(record);
}

void ReadItemLocation(ItemContext& ctx) {
  ctx.record.location_state = ctx.page.province;
  ctx.record.location_city = ctx.page.city;
}

// Changes the record in place. The same counter is handed to each call, so the result is one sum
// for the whole record.
int FitRecordToGbk(ItemRecord& r) {
  int dropped = 0;
  // The description is HTML, where a character reference still shows as the character; in the
  // other fields it would be read as plain text.
  r.description = FitToGbk(r.description, true, dropped);
  // With the description, these are the record fields TaobaoLine writes. A field added there has
  // to be added here, or it reaches the GBK conversion unfitted.
  for (std::string* field :
       {&r.title, &r.cid, &r.location_state, &r.location_city, &r.price, &r.num, &r.cateProps,
        &r.picture, &r.skuProps, &r.inputPids, &r.inputValues, &r.propAlias, &r.input_custom_cpv,
        &r.foodparame, &r.num_id, &r.outer_id, &r.item_weight})
    *field = FitToGbk(*field, false, dropped);
  return dropped;
}

// Without a package nothing happens. Without a title the item gets a failure reason and is neither
// stored nor counted, and written is left as it was.
void AppendRecord(ItemContext& ctx) {
  if (!ctx.package) return;
  if (ctx.record.title.empty()) {
    // A reason set by an earlier step is kept, since it may tell more than the missing title.
    if (ctx.failureReason.empty()) ctx.failureReason = FailureReason::kNoTitle;
    return;
  }
  // Fitting comes before the row and the stored copy are made, so the journal and the package hold
  // the same text. The other format is UTF-16 and skips it.
  if (ctx.format == PackageFormat::TaobaoCsv) {
    const int dropped = FitRecordToGbk(ctx.record);
    if (dropped > 0)
      ctx.Log(ProgressLog::CharactersDropped(ctx.thread, ctx.row, ctx.total, dropped));
  }
  ctx.journalRow = RecordRow(ctx.record);
  // Stores a copy; ctx.record stays usable afterwards. The record and its warnings go in with one
  // call, under the one lock of PackageText.
  ctx.package->AppendRecord(ctx.record, RecordWarningsOf(ctx.record, ctx.format));
  ctx.written = true;
  if (ctx.host) {
    // The list index is one less than the row: row 3 selects index 2.
    ctx.host->SelectRow(ctx.row - 1);
    ctx.host->ProcessEvents();
  }
}

// The Business Assistant header arrives already encoded, so only the lines are converted in that
// branch; for the CSV, header and lines are converted as one text.
std::string PackageFileBytes(std::string_view lines, PackageFormat format) {
  if (format == PackageFormat::BusinessAssistant)
    return BusinessAssistantHeaderBytes() + Utf16FromAnsi(lines);
  // The framing survives the conversion: the second byte of a GBK character is 0x40 or higher, so
  // it can't be mistaken for a quote, comma, CR or LF.
  return Utf8ToGbk(TaobaoCsvHeader() + std::string(lines));
}

// The whole text is built in memory, in the order of the records. An empty list gives a file of
// header lines only.
std::string PackageFileBytes(const std::vector<ItemRecord>& records, PackageFormat format) {
  std::string lines;
  for (const ItemRecord& record : records) lines += RecordLine(record, format);
  return PackageFileBytes(std::string_view(lines), format);
}

bool WritePackage(const std::vector<ItemRecord>& records, PackageFormat format,
                  const std::string& path, RunHost& host) {
  return WritePackageBytes(PackageFileBytes(records, format), path, host);
}

bool WritePackageBytes(const std::string& bytes, const std::string& path, RunHost& host) {
  // The path is taken as UTF-8. Through u8string the library knows that; a plain std::string would
  // be read in the platform's own narrow encoding.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  // Whole or not at all: a full disk must not leave a package cut mid-record.
  const bool written = WriteFileAtomically(file, bytes);
  // One progress line is logged for each call, whether the write succeeded or not, so callers need
  // not report the outcome again.
  host.AppendProgress(written ? ProgressLog::FileWritten() : ProgressLog::FileWriteFailed(path));
  return written;
}

}  // namespace plexomar
