// An item's pictures side by side: each address once per run, only real
// pictures shared, no more in flight than the limit, the lane going on by
// itself, nothing started while the run is paused.
#include "generate/picture_downloads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "fakesite/fake_site.h"
#include "fakesite/picture_kinds.h"
#include "generate/image_store.h"
#include "generate/image_type.h"
#include "generate/picture_pool.h"
#include "support/test_support.h"
#include "web/http_client.h"

namespace plexomar {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kJpg = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01 jpeg body"s;
const std::string kNotFound = "<html>404 Not Found</html>";

// Answers by address on the spot, counting the calls.
struct Routes {
  std::map<std::string, std::string> answers;
  std::map<std::string, int> calls;
  PictureDownloads::Direct Direct() {
    return [this](const std::string& url, const CancelToken*) {
      ++calls[url];
      return RequestOutcome::Of(answers[url]);
    };
  }
};

class PictureDownloadsTest : public ::testing::Test {
 protected:
  // Queues url on `downloads`; the answer is stored under `name` when it comes.
  void Queue(PictureDownloads& downloads, const std::string& url, const std::string& name,
             bool direct = true) {
    PictureDownloads::Request request;
    request.url = url;
    if (direct) request.direct = routes.Direct();
    request.done = [this, &downloads, url, file = dir.path() / name](std::string bytes,
                                                                     RequestFailure) {
      answers[file.filename().string()] = bytes;
      if (ImageStore::WriteImageFile(file, bytes)) downloads.Stored(url, file, bytes);
    };
    downloads.Fetch(std::move(request));
  }

  test::TempDir dir;
  Routes routes;
  CancelToken cancel;
  ItemContext ctx = [this] {
    ItemContext c;
    c.cancel = &cancel;
    return c;
  }();
  std::map<std::string, std::string> answers;  // by file name
};

TEST_F(PictureDownloadsTest, AnAddressIsAskedForOncePerRunButFailuresAreAskedAgain) {
  routes.answers = {{"http://i/a.jpg", kJpg}, {"http://i/404.jpg", kNotFound}};
  PictureCache cache;
  {
    PictureDownloads first(nullptr, &cache, 8);  // one worker's item
    for (const char* name : {"1", "2"}) {
      Queue(first, "http://i/a.jpg", std::string("a") + name);
      Queue(first, "http://i/404.jpg", std::string("e") + name);
    }
    ASSERT_TRUE(first.Wait(ctx));
  }
  EXPECT_EQ(routes.calls["http://i/a.jpg"], 1);
  EXPECT_EQ(routes.calls["http://i/404.jpg"], 1);  // the two uses went out together

  PictureDownloads second(nullptr, &cache, 8);  // a later item, another worker
  Queue(second, "http://i/a.jpg", "a3");
  Queue(second, "http://i/404.jpg", "e3");
  ASSERT_TRUE(second.Wait(ctx));
  EXPECT_EQ(routes.calls["http://i/a.jpg"], 1);
  EXPECT_EQ(routes.calls["http://i/404.jpg"], 2);
  for (const char* name : {"a1", "a2", "a3"}) {
    EXPECT_EQ(answers[name], kJpg) << name;
    EXPECT_EQ(test::ReadFileBytes(dir.path() / name), kJpg) << name;
  }
  EXPECT_EQ(answers["e3"], kNotFound);

  // The file a later use would copy is gone: the picture is asked for again.
  fs::remove(dir.path() / "a1");
  fs::remove(dir.path() / "a2");
  fs::remove(dir.path() / "a3");
  PictureDownloads third(nullptr, &cache, 8);
  Queue(third, "http://i/a.jpg", "a4");
  ASSERT_TRUE(third.Wait(ctx));
  EXPECT_EQ(routes.calls["http://i/a.jpg"], 2);
  EXPECT_EQ(test::ReadFileBytes(dir.path() / "a4"), kJpg);
}

// A run of any length remembers the same number of stored pictures: the one
// used longest ago is forgotten (the next use asks for it again), and one used
// again lately, as a shop's banner is by every item, stays.
TEST(PictureCacheTest, RemembersTheStoredPicturesUsedLast) {
  test::TempDir dir;
  const fs::path file = dir.path() / "p.jpg";
  test::WriteFileBytes(file, kJpg);
  PictureCache cache;
  const auto store = [&](const std::string& url) {
    EXPECT_EQ(cache.Take(url).outcome, PictureCache::Outcome::Fetch) << url;
    cache.Stored(url, file);
  };
  store("http://i/banner.jpg");
  store("http://i/first.jpg");
  for (std::size_t i = 2; i < PictureCache::kStoredPictures; ++i)
    store("http://i/" + std::to_string(i) + ".jpg");
  const PictureCache::Claim banner = cache.Take("http://i/banner.jpg");
  EXPECT_EQ(banner.outcome, PictureCache::Outcome::Have);
  EXPECT_EQ(banner.bytes, kJpg);
  store("http://i/last.jpg");
  EXPECT_EQ(cache.Take("http://i/banner.jpg").outcome, PictureCache::Outcome::Have);
  EXPECT_EQ(cache.Take("http://i/last.jpg").outcome, PictureCache::Outcome::Have);
  EXPECT_EQ(cache.Take("http://i/first.jpg").outcome, PictureCache::Outcome::Fetch);
}

class PictureDownloadsSiteTest : public PictureDownloadsTest {
 protected:
  void SetUp() override {
    site.Get("/p/(\\d+)\\.jpg", [](const fakesite::Request&, fakesite::Response& res) {
      res.set_content(kJpg, "image/jpeg");
    });
    fakesite::Knobs slow;
    slow.latency = 60ms;
    site.SetKnobs(slow);
    ASSERT_TRUE(site.Start());
    site.CountInFlight("/p/");
  }
  void QueueTen(PictureDownloads& downloads) {
    for (int i = 0; i < 10; ++i)
      Queue(downloads, site.Url("/p/" + std::to_string(i) + ".jpg"), std::to_string(i), false);
  }
  fakesite::FakeSite site;
};

TEST_F(PictureDownloadsSiteTest, NoMoreInFlightThanTheLimit) {
  PictureFetcher fetcher;
  PictureDownloads downloads(&fetcher, nullptr, 3);
  QueueTen(downloads);
  ASSERT_TRUE(downloads.Wait(ctx));
  EXPECT_EQ(site.RequestCount(), 10u);
  EXPECT_LE(site.PeakInFlight().matching, 3);
  EXPECT_GE(site.PeakInFlight().matching, 2);
  EXPECT_EQ(answers.size(), 10u);
  for (const auto& [name, bytes] : answers) EXPECT_EQ(bytes, kJpg) << name;
}

// The pictures are handed over once and the worker goes on with other work:
// the lane sends the next as each ends, keeping to the limit. While the
// fetcher is held (a paused run) nothing waiting is sent.
TEST_F(PictureDownloadsSiteTest, TheLaneGoesOnWhileItsWorkerIsBusyAndHoldsWhilePaused) {
  PictureFetcher fetcher;
  PictureDownloads downloads(&fetcher, nullptr, 3);
  QueueTen(downloads);
  ASSERT_EQ(downloads.Pump(ctx), PictureDownloads::Progress::Pending);
  // No Pump or Wait from here until all ten were asked for.
  ASSERT_TRUE(site.WaitForRequests(10, 30s));
  EXPECT_LE(site.PeakInFlight().matching, 3);
  ASSERT_TRUE(downloads.Wait(ctx));
  EXPECT_EQ(answers.size(), 10u);

  fetcher.Hold(true);
  PictureDownloads held(&fetcher, nullptr, 3);
  for (int i = 10; i < 15; ++i)
    Queue(held, site.Url("/p/" + std::to_string(i) + ".jpg"), std::to_string(i), false);
  ASSERT_EQ(held.Pump(ctx), PictureDownloads::Progress::Pending);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(site.RequestCount(), 10u);
  fetcher.Hold(false);
  ASSERT_TRUE(held.Wait(ctx));
  EXPECT_EQ(site.RequestCount(), 15u);
  EXPECT_EQ(answers.size(), 15u);
}

// A picture host that has sent nothing for a second gets the request once
// more beside it and the first whole answer counts; an answer that is under
// way, however slowly, is left to finish, and a request that is no
// picture's is never sent twice.
TEST(PictureFetcherTest, ASilentRequestIsTriedOnceMoreBesideIt) {
  fakesite::FakeSite site;
  std::atomic<int> silentCalls{0}, slowCalls{0};
  site.Get("/silent.jpg", [&](const fakesite::Request&, fakesite::Response& res) {
    if (silentCalls++ == 0) std::this_thread::sleep_for(3s);
    res.set_content(kJpg, "image/jpeg");
  });
  site.Get("/slow.jpg", [&](const fakesite::Request&, fakesite::Response& res) {
    ++slowCalls;
    res.set_chunked_content_provider("image/jpeg", [](std::size_t offset, httplib::DataSink& sink) {
      sink.write(kJpg.data() + offset, offset == 0 ? 4 : kJpg.size() - offset);
      if (offset == 0)
        std::this_thread::sleep_for(1500ms);
      else
        sink.done();
      return true;
    });
  });
  // A page's host (the description's) keeps its pace of one request: a
  // silent answer of it is waited for.
  std::atomic<int> textCalls{0};
  site.Get("/text", [&](const fakesite::Request&, fakesite::Response& res) {
    ++textCalls;
    std::this_thread::sleep_for(1500ms);
    res.set_content("text", "text/plain");
  });
  ASSERT_TRUE(site.Start());
  PictureFetcher fetcher;
  PictureFetcher::Lane lane(fetcher, 8);
  std::map<std::string, RequestOutcome> answers;
  for (const char* path : {"/silent.jpg", "/slow.jpg", "/text"}) {
    Request request = RequestFor(Client::Plain, site.Url(path));
    request.kind = path == std::string("/text") ? RequestKind::Description : RequestKind::Picture;
    lane.Start(std::move(request), nullptr,
               [&answers, path](RequestOutcome outcome) { answers[path] = std::move(outcome); });
  }
  const auto start = std::chrono::steady_clock::now();
  while (lane.InFlight() > 0 && std::chrono::steady_clock::now() - start < 30s)
    lane.RunFinished(50ms);
  EXPECT_EQ(answers["/silent.jpg"].body, kJpg);
  EXPECT_EQ(answers["/slow.jpg"].body, kJpg);
  EXPECT_EQ(answers["/text"].body, "text");
  EXPECT_EQ(silentCalls, 2);
  EXPECT_EQ(slowCalls, 1);
  EXPECT_EQ(textCalls, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2800ms) << "the second try answered";
  site.Stop();
}

TEST_F(PictureDownloadsSiteTest, APausedWorkerStartsNothingAndAStoppedOneLeaves) {
  std::mutex mutex;
  std::condition_variable changed;
  bool paused = true;
  ctx.checkpoint = [&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !paused || cancel.IsCancelled(); });
    return !cancel.IsCancelled();
  };
  // Answers that never come: the pictures in flight end only by the Stop,
  // however slowly this test's thread gets to it.
  fakesite::Knobs hanging;
  hanging.hang = true;
  site.SetKnobs(hanging);
  PictureFetcher fetcher;
  PictureDownloads downloads(&fetcher, nullptr, 8);
  QueueTen(downloads);
  auto waited = std::async(std::launch::async, [&] { return downloads.Wait(ctx); });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(site.RequestCount(), 0u);

  {
    std::lock_guard lock(mutex);
    paused = false;
  }
  changed.notify_all();
  ASSERT_TRUE(site.WaitForRequests(8, 30s));
  cancel.Cancel();
  changed.notify_all();
  ASSERT_EQ(waited.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(waited.get());
  // (A picture silent for a second is asked for once more beside it.)
  std::set<std::string> pictures;
  for (const auto& request : site.Requests()) pictures.insert(request.path);
  EXPECT_EQ(pictures.size(), 8u) << "no picture after the eighth starts before one ends";
}

}  // namespace
}  // namespace plexomar

namespace plexomar {
namespace {

// A thumbnail address is asked for in full size first and as given only when
// that brings no picture; what comes is made ready on the pool and reaches
// the step through Wait, as a JPEG.
TEST(PictureDownloadsPoolTest, FullSizeFirstThenAsGivenAndMadeReadyOnThePool) {
  const std::string webp = fakesite::EncodedPicture(fakesite::PictureKind::WebP, 64, 48);
  fakesite::FakeSite site;
  std::mutex mutex;
  std::map<std::string, int> calls;
  site.Get("/h/(.+)", [&](const fakesite::Request& req, fakesite::Response& res) {
    const std::string name = req.matches[1].str();
    {
      std::lock_guard lock(mutex);
      ++calls[name];
    }
    if (name == "gone.jpg") {
      res.status = 404;
      return res.set_content(kNotFound, "text/html");
    }
    res.set_content(webp, "image/webp");
  });
  ASSERT_TRUE(site.Start());
  CancelToken cancel;
  ItemContext ctx;
  ctx.cancel = &cancel;
  PictureFetcher fetcher;
  PicturePool pool;
  PictureDownloads downloads(&fetcher, nullptr, 4, &pool);
  std::map<std::string, ReadyPicture> ready;
  for (const char* name : {"gone.jpg_400x400.jpg", "kept.jpg_400x400q90.jpg_.webp"}) {
    PictureDownloads::Request request = PictureRequest(Client::Plain, site.Url("/h/") + name);
    request.done = [&, name](std::string bytes, RequestFailure) {
      downloads.Prepare(std::move(bytes), PictureUse::Main,
                        [&, name](ReadyPicture picture) { ready[name] = std::move(picture); });
    };
    downloads.Fetch(std::move(request));
  }
  ASSERT_TRUE(downloads.Wait(ctx));
  ASSERT_EQ(ready.size(), 2u);
  for (const auto& [name, picture] : ready) {
    EXPECT_EQ(PictureFormat(picture.bytes), "jpeg") << name;
    EXPECT_FALSE(picture.reshaped) << name;
  }
  const std::map<std::string, int> expected = {
      {"gone.jpg", 1}, {"gone.jpg_400x400.jpg", 1}, {"kept.jpg", 1}};
  EXPECT_EQ(calls, expected);
  site.Stop();
}

}  // namespace
}  // namespace plexomar
