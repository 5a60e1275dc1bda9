// Every request obeys the limits of its kind, whichever routine makes it:
// answers over the size limit come back empty (never cut), slow ones are
// given up, and LastRequestProblem says which it was. (Here rather than with
// the web unit tests: the fake marketplace's server library, which is not
// built for the thread sanitizer, trips it when a client drops a connection
// mid-answer, as these requests do on purpose.)
#include "web/request_limits.h"

#include <gtest/gtest.h>

#include "fakesite/fake_site.h"
#include "web/http_client.h"

namespace plexomar {
namespace {

class RequestLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentRequestLimits();
    RequestLimits limits;
    limits.lowSpeedBytes = 1024;
    limits.lowSpeedSeconds = 1;
    limits.page = {4000, 64 << 10};
    limits.picture = {4000, 16 << 10};
    SetRequestLimits(limits);
    ASSERT_TRUE(site_.Start());
  }
  void TearDown() override {
    site_.Stop();
    SetRequestLimits(saved_);
  }
  RequestLimits saved_;
  fakesite::FakeSite site_;
};

TEST_F(RequestLimitsTest, EachRoutineGivesUpOnTimeAndSize) {
  using Fetch = std::string (*)(const std::string&, RequestKind);
  const std::pair<const char*, Fetch> routines[] = {
      {"HttpFetch",
       [](const std::string& url, RequestKind kind) {
         WebRequest r;
         r.url = url;
         r.kind = kind;
         return HttpFetch(r);
       }},
      {"ComHttpFetch",
       [](const std::string& url, RequestKind kind) {
         ComRequest r;
         r.url = url;
         r.kind = kind;
         return ComHttpFetch(r);
       }},
      {"ComHttpGet",
       [](const std::string& url, RequestKind kind) {
         ComGetRequest r;
         r.url = url;
         r.kind = kind;
         return ComHttpGet(r);
       }},
      {"TimedHttpFetch",
       [](const std::string& url, RequestKind kind) {
         TimedRequest r;
         r.url = url;
         r.kind = kind;
         return TimedHttpFetch(r);
       }},
      {"PlainGet",
       [](const std::string& url, RequestKind kind) { return PlainGet(url, nullptr, kind); }},
  };
  struct Case {
    std::string path;
    RequestKind kind;
    std::size_t bytes;  // of the answer, when it comes
    RequestProblem problem;
  };
  const Case cases[] = {
      {"/bytes/60000", RequestKind::Page, 60000, RequestProblem::None},
      {"/bytes/60000", RequestKind::Picture, 0, RequestProblem::TooLarge},  // announced length
      {"/echo?fake_stream_bytes=10000000000", RequestKind::Page, 0, RequestProblem::TooLarge},
      {"/echo?fake_gzip_bomb=10000000000", RequestKind::Page, 0, RequestProblem::TooLarge},
      {"/echo?fake_drip_bps=2", RequestKind::Page, 0, RequestProblem::TimedOut},
  };
  for (const auto& [name, fetch] : routines) {
    for (const auto& c : cases) {
      const std::string body = fetch(site_.Url(c.path), c.kind);
      EXPECT_EQ(body.size(), c.bytes) << name << " " << c.path;
      EXPECT_EQ(LastRequestProblem(), c.problem) << name << " " << c.path;
    }
  }
}

}  // namespace
}  // namespace plexomar
