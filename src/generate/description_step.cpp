#include "generate/description_step.h"

#include <filesystem>
#include <system_error>

#include "docs/regex_object.h"
#include "generate/description_text.h"
#include "generate/image_store.h"
#include "generate/progress_log.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/verification_page.h"

namespace plexomar {
namespace {

// Group 1 is the image address. The description's quotes are doubled by now:
// a single quote of the first pattern matches the inner one of a pair, and
// the second pattern spells its pairs out.
constexpr std::string_view kImageTagPattern = "<IMG .[^>]*?\"(http.*?)\".*?>";
constexpr std::string_view kBackgroundPattern = "background=\"\"(http.*?)\"\"";

// Names of known kinds are 16 + 1 + 3 characters; anything longer means the
// bytes are no image we recognise (an error page, a truncated body ...).
constexpr std::size_t kKnownKindNameLength = 20;

std::string ImageName(const std::string& found, std::string_view bytes) {
  return ImageStore::DescriptionImageFileName(found, bytes);
}

enum class Pass { ImageTags, Backgrounds };

// One pass; false when the run stopped part-way.
bool RunImagePass(ItemContext& ctx, std::string& description, Pass pass,
                  const DescriptionFetchers& fetch) {
  RegexObject re;
  re.Create(pass == Pass::ImageTags ? kImageTagPattern : kBackgroundPattern);
  const int n = re.Execute(description);
  if (n == 0) return true;

  const std::filesystem::path folder =
      ImageStore(ctx.imageFolder, ctx.format).DescriptionFolder(ctx.record.title);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // another worker may make it at once

  for (int j = 1; j <= n; ++j) {
    if (!ctx.Continue()) return false;
    ctx.Log(ProgressLog::DescriptionImageDownloading(ctx.thread, ctx.row, ctx.total, j, n));
    const std::string found = re.GroupText(j, 1);
    const std::string address = ImageRequestAddress(found);

    std::string bytes, name;
    // A body of no known image kind is asked for once more with the timed
    // request before it counts; false when the run stopped meanwhile.
    const auto download = [&](const DescriptionFetchers::Fetch& first) {
      bytes = first(address, ctx.cancel);
      name = ImageName(found, bytes);
      if (name.size() > kKnownKindNameLength) {
        if (ctx.Stopped()) return false;
        bytes = fetch.timed(address, ctx.cancel);
        name = ImageName(found, bytes);
      }
      return true;
    };
    if (!download(fetch.page)) return false;
    if (IsBadImageBody(bytes)) {
      if (ctx.Stopped()) return false;
      ctx.Log(ProgressLog::DescriptionImageRetry(ctx.thread, ctx.row, ctx.total, j, n));
      if (!download(fetch.simple)) return false;
      if (IsBadImageBody(bytes)) {
        if (ctx.Stopped()) return false;
        description = ReplaceIgnoringCase(description, found, "");
        if (pass == Pass::Backgrounds)
          ctx.Log(ProgressLog::DescriptionImageDropped(ctx.thread, ctx.row, ctx.total, j, n));
        continue;
      }
    }
    const std::filesystem::path file = folder / name;
    description = ReplaceIgnoringCase(description, found, FileUrl(file));
    ImageStore::WriteImageFile(file, bytes);
  }
  return true;
}

}  // namespace

DescriptionFetchers DefaultDescriptionFetchers() {
  DescriptionFetchers f;
  f.page = [](const std::string& url, const CancelToken* cancel) {
    WebRequest request;
    request.url = url;
    request.cancel = cancel;
    return HttpFetch(request);
  };
  f.simple = [](const std::string& url, const CancelToken* cancel) {
    ComGetRequest request;
    request.url = url;
    request.cancel = cancel;
    return ComHttpGet(request);
  };
  f.timed = [](const std::string& url, const CancelToken* cancel) {
    TimedRequest request;
    request.url = url;
    request.cancel = cancel;
    return TimedHttpFetch(request);
  };
  return f;
}

std::string StoreDescriptionImages(ItemContext& ctx, std::string description,
                                   const DescriptionFetchers& fetchers) {
  if (RunImagePass(ctx, description, Pass::ImageTags, fetchers))
    RunImagePass(ctx, description, Pass::Backgrounds, fetchers);
  return description;
}

void FetchDescription(ItemContext& ctx) { FetchDescription(ctx, DefaultDescriptionFetchers()); }

void FetchDescription(ItemContext& ctx, const DescriptionFetchers& fetchers) {
  ctx.Log(ProgressLog::DescriptionRequested(ctx.thread, ctx.row, ctx.total));
  const std::string address = DescriptionAddress(ctx.pageText);

  std::string description;
  // The verification page in place of the description holds the item: it is
  // tried again once the user has passed the check.
  const auto read = [&](std::string (*form)(std::string_view)) {
    const std::string text = PageText(fetchers.page(address, ctx.cancel));
    if (IsVerificationPage(text)) ctx.blockedUrl = address;
    return ctx.Ended() ? std::string() : form(text);
  };
  if (!address.empty() && ctx.Continue()) {
    description = read(DescriptionFromOfferDetails);
    if (description.empty() && !ctx.Ended() && ctx.Continue())
      description = read(DescriptionFromDescScript);
  }
  if (ctx.Ended()) return;
  description = DoubleQuotes(description);
  ctx.Log(description.empty() ? ProgressLog::DescriptionFailed(ctx.thread, ctx.row, ctx.total)
                              : ProgressLog::DescriptionObtained(ctx.thread, ctx.row, ctx.total));

  const bool downloadImages = ctx.host && ctx.host->LiveSettings().downloadDescriptionImages;
  if (downloadImages && !description.empty() && !ctx.Stopped())
    description = StoreDescriptionImages(ctx, std::move(description), fetchers);
  ctx.record.description = std::move(description);
}

}  // namespace plexomar
