/*
 * Turns failed requests and unsaved pictures into log lines and, for requests that failed or were
 * read part-way, into warnings on the item. AnswerProblem words the reason that NoteFailedRequest
 * then reports. Both forms of SavePicture end in the one that takes bytes, unless the picture was
 * already refused.
 */
#include "generate/request_outcome.h"

#include <cerrno>
#include <cstring>

#include "generate/image_store.h"
#include "generate/image_type.h"
#include "generate/progress_log.h"
#include "web/text_utils.h"
#include "web/verification_page.h"

namespace plexomar {

bool NoteGivenUpRequest(const ItemContext& ctx, std::string_view what, RequestFailure failure) {
  if (!GivenUpOnLimit(failure)) return false;
  ctx.Log(ProgressLog::RequestGivenUp(ctx.thread, ctx.row, ctx.total, what,
                                      RequestFailureText(failure)));
  return true;
}

namespace {

std::string NameText(const std::filesystem::path& file) {
  // Goes through UTF-8 so that the name in the log does not depend on the system's narrow
  // encoding.
  const std::u8string name = file.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

bool SavePicture(ItemContext& ctx, const std::filesystem::path& file, const ReadyPicture& picture,
                 std::string* why) {
  if (picture.refused.empty()) return SavePicture(ctx, file, picture.bytes, why);
  ctx.Log(ProgressLog::PictureNotSaved(ctx.thread, ctx.row, ctx.total,
                                       NameText(file) + "，" + picture.refused));
  if (why) *why = picture.refused;
  return false;
}

// The first problem found wins: a 404 with an empty body gives the status, not the empty answer.
std::string AnswerProblem(const RequestOutcome& outcome, std::string_view text) {
  if (outcome.failure == RequestFailure::Cancelled) return {};  // the run stopped: nothing to say
  if (outcome.failure != RequestFailure::None) return RequestFailureText(outcome.failure);
  // 0: an answer handed in whole, which no server sent.
  if (outcome.status != 0 && outcome.status != 200) return "状态 " + std::to_string(outcome.status);
  if (IsVerificationPage(text)) return "遇到验证页面";
  if (text.empty()) return "回答为空";
  return {};
}

void NoteFailedRequest(ItemContext& ctx, const std::string& what, const std::string& why) {
  ctx.Log(ProgressLog::RequestFailed(ctx.thread, ctx.row, ctx.total, what, why));
  ctx.warnings.push_back(what + "请求失败");
}

void NoteCutShort(ItemContext& ctx, const std::string& what) {
  ctx.Log(ProgressLog::PartCutShort(ctx.thread, ctx.row, ctx.total, what));
  ctx.warnings.push_back(what + "没有读完");
}

bool SavePicture(ItemContext& ctx, const std::filesystem::path& file, std::string_view bytes,
                 std::string* why) {
  std::string reason;
  const std::string nameText = NameText(file);
  // Clears why so that a reason from an earlier call does not remain, and logs nothing here.
  if (bytes.empty()) {
    if (why) why->clear();
    return false;
  }
  if (PictureFormat(bytes).empty()) {
    // An error page or a placeholder answered with status 200: written under
    // a picture's name it would become the listing's picture.
    reason = "不是图片（开头为 " + ImageSignatureText(bytes) + "）";
    ctx.Log(ProgressLog::PictureNotSaved(ctx.thread, ctx.row, ctx.total,
                                         nameText + "，" + reason));
  } else if (ImageStore::WriteImageFile(file, bytes)) {
    // Only a file that was really written is noted.
    ctx.savedPictures.push_back(file);
    return true;
  } else {
    // Read before the logging call, which could change errno. This reason goes to why only; the
    // log line names just the file.
    reason = std::strerror(errno);
    ctx.Log(ProgressLog::PictureNotSaved(ctx.thread, ctx.row, ctx.total, nameText));
  }
  // Set on failure only; after a successful save the caller's text is left as it was.
  if (why) *why = reason;
  return false;
}

}  // namespace plexomar
