/*
 * Builds the text of the run's log, one function per event, and returns it without writing it
 * anywhere. Every line begins with the caller's time text t and ends in a CR LF pair, so callers
 * append lines as they are. No state is kept, so workers may call these functions at the same
 * time, and the order of lines is up to the callers. Numbers and names go in unchecked and
 * unescaped. The spacing and punctuation differ from line to line and are part of the text.
 */
#include "generate/progress_log.h"

namespace plexomar::ProgressLog {
namespace {

std::string N(int v) { return std::to_string(v); }

// "<time>线程：worker  第：row/rows 个宝贝 ": the head of every line about one item that
// has no caption of its own in the middle.
std::string ItemHead(int worker, int row, int rows, const std::string& t) {
  // For worker 2, row 5 of 40 this gives t, then "线程：2  第：5/40 个宝贝 ". The closing space parts it
  // from the message, and the line end is left to the caller.
  return t + "线程：" + N(worker) + "  第：" + N(row) + "/" + N(rows) + " 个宝贝 ";
}

}  // namespace

// total is the number of items left once those without an ID are gone, not the number removed.
std::string EmptyIdsRemoved(int total, const std::string& t) {
  return t + "  去除空ID宝贝【实际宝贝数量为" + N(total) + "  个宝贝】\r\n";
}

// perPackage is printed as an upper bound (不超过), so the last package may hold fewer.
std::string PackagesSplit(int packages, int perPackage, const std::string& t) {
  return t + "  宝贝较多，分成 " + N(packages) + " 个数据包，每个不超过 " + N(perPackage) +
         " 个宝贝\r\n";
}

std::string ItemClaimed(int worker, int row, int rows, const std::string& name,
                        const std::string& t) {
  return t + "线程：" + N(worker) + "  开始下载 第：" + N(row) + "/" + N(rows) + " 个宝贝:" + name +
         "\r\n";
}

// Despite the name, the text says that fetching the basic information begins; BasicFieldsDone is
// the line that closes it.
std::string PageFetched(int worker, int row, int rows, const std::string& t) {
  return t + "线程：" + N(worker) + "  开始获取 第：" + N(row) + "/" + N(rows) +
         " 个宝贝   基本信息！\r\n";
}

// Carries the worker and the picture's place but no row, so the item has to be read from the same
// worker's earlier lines. j is printed as given: a count from 1 must come from the caller.
std::string SalesImageDownloading(int worker, int j, int count, const std::string& t) {
  return t + " 线程：" + N(worker) + "  正在下载 第：" + N(j) + "/" + N(count) +
         "  张 销售属性图片数据... \r\n";
}

std::string SalesImagesDone(int worker, int row, int rows, const std::string& t) {
  return t + " 线程：" + N(worker) + "  下载完毕 第：" + N(row) + "/" + N(rows) +
         "  个宝贝   销售属性图片数据！\r\n";
}

// This and the next two are the alternative outcomes of finding a category name: from the built-in
// table, from the item's page, or not at all.
std::string CategoryNameFromTable(int worker, int row, int rows, const std::string& name,
                                  const std::string& t) {
  return ItemHead(worker, row, rows, t) + "类目名称取自内置类目表：" + name + "\r\n";
}

std::string CategoryNameFromPage(int worker, int row, int rows, const std::string& name,
                                 const std::string& t) {
  return ItemHead(worker, row, rows, t) + "类目名称取自宝贝页面：" + name + "\r\n";
}

std::string CategoryNameMissing(int worker, int row, int rows, const std::string& t) {
  return ItemHead(worker, row, rows, t) + "未找到类目名称\r\n";
}

// count is the number of characters taken out because GBK cannot hold them; the characters
// themselves are not shown.
std::string CharactersDropped(int worker, int row, int rows, int count, const std::string& t) {
  return ItemHead(worker, row, rows, t) + "去掉GBK不支持的字符 " + N(count) + " 个\r\n";
}

std::string BasicFieldsDone(int worker, int row, int rows, const std::string& t) {
  return t + "线程：" + N(worker) + "  获取成功 第：" + N(row) + "/" + N(rows) +
         " 个宝贝   基本信息！\r\n";
}

std::string DescriptionRequested(int worker, int row, int rows, const std::string& t) {
  return t + "线程：" + N(worker) + "  开始获取 第：" + N(row) + "/" + N(rows) +
         "  个宝贝   描述信息！\r\n";
}

std::string DescriptionObtained(int worker, int row, int rows, const std::string& t) {
  return t + "线程：" + N(worker) + "  成功获取 第：" + N(row) + "/" + N(rows) +
         "  个宝贝   描述信息！\r\n";
}

std::string DescriptionImageDownloading(int worker, int row, int rows, int j, int count,
                                        const std::string& t) {
  return t + " 线程：" + N(worker) + "  正在下载第:" + N(row) + "/" + N(rows) +
         " 个宝贝 描述图片 " + N(j) + "/" + N(count) + "\r\n";
}

// Says that the picture came back with zero bytes and is being asked for again; j and count are
// the same pair as in the downloading line, so the two can be matched.
std::string DescriptionImageRetry(int worker, int row, int rows, int j, int count,
                                  const std::string& t) {
  return t + " 线程：" + N(worker) + "  第:" + N(row) + "/" + N(rows) +
         " 个宝贝 描述图片 字节集为0 正在重新下载 " + N(j) + "/" + N(count) + "\r\n";
}

// The end of the same sequence: the text states that the retry failed and the picture is already
// deleted, so it fits only after both have happened.
std::string DescriptionImageDropped(int worker, int row, int rows, int j, int count,
                                    const std::string& t) {
  return t + " 线程：" + N(worker) + "  第:" + N(row) + "/" + N(rows) +
         " 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 " + N(j) + "/" + N(count) + "\r\n";
}

// The main-image lines carry the worker's number like their siblings do, so
// the lines of five workers can be told apart.
std::string MainImagesStart(int worker, int row, int rows, const std::string& t) {
  return t + "线程：" + N(worker) + "  开始下载 第：" + N(row) + "/" + N(rows) +
         "  个宝贝   宝贝主图数据！\r\n";
}

std::string MainImageDownloading(int worker, int j, const std::string& t) {
  return t + " 线程：" + N(worker) + "  正在下载 第：" + N(j) + "  张 宝贝主图数据... \r\n";
}

std::string MainImagesDone(int worker, int row, int rows, const std::string& t) {
  return t + " 线程：" + N(worker) + "  下载完毕 第：" + N(row) + "/" + N(rows) +
         "  个宝贝   宝贝主图数据！\r\n";
}

std::string ItemFinished(int worker, int row, int rows, const std::string& t) {
  return t + " 线程：" + N(worker) + " 第：" + N(row) + "/" + N(rows) + " 个宝贝 下载完成！\r\n";
}

std::string HyperlinksProcessing(const std::string& t) {
  return t + "  根据设置，正在进行描述超链接处理……\r\n";
}

std::string HyperlinksDone(const std::string& t) { return t + "  描述超链接处理完毕\r\n"; }

// s is the success count and f the failure count. Both are plain ints next to each other, so a
// swap would compile unnoticed: 7 and 1 print as "成功： 7 失败：1".
std::string WritingFile(int worker, int row, int rows, int s, int f, const std::string& t) {
  return t + " 线程：" + N(worker) + " 第：" + N(row) + "/" + N(rows) +
         " 个宝贝 处理完毕！成功： " + N(s) + " 失败：" + N(f) + " 正在写文件...\r\n";
}

std::string FileWritten(const std::string& t) { return t + " 文件写成功！\r\n"; }

// The path is joined to the literals without conversion, so it must already be in their encoding.
std::string FileWriteFailed(const std::string& path, const std::string& t) {
  return t + " 文件写入失败：" + path + "\r\n";
}

std::string PackageLocation(const std::string& path, const std::string& t) {
  return t + " 数据包存放位置" + path + "\r\n";
}

std::string ItemFailed(int worker, int row, int rows, const std::string& reason,
                       const std::string& t) {
  return ItemHead(worker, row, rows, t) + "下载失败，未写入，原因：" + reason + "\r\n";
}

// Tells the user that the run is paused and that the verification page at url has to be completed
// in a browser. It only words this; the pausing is done elsewhere. Nothing but the line break
// follows the address.
std::string RunBlocked(int worker, int row, int rows, const std::string& url,
                       const std::string& t) {
  return ItemHead(worker, row, rows, t) + "遇到阿里验证页面，生成已暂停，请在浏览器中完成验证：" +
         url + "\r\n";
}

std::string DescriptionFailed(int worker, int row, int rows, const std::string& t) {
  return t + "线程：" + N(worker) + "  获取失败 第：" + N(row) + "/" + N(rows) +
         "  个宝贝   描述信息！\r\n";
}

// failed comes before count: 2 failures among 5 pictures print as "2/5 张".
std::string MainImagesFailed(int worker, int row, int rows, int failed, int count,
                             const std::string& t) {
  return t + " 线程：" + N(worker) + "  下载失败 第：" + N(row) + "/" + N(rows) +
         "  个宝贝   宝贝主图 " + N(failed) + "/" + N(count) + " 张！\r\n";
}

std::string NoTaobaoCategory(int worker, int row, int rows, const std::string& t) {
  return ItemHead(worker, row, rows, t) + "未找到淘宝类目（cid为空）！\r\n";
}

// No row is given because the message concerns the whole category: all of its items will use
// custom IDs for their properties.
std::string PropsUnavailable(int worker, const std::string& cid, const std::string& t) {
  return t + "线程：" + N(worker) + "  类目 " + cid +
         " 的属性表无法获取，该类目宝贝的属性将使用自定义ID！\r\n";
}

// Same consequence as PropsUnavailable, but here the table was obtained and could not be read; why
// goes in the brackets.
std::string PropsUnreadable(int worker, const std::string& cid, const std::string& why,
                            const std::string& t) {
  return t + "线程：" + N(worker) + "  类目 " + cid + " 的属性表读不懂（" + why +
         "），该类目宝贝的属性将使用自定义ID！\r\n";
}

std::string SalesDimensionDropped(int worker, int row, int rows, const std::string& name,
                                  const std::string& likely, const std::string& t) {
  std::string line = ItemHead(worker, row, rows, t) + "销售属性【" + name +
                     "】在属性表中没有对应属性，该规格已去掉！";
  // The advice is a mapping line the user can put in the settings. With name "尺码" and no likely
  // match it reads "尺码==属性表中的名称", whose right side is a placeholder to replace; with likely "尺寸"
  // it reads "尺码==尺寸".
  if (likely.empty())
    line += "请在设置页的属性映射中加一行：" + name + "==属性表中的名称";
  else
    line += "属性表中相近的名称是【" + likely + "】，请在设置页的属性映射中加一行：" + name +
            "==" + likely;
  return line + "\r\n";
}

// what is the entire message after the head, so the caller supplies finished wording.
std::string RuleApplied(int worker, int row, int rows, const std::string& what,
                        const std::string& t) {
  return ItemHead(worker, row, rows, t) + what + "\r\n";
}

std::string ItemSkipped(int worker, int row, int rows, const std::string& rule,
                        const std::string& t) {
  return ItemHead(worker, row, rows, t) + "已跳过：" + rule + "\r\n";
}

// Has neither worker nor row, since it states a rule for the run and not its effect on one item.
std::string RuleInForce(const std::string& rule, const std::string& t) {
  return t + "  规则：" + rule + "\r\n";
}

std::string SkippedCount(int skipped, const std::string& t) {
  return t + "  跳过 " + N(skipped) + " 个\r\n";
}

// The counterpart of SalesDimensionDropped: the dimension is missing from the table here too, but
// it is kept as a custom value of property.
std::string SalesDimensionMapped(int worker, int row, int rows, const std::string& name,
                                 const std::string& property, const std::string& t) {
  return ItemHead(worker, row, rows, t) + "销售属性【" + name +
         "】在属性表中没有对应属性，已作为【" + property + "】的自定义值写入\r\n";
}

std::string RunPaused(const std::string& t) { return t + "  生成已暂停，点继续接着生成\r\n"; }

std::string RunContinued(const std::string& t) { return t + "  继续生成\r\n"; }

std::string RunStopped(const std::string& t) { return t + "  生成已停止\r\n"; }

// counts arrives as finished text; nothing is added up here.
std::string FailureCounts(const std::string& counts, const std::string& t) {
  return t + "  失败原因：" + counts + "\r\n";
}

std::string NoPackage(const std::string& why, const std::string& t) {
  return t + "  未生成数据包：" + why + "\r\n";
}

std::string ItemFromJournal(int worker, int row, int rows, const std::string& t) {
  return ItemHead(worker, row, rows, t) + "上次已完成，不再重新下载\r\n";
}

// what is set directly before "请求", so "图片" gives "图片请求已放弃：". Both views are turned into strings
// because std::string has no operator+ for a string_view before C++26.
std::string RequestGivenUp(int worker, int row, int rows, std::string_view what,
                           std::string_view why, const std::string& t) {
  return ItemHead(worker, row, rows, t) + std::string(what) + "请求已放弃：" + std::string(why) +
         "\r\n";
}

// Warns that the part may be incomplete because its content was too complex to read to the end;
// unlike the request lines it reports no failed request.
std::string PartCutShort(int worker, int row, int rows, std::string_view what,
                         const std::string& t) {
  return ItemHead(worker, row, rows, t) + std::string(what) +
         "没有读完（内容过于复杂），可能不全\r\n";
}

// Differs from RequestGivenUp only in the verb, failed against given up, so the caller's choice is
// the only thing that tells the two cases apart.
std::string RequestFailed(int worker, int row, int rows, std::string_view what,
                          std::string_view why, const std::string& t) {
  return ItemHead(worker, row, rows, t) + std::string(what) + "请求失败：" + std::string(why) +
         "\r\n";
}

std::string PictureNotSaved(int worker, int row, int rows, const std::string& file,
                            const std::string& t) {
  return ItemHead(worker, row, rows, t) + "图片无法保存：" + file + "\r\n";
}

}  // namespace plexomar::ProgressLog
