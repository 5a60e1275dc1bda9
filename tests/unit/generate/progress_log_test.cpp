// The operation-record lines are compared byte for byte: users and their
// scripts read these logs, so every space and full-width colon counts.
#include "generate/progress_log.h"

#include <gtest/gtest.h>

namespace plexomar {
namespace {

using namespace ProgressLog;

// The sample numbers differ from one another (thread 3, item 7 of 12, picture 2 of 9), so two
// arguments printed in each other's place show up as a wrong line. The spacing is not uniform:
// some lines put a space before 线程 and some do not, and 个宝贝 has one or two spaces before it or
// none. Each expected text must therefore be written out in full rather than built by a shared
// helper, which would hide such differences.
TEST(ProgressLogTest, EveryLineHasItsExactText) {
  // A fixed time, passed as the last argument and expected at the front of the line, so the result
  // does not depend on the clock.
  const std::string t = "2017年5月8日9时3分27秒";
  // The cases are filled by position, the call's result first and the literal text second. The
  // array takes its length from the list, so a new line needs only a new entry.
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      {EmptyIdsRemoved(12, t), t + "  去除空ID宝贝【实际宝贝数量为12  个宝贝】\r\n"},
      {ItemClaimed(3, 7, 12, "红色 连衣裙", t),
       t + "线程：3  开始下载 第：7/12 个宝贝:红色 连衣裙\r\n"},
      {PageFetched(3, 7, 12, t), t + "线程：3  开始获取 第：7/12 个宝贝   基本信息！\r\n"},
      {SalesImageDownloading(2, 1, 4, t),
       t + " 线程：2  正在下载 第：1/4  张 销售属性图片数据... \r\n"},
      {SalesImagesDone(2, 7, 12, t),
       t + " 线程：2  下载完毕 第：7/12  个宝贝   销售属性图片数据！\r\n"},
      {CategoryNameFromTable(3, 7, 12, "女式T恤", t),
       t + "线程：3  第：7/12 个宝贝 类目名称取自内置类目表：女式T恤\r\n"},
      {CategoryNameFromPage(3, 7, 12, "干枣", t),
       t + "线程：3  第：7/12 个宝贝 类目名称取自宝贝页面：干枣\r\n"},
      {CategoryNameMissing(3, 7, 12, t), t + "线程：3  第：7/12 个宝贝 未找到类目名称\r\n"},
      {CharactersDropped(3, 7, 12, 2, t),
       t + "线程：3  第：7/12 个宝贝 去掉GBK不支持的字符 2 个\r\n"},
      {BasicFieldsDone(3, 7, 12, t), t + "线程：3  获取成功 第：7/12 个宝贝   基本信息！\r\n"},
      {DescriptionRequested(3, 7, 12, t),
       t + "线程：3  开始获取 第：7/12  个宝贝   描述信息！\r\n"},
      {DescriptionObtained(3, 7, 12, t), t + "线程：3  成功获取 第：7/12  个宝贝   描述信息！\r\n"},
      {DescriptionImageDownloading(3, 7, 12, 2, 9, t),
       t + " 线程：3  正在下载第:7/12 个宝贝 描述图片 2/9\r\n"},
      {DescriptionImageRetry(3, 7, 12, 2, 9, t),
       t + " 线程：3  第:7/12 个宝贝 描述图片 字节集为0 正在重新下载 2/9\r\n"},
      {DescriptionImageDropped(3, 7, 12, 2, 9, t),
       t + " 线程：3  第:7/12 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 2/9\r\n"},
      {MainImagesStart(3, 7, 12, t), t + "线程：3  开始下载 第：7/12  个宝贝   宝贝主图数据！\r\n"},
      {MainImageDownloading(3, 5, t), t + " 线程：3  正在下载 第：5  张 宝贝主图数据... \r\n"},
      {MainImagesDone(3, 7, 12, t), t + " 线程：3  下载完毕 第：7/12  个宝贝   宝贝主图数据！\r\n"},
      {ItemFinished(3, 7, 12, t), t + " 线程：3 第：7/12 个宝贝 下载完成！\r\n"},
      {HyperlinksProcessing(t), t + "  根据设置，正在进行描述超链接处理……\r\n"},
      {HyperlinksDone(t), t + "  描述超链接处理完毕\r\n"},
      {WritingFile(4, 12, 12, 10, 2, t),
       t + " 线程：4 第：12/12 个宝贝 处理完毕！成功： 10 失败：2 正在写文件...\r\n"},
      {FileWritten(t), t + " 文件写成功！\r\n"},
      {PackageLocation("/home/u/Desktop/Plexomar生成数据包/aliT1500000000.csv", t),
       t + " 数据包存放位置/home/u/Desktop/Plexomar生成数据包/aliT1500000000.csv\r\n"},
  };
  // EXPECT rather than ASSERT lets one wrong line leave the rest still checked, and gtest prints
  // both texts, which is enough to tell the case.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The lines that say what went wrong or what the user did.
TEST(ProgressLogTest, FailureAndControlLinesHaveTheirExactText) {
  const std::string t = "2017年5月8日9时3分27秒";
  // SalesDimensionDropped has two cases because its hint depends on the near name. With 颜色分类
  // given, it shows a mapping line ready to copy, 颜色==颜色分类. With an empty near name it shows
  // 规格==属性表中的名称, leaving the right side to the user. The reasons, the address and the failure
  // counts are expected exactly as passed in, with nothing added before the line end.
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      {ItemFailed(3, 7, 12, "HTTP 状态 404", t),
       t + "线程：3  第：7/12 个宝贝 下载失败，未写入，原因：HTTP 状态 404\r\n"},
      {RunBlocked(2, 7, 12, "https://detail.1688.com/offer/1.html", t),
       t + "线程：2  第：7/12 个宝贝 遇到阿里验证页面，生成已暂停，请在浏览器中完成验证："
           "https://detail.1688.com/offer/1.html\r\n"},
      {DescriptionFailed(3, 7, 12, t), t + "线程：3  获取失败 第：7/12  个宝贝   描述信息！\r\n"},
      {MainImagesFailed(3, 7, 12, 2, 5, t),
       t + " 线程：3  下载失败 第：7/12  个宝贝   宝贝主图 2/5 张！\r\n"},
      {NoTaobaoCategory(3, 7, 12, t),
       t + "线程：3  第：7/12 个宝贝 未找到淘宝类目（cid为空）！\r\n"},
      {PropsUnavailable(3, "50000671", t),
       t + "线程：3  类目 50000671 的属性表无法获取，该类目宝贝的属性将使用自定义ID！\r\n"},
      {SalesDimensionDropped(3, 7, 12, "颜色", "颜色分类", t),
       t + "线程：3  第：7/12 个宝贝 销售属性【颜色】在属性表中没有对应属性，该规格已去掉！"
           "属性表中相近的名称是【颜色分类】，请在设置页的属性映射中加一行：颜色==颜色分类\r\n"},
      {SalesDimensionDropped(3, 7, 12, "规格", "", t),
       t + "线程：3  第：7/12 个宝贝 销售属性【规格】在属性表中没有对应属性，该规格已去掉！"
           "请在设置页的属性映射中加一行：规格==属性表中的名称\r\n"},
      {RunPaused(t), t + "  生成已暂停，点继续接着生成\r\n"},
      {RunContinued(t), t + "  继续生成\r\n"},
      {RunStopped(t), t + "  生成已停止\r\n"},
      {FailureCounts("网络超时 1 个；HTTP 状态 404 2 个", t),
       t + "  失败原因：网络超时 1 个；HTTP 状态 404 2 个\r\n"},
      {NoPackage("文件无法写入：/x/a.csv", t), t + "  未生成数据包：文件无法写入：/x/a.csv\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

}  // namespace
}  // namespace plexomar
