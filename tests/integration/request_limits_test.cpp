// Every request obeys the limits of its kind, whichever client makes it:
// answers over the size limit come back empty (never cut), slow ones are
// given up, and the outcome says which it was. (Here rather than with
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

TEST_F(RequestLimitsTest, EachClientGivesUpOnTimeAndSize) {
  const std::pair<const char*, Client> clients[] = {
      {"page", Client::Page},   {"scripted", Client::Scripted}, {"simple", Client::Simple},
      {"timed", Client::Timed}, {"plain", Client::Plain},
  };
  struct Case {
    std::string path;
    RequestKind kind;
    std::size_t bytes;  // of the answer, when it comes
    RequestFailure failure;
  };
  const Case cases[] = {
      {"/bytes/60000", RequestKind::Page, 60000, RequestFailure::None},
      {"/bytes/60000", RequestKind::Picture, 0, RequestFailure::TooLarge},  // announced length
      {"/echo?fake_stream_bytes=10000000000", RequestKind::Page, 0, RequestFailure::TooLarge},
      {"/echo?fake_gzip_bomb=10000000000", RequestKind::Page, 0, RequestFailure::TooLarge},
      {"/echo?fake_drip_bps=2", RequestKind::Page, 0, RequestFailure::TimedOut},
  };
  for (const auto& [name, client] : clients) {
    for (const auto& c : cases) {
      Request request = RequestFor(client, site_.Url(c.path));
      request.kind = c.kind;
      const RequestOutcome answer = Fetch(request);
      EXPECT_EQ(answer.body.size(), c.bytes) << name << " " << c.path;
      EXPECT_EQ(answer.failure, c.failure) << name << " " << c.path;
    }
  }
}

}  // namespace
}  // namespace plexomar
