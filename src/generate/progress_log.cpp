#include "generate/progress_log.h"

namespace plexomar::ProgressLog {
namespace {

std::string N(int v) { return std::to_string(v); }

}  // namespace

std::string EmptyIdsRemoved(int total, const std::string& t) {
  return t + "  去除空ID宝贝【实际宝贝数量为" + N(total) + "  个宝贝】\r\n";
}

std::string ItemClaimed(int k, int m, int n, const std::string& name, const std::string& t) {
  return t + "线程：" + N(k) + "  开始下载 第：" + N(m) + "/" + N(n) + " 个宝贝:" + name + "\r\n";
}

std::string PageFetched(int k, int m, int n, const std::string& t) {
  return t + "线程：" + N(k) + "  开始获取 第：" + N(m) + "/" + N(n) + " 个宝贝   基本信息！\r\n";
}

std::string SalesImageDownloading(int k, int j, int count, const std::string& t) {
  return t + " 线程：" + N(k) + "  正在下载 第：" + N(j) + "/" + N(count) +
         "  张 销售属性图片数据... \r\n";
}

std::string SalesImagesDone(int k, int m, int n, const std::string& t) {
  return t + " 线程：" + N(k) + "  下载完毕 第：" + N(m) + "/" + N(n) +
         "  个宝贝   销售属性图片数据！\r\n";
}

std::string BasicFieldsDone(int k, int m, int n, const std::string& t) {
  return t + "线程：" + N(k) + "  获取成功 第：" + N(m) + "/" + N(n) + " 个宝贝   基本信息！\r\n";
}

std::string DescriptionRequested(int k, int m, int n, const std::string& t) {
  return t + "线程：" + N(k) + "  开始获取 第：" + N(m) + "/" + N(n) + "  个宝贝   描述信息！\r\n";
}

std::string DescriptionObtained(int k, int m, int n, const std::string& t) {
  return t + "线程：" + N(k) + "  成功获取 第：" + N(m) + "/" + N(n) + "  个宝贝   描述信息！\r\n";
}

std::string DescriptionImageDownloading(int k, int m, int n, int j, int count,
                                        const std::string& t) {
  return t + " 线程：" + N(k) + "  正在下载第:" + N(m) + "/" + N(n) + " 个宝贝 描述图片 " + N(j) +
         "/" + N(count) + "\r\n";
}

std::string DescriptionImageRetry(int k, int m, int n, int j, int count, const std::string& t) {
  return t + " 线程：" + N(k) + "  第:" + N(m) + "/" + N(n) +
         " 个宝贝 描述图片 字节集为0 正在重新下载 " + N(j) + "/" + N(count) + "\r\n";
}

std::string DescriptionImageDropped(int k, int m, int n, int j, int count, const std::string& t) {
  return t + " 线程：" + N(k) + "  第:" + N(m) + "/" + N(n) +
         " 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 " + N(j) + "/" + N(count) + "\r\n";
}

// The main-image lines carry the worker's number like their siblings do, so
// the lines of five workers can be told apart.
std::string MainImagesStart(int k, int m, int n, const std::string& t) {
  return t + "线程：" + N(k) + "  开始下载 第：" + N(m) + "/" + N(n) +
         "  个宝贝   宝贝主图数据！\r\n";
}

std::string MainImageDownloading(int k, int j, const std::string& t) {
  return t + " 线程：" + N(k) + "  正在下载 第：" + N(j) + "  张 宝贝主图数据... \r\n";
}

std::string MainImagesDone(int k, int m, int n, const std::string& t) {
  return t + " 线程：" + N(k) + "  下载完毕 第：" + N(m) + "/" + N(n) +
         "  个宝贝   宝贝主图数据！\r\n";
}

std::string ItemFinished(int k, int m, int n, const std::string& t) {
  return t + " 线程：" + N(k) + " 第：" + N(m) + "/" + N(n) + " 个宝贝 下载完成！\r\n";
}

std::string HyperlinksProcessing(const std::string& t) {
  return t + "  根据设置，正在进行描述超链接处理……\r\n";
}

std::string HyperlinksDone(const std::string& t) { return t + "  描述超链接处理完毕\r\n"; }

std::string WritingFile(int k, int m, int n, int s, int f, const std::string& t) {
  return t + " 线程：" + N(k) + " 第：" + N(m) + "/" + N(n) + " 个宝贝 下载完成！成功： " + N(s) +
         " 失败：" + N(f) + " 正在写文件...\r\n";
}

std::string FileWritten(const std::string& t) { return t + " 文件写成功！\r\n"; }

std::string FileWriteFailed(const std::string& path, const std::string& t) {
  return t + " 文件写入失败：" + path + "\r\n";
}

std::string PackageLocation(const std::string& path, const std::string& t) {
  return t + " 数据包存放位置" + path + "\r\n";
}

}  // namespace plexomar::ProgressLog
