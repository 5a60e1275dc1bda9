#include "generate/main_images_step.h"

#include <algorithm>

#include "docs/regex_object.h"
#include "generate/image_store.h"
#include "generate/progress_log.h"
#include "web/http_client.h"

namespace plexomar {

std::vector<std::string> MainImageAddresses(std::string_view page, PackageFormat format) {
  RegexObject pattern;
  pattern.Create(R"~("original":"(.*?)"}'>)~");
  const int found = pattern.Execute(page);
  const int limit = format == PackageFormat::BusinessAssistant ? 3 : 5;
  std::vector<std::string> addresses;
  for (int j = 1; j <= std::min(found, limit); ++j) addresses.push_back(pattern.GroupText(j, 1));
  return addresses;
}

void StoreMainImages(ItemContext& ctx) {
  ctx.Log(ProgressLog::MainImagesStart(ctx.thread, ctx.row, ctx.total));
  const ImageStore store(ctx.imageFolder, ctx.format);
  const std::vector<std::string> addresses = MainImageAddresses(ctx.pageText, ctx.format);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (ctx.Stopped()) return;
    const int j = static_cast<int>(i) + 1;
    ctx.Log(ProgressLog::MainImageDownloading(ctx.thread, j));
    const std::string name = ImageStore::NewImageName(ctx.record.title, ctx.itemId);
    if (ctx.host) ctx.host->ProcessEvents();
    // Each entry goes in front: the field lists the main images last to first,
    // then the sales-attribute pictures.
    ctx.record.picture.insert(0, ImageStore::MainPictureEntry(name, j - 1));
    const std::string bytes =
        ImageStore::IsWebAddress(addresses[i]) ? PlainGet(addresses[i], ctx.cancel) : std::string();
    ImageStore::WriteImageFile(store.MainImagePath(name), bytes);
  }
  ctx.Log(ProgressLog::MainImagesDone(ctx.thread, ctx.row, ctx.total));
}

}  // namespace plexomar
