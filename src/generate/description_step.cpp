#include "generate/description_step.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "regex/regex_object.h"
#include "generate/aside_request.h"
#include "generate/description_text.h"
#include "generate/image_store.h"
#include "generate/picture_downloads.h"
#include "generate/progress_log.h"
#include "generate/request_outcome.h"
#include "web/encoding.h"
#include "web/http_client.h"
#include "web/verification_page.h"

namespace plexomar {
namespace {

// Group 1 is the image address.
constexpr std::string_view kImageTagPattern = "<IMG .[^>]*?\"(http.*?)\".*?>";
constexpr std::string_view kBackgroundPattern = "background=\"(http.*?)\"";

// Names of known kinds are 16 + 1 + 3 characters; anything longer means the
// bytes are no image we recognise (an error page, a truncated body ...).
constexpr std::size_t kKnownKindNameLength = 20;

std::string ImageName(const std::string& found, std::string_view bytes) {
  return ImageStore::DescriptionImageFileName(found, bytes);
}

enum class Pass { ImageTags, Backgrounds };

// The description's text is asked for as a page is, whichever thread sends it.
Request DescriptionTextRequest(const std::string& url, const CancelToken* cancel) {
  Request request = RequestFor(Client::Page, url);
  request.cancel = cancel;
  request.kind = RequestKind::Description;
  return request;
}

}  // namespace

// One pass over the description. Its images are asked for side by side; each
// goes through its own chain of tries, and the description is rewritten in
// page order once every image has its outcome.
class DescriptionImages::ImagePass {
 public:
  ImagePass(ItemContext& ctx, Pass pass, const DescriptionFetchers& fetch,
            PictureDownloads& pictures, std::filesystem::path folder)
      : ctx_(ctx), pass_(pass), fetch_(fetch), pictures_(pictures), folder_(std::move(folder)) {}

  void Add(std::string found) {
    Image image;
    image.address = ImageRequestAddress(found);
    image.found = std::move(found);
    images_.push_back(std::move(image));
  }

  // Queues the pass's images; their answers come through the downloads.
  void Start() {
    const int n = static_cast<int>(images_.size());
    for (int j = 1; j <= n; ++j) {
      Ask(j, Client::Page, false, &ImagePass::FirstAnswer, [this, j, n] {
        ctx_.Log(ProgressLog::DescriptionImageDownloading(ctx_.thread, ctx_.row, ctx_.total, j, n));
      });
    }
  }

  // Rewrites the description once the downloads are through (settled: every
  // image was handled). False when the run stopped part-way; the description
  // then keeps the rewrites of the images settled by then.
  bool Apply(std::string& description, bool settled) const {
    const bool finished = settled && !stopped_;
    for (const Image& image : images_) {
      if (image.outcome == Outcome::Kept)
        description = ReplaceIgnoringCase(description, image.found, FileUrl(folder_ / image.name));
      else if (image.outcome == Outcome::Dropped)
        description = ReplaceIgnoringCase(description, image.found, "");
      else if (image.outcome == Outcome::Unsaved)
        continue;
      else if (!finished)
        break;
    }
    return finished;
  }

 private:
  enum class Outcome { Pending, Kept, Dropped, Unsaved };
  struct Image {
    std::string found, address;
    std::string bytes, name;
    bool secondTry = false;  // the simple route's round
    Outcome outcome = Outcome::Pending;
  };
  using Then = void (ImagePass::*)(int, std::string, RequestFailure);

  Image& At(int j) { return images_[static_cast<std::size_t>(j - 1)]; }

  void Ask(int j, Client route, bool again, Then then, std::function<void()> starting = {}) {
    PictureDownloads::Request request = PictureRequest(route, At(j).address);
    request.fresh = again;
    if (!fetch_.sideBySide) {
      request.direct = route == Client::Page     ? fetch_.page
                       : route == Client::Simple ? fetch_.simple
                                                 : fetch_.timed;
    }
    request.starting = std::move(starting);
    request.done = [this, j, then](std::string bytes, RequestFailure failure) {
      (this->*then)(j, std::move(bytes), failure);
    };
    if (again)
      pictures_.FetchNext(std::move(request));
    else
      pictures_.Fetch(std::move(request));
  }

  // A body of no known image kind is asked for once more with the timed
  // request before it counts.
  void FirstAnswer(int j, std::string bytes, RequestFailure failure) {
    NoteGivenUpRequest(ctx_, "描述图片", failure);
    Image& image = At(j);
    image.bytes = std::move(bytes);
    image.name = ImageName(image.found, image.bytes);
    if (image.name.size() <= kKnownKindNameLength) return Downloaded(j);
    if (Stop()) return;
    Ask(j, Client::Timed, true, &ImagePass::TimedAnswer);
  }

  void TimedAnswer(int j, std::string bytes, RequestFailure failure) {
    NoteGivenUpRequest(ctx_, "描述图片", failure);
    Image& image = At(j);
    image.bytes = std::move(bytes);
    image.name = ImageName(image.found, image.bytes);
    Downloaded(j);
  }

  void Downloaded(int j) {
    Image& image = At(j);
    if (!IsBadImageBody(image.bytes)) return Keep(j);
    if (Stop()) return;
    if (!image.secondTry) {
      image.secondTry = true;
      ctx_.Log(ProgressLog::DescriptionImageRetry(ctx_.thread, ctx_.row, ctx_.total, j, Count()));
      return Ask(j, Client::Simple, true, &ImagePass::FirstAnswer);
    }
    image.outcome = Outcome::Dropped;
    image.bytes.clear();
    if (pass_ == Pass::Backgrounds)
      ctx_.Log(ProgressLog::DescriptionImageDropped(ctx_.thread, ctx_.row, ctx_.total, j, Count()));
  }

  // The file is named by what is stored: a picture converted to JPEG is a ".jpg".
  void Keep(int j) {
    pictures_.Prepare(std::move(At(j).bytes), PictureUse::Other, [this, j](ReadyPicture ready) {
      Image& image = At(j);
      image.name = ImageName(image.found, ready.bytes);
      const std::filesystem::path file = folder_ / image.name;
      // One that could not be saved keeps its address: the listing still shows it.
      image.outcome = Outcome::Unsaved;
      if (SavePicture(ctx_, file, ready)) {
        image.outcome = Outcome::Kept;
        pictures_.Stored(image.address, file, ready.bytes);
      }
    });
    At(j).bytes = std::string();
  }

  bool Stop() {
    if (ctx_.Stopped()) stopped_ = true;
    return stopped_;
  }
  int Count() const { return static_cast<int>(images_.size()); }

  ItemContext& ctx_;
  const Pass pass_;
  const DescriptionFetchers& fetch_;
  PictureDownloads& pictures_;
  const std::filesystem::path folder_;
  std::vector<Image> images_;
  bool stopped_ = false;
};

namespace {

// The pass's images found in the description, or null when it has none.
std::unique_ptr<DescriptionImages::ImagePass> FindImages(ItemContext& ctx,
                                                         const std::string& description, Pass pass,
                                                         const DescriptionFetchers& fetch,
                                                         PictureDownloads& pictures) {
  RegexObject re;
  re.Create(pass == Pass::ImageTags ? kImageTagPattern : kBackgroundPattern);
  const int n = re.Execute(description);
  if (re.Failed()) NoteCutShort(ctx, "描述图片");
  if (n == 0) return nullptr;

  std::filesystem::path folder =
      ImageStore(ctx.imageFolder, ctx.format).DescriptionFolder(ctx.record.title);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // another worker may make it at once

  auto images =
      std::make_unique<DescriptionImages::ImagePass>(ctx, pass, fetch, pictures, std::move(folder));
  for (int j = 1; j <= n; ++j) images->Add(re.GroupText(j, 1));
  return images;
}

}  // namespace

DescriptionFetchers DefaultDescriptionFetchers() {
  // The client's request with its defaults, of the given kind.
  auto route = [](Client client, RequestKind kind) {
    return [client, kind](const std::string& url, const CancelToken* cancel) {
      Request request = RequestFor(client, url);
      request.cancel = cancel;
      request.kind = kind;
      return Fetch(request);
    };
  };
  DescriptionFetchers f;
  f.page = route(Client::Page, RequestKind::Picture);
  f.simple = route(Client::Simple, RequestKind::Picture);
  f.timed = route(Client::Timed, RequestKind::Picture);
  f.text = [](const std::string& url, const CancelToken* cancel) {
    return Fetch(DescriptionTextRequest(url, cancel));
  };
  f.sideBySide = true;
  return f;
}

DescriptionImages::DescriptionImages(ItemContext& ctx, PictureDownloads& pictures,
                                     DescriptionFetchers fetchers, std::string& description)
    : ctx_(ctx), pictures_(pictures), fetchers_(std::move(fetchers)), description_(description) {}

DescriptionImages::~DescriptionImages() = default;

bool DescriptionImages::Next(bool settled) {
  if (pass_ && !pass_->Apply(description_, settled)) return false;
  // The background pass looks at the description the tag pass rewrote.
  while (passesDone_ < 2) {
    const Pass pass = passesDone_++ == 0 ? Pass::ImageTags : Pass::Backgrounds;
    pass_ = FindImages(ctx_, description_, pass, fetchers_, pictures_);
    if (pass_) {
      pass_->Start();
      return true;
    }
  }
  return false;
}

bool WantsDescriptionImages(const ItemContext& ctx) {
  return ctx.host && ctx.host->LiveSettings().downloadDescriptionImages &&
         !ctx.record.description.empty() && !ctx.Stopped();
}

std::string StoreDescriptionImages(ItemContext& ctx, std::string description,
                                   const DescriptionFetchers& fetchers) {
  ItemPictures pictures(ctx);
  DescriptionImages images(ctx, *pictures, fetchers, description);
  bool settled = true;
  while (images.Next(settled)) settled = pictures->Wait(ctx);
  return description;
}

void FetchDescription(ItemContext& ctx) { FetchDescription(ctx, DefaultDescriptionFetchers()); }

namespace {

// A current-layout description address may answer with the HTML itself.
std::string DescriptionFromScriptOrHtml(std::string_view answer) {
  std::string description = DescriptionFromDescScript(answer);
  return description.empty() ? DescriptionFromPlainHtml(answer) : description;
}

}  // namespace

void FetchDescription(ItemContext& ctx, const DescriptionFetchers& fetchers) {
  FetchDescriptionText(ctx, fetchers);
  if (WantsDescriptionImages(ctx))
    ctx.record.description =
        StoreDescriptionImages(ctx, std::move(ctx.record.description), fetchers);
}

void AskDescriptionEarly(ItemContext& ctx) {
  if (!ctx.fetcher || ctx.page.descriptionUrl.empty() || ctx.Stopped()) return;
  ctx.descriptionAnswer = std::make_shared<AsideRequest>(
      *ctx.fetcher, DescriptionTextRequest(ctx.page.descriptionUrl, ctx.cancel));
}

void FetchDescriptionText(ItemContext& ctx, const DescriptionFetchers& fetchers) {
  ctx.Log(ProgressLog::DescriptionRequested(ctx.thread, ctx.row, ctx.total));
  const std::string& address = ctx.page.descriptionUrl;
  // A current-layout page's description address may answer with the HTML
  // itself rather than a script.
  const bool current = ctx.page.FromDataObject();

  const DescriptionFetchers::Fetch& fetchText = fetchers.text ? fetchers.text : fetchers.page;
  // The first request went out with the page's; later ones are made here.
  std::shared_ptr<AsideRequest> early = std::exchange(ctx.descriptionAnswer, nullptr);
  if (early && early->Url() != address) early.reset();
  std::string description;
  std::string problem;  // why the last answer could not be used
  // The verification page in place of the description holds the item: it is
  // tried again once the user has passed the check.
  const auto read = [&](std::string (*form)(std::string_view)) {
    const RequestOutcome answer =
        early ? std::exchange(early, nullptr)->Take([&ctx] { return ctx.Continue(); })
              : fetchText(address, ctx.cancel);
    NoteGivenUpRequest(ctx, "描述", answer.failure);
    const std::string text = PageText(answer.body);
    if (IsVerificationPage(text)) ctx.blockedUrl = address;
    problem = AnswerProblem(answer, text);
    return ctx.Ended() ? std::string() : form(text);
  };
  if (!address.empty() && ctx.Continue()) {
    description = read(DescriptionFromOfferDetails);
    if (description.empty() && !ctx.Ended() && ctx.Continue())
      description = read(current ? DescriptionFromScriptOrHtml : DescriptionFromDescScript);
  }
  if (ctx.Ended()) return;
  // An item the page gives a description is written without it only as a
  // warning: the request failed, not the page.
  if (description.empty() && !problem.empty()) NoteFailedRequest(ctx, "描述", problem);
  ctx.Log(description.empty() ? ProgressLog::DescriptionFailed(ctx.thread, ctx.row, ctx.total)
                              : ProgressLog::DescriptionObtained(ctx.thread, ctx.row, ctx.total));
  ctx.record.description = std::move(description);
}

}  // namespace plexomar
