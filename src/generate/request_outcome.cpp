#include "generate/request_outcome.h"

#include "generate/image_store.h"
#include "generate/progress_log.h"
#include "web/text_utils.h"

namespace plexomar {

bool NoteGivenUpRequest(const ItemContext& ctx, std::string_view what) {
  const RequestProblem problem = LastRequestProblem();
  if (problem != RequestProblem::TimedOut && problem != RequestProblem::TooLarge) return false;
  ctx.Log(ProgressLog::RequestGivenUp(ctx.thread, ctx.row, ctx.total, what,
                                      RequestProblemText(problem)));
  return true;
}

bool SavePicture(ItemContext& ctx, const std::filesystem::path& file, std::string_view bytes) {
  if (ImageStore::WriteImageFile(file, bytes)) {
    ctx.savedPictures.push_back(file);
    return true;
  }
  const std::u8string name = file.u8string();
  ctx.Log(ProgressLog::PictureNotSaved(ctx.thread, ctx.row, ctx.total,
                                       std::string(name.begin(), name.end())));
  return false;
}

}  // namespace plexomar
