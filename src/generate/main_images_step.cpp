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
  ctx.Log(ProgressLog::MainImagesStart(ctx.row, ctx.total));
  const ImageStore store(ctx.imageFolder, ctx.format);
  std::vector<std::string> addresses = MainImageAddresses(ctx.pageText, ctx.format);
  if (addresses.empty() && ctx.currentPage.Usable()) {
    const std::vector<std::string>& all = ctx.currentPage.mainImages;
    const std::size_t limit = ctx.format == PackageFormat::BusinessAssistant ? 3 : 5;
    addresses.assign(all.begin(),
                     all.begin() + static_cast<std::ptrdiff_t>(std::min(limit, all.size())));
  }
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (ctx.Stopped()) return;
    const int j = static_cast<int>(i) + 1;
    ctx.Log(ProgressLog::MainImageDownloading(j));
    const std::string name = ImageStore::NewImageName(ctx.record.title, ctx.itemId);
    if (ctx.host) ctx.host->ProcessEvents();
    // Each entry goes in front: the field lists the main images last to first,
    // then the sales-attribute pictures.
    ctx.record.picture.insert(0, ImageStore::MainPictureEntry(name, j - 1));
    const std::string bytes =
        ImageStore::IsWebAddress(addresses[i]) ? PlainGet(addresses[i], ctx.cancel) : std::string();
    ImageStore::WriteImageFile(store.MainImagePath(name), bytes);
  }
  ctx.Log(ProgressLog::MainImagesDone(ctx.row, ctx.total));
}

}  // namespace plexomar
