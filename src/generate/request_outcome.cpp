#include "generate/request_outcome.h"

#include "generate/image_store.h"
#include "web/text_utils.h"
#include "web/time_text.h"

namespace plexomar {
namespace {

std::string Head(int k, int m, int n, const std::string& t) {
  return t + "线程：" + std::to_string(k) + "  第：" + std::to_string(m) + "/" + std::to_string(n) +
         " 个宝贝 ";
}

}  // namespace

std::string RequestGivenUpLine(int k, int m, int n, std::string_view what, RequestProblem problem,
                               const std::string& t) {
  return Head(k, m, n, t) + std::string(what) + "请求已放弃：" + RequestProblemText(problem) +
         "\r\n";
}

std::string PictureNotSavedLine(int k, int m, int n, const std::filesystem::path& file,
                                const std::string& t) {
  const std::u8string name = file.u8string();
  return Head(k, m, n, t) + "图片无法保存：" + std::string(name.begin(), name.end()) + "\r\n";
}

bool NoteGivenUpRequest(const ItemContext& ctx, std::string_view what) {
  const RequestProblem problem = LastRequestProblem();
  if (problem != RequestProblem::TimedOut && problem != RequestProblem::TooLarge) return false;
  ctx.Log(RequestGivenUpLine(ctx.thread, ctx.row, ctx.total, what, problem, LogTimeText()));
  return true;
}

bool SavePicture(ItemContext& ctx, const std::filesystem::path& file, std::string_view bytes) {
  if (ImageStore::WriteImageFile(file, bytes)) {
    ctx.savedPictures.push_back(file);
    return true;
  }
  ctx.Log(PictureNotSavedLine(ctx.thread, ctx.row, ctx.total, file, LogTimeText()));
  return false;
}

}  // namespace plexomar
