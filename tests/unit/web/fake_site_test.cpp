// The fake marketplace is what every network test leans on, so its knobs are
// checked here with a client that is not ours.
#include "fakesite/fake_site.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace plexomar::fakesite {
namespace {

// Gives each test its own directory with one page in it and its own running server. The order of
// the members matters: site_ is built from root_.path(), and being declared last it is destroyed
// first, while its directory still exists.
class FakeSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFileBytes(root_.path() / "offer" / "1.html", "<html>item</html>");
    ASSERT_TRUE(site_.Start());
  }
  httplib::Client Client() {
    httplib::Client client("127.0.0.1", site_.port());
    client.set_read_timeout(5, 0);
    return client;
  }

  test::TempDir root_;
  FakeSite site_{root_.path()};
};

TEST_F(FakeSiteTest, ServesFilesRoutesAndEcho) {
  auto client = Client();
  auto file = client.Get("/offer/1.html?x=1");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, "<html>item</html>");
  EXPECT_EQ(file->get_header_value("Content-Type"), "text/html");
  EXPECT_EQ(client.Get("/offer/2.html")->status, 404);
  EXPECT_EQ(client.Get("/../etc/passwd")->status, 404);

  // No file exists for item 7, so the answer below can only come from this route, which also shows
  // that routes may be added after Start. The captured digits are matches[1].
  site_.Get("/offer/(\\d+)\\.html", [](const Request& req, Response& res) {
    res.set_content("route " + req.matches[1].str(), "text/plain");
  });
  EXPECT_EQ(client.Get("/offer/7.html")->body, "route 7");

  auto echo = client.Post("/echo/x?q=1", {{"X-A", "1"}}, "a=1&b=2", "text/plain");
  ASSERT_TRUE(echo);
  auto parsed = ParseEcho(echo->body);
  EXPECT_EQ(parsed.requestLine, "POST /echo/x?q=1 HTTP/1.1");
  EXPECT_EQ(parsed.Header("x-a"), "1");
  // The HTTP library can add a REMOTE_ADDR entry to the requests it receives; the echo must show
  // only what the client sent.
  EXPECT_EQ(parsed.HeaderCount("REMOTE_ADDR"), 0u);
  EXPECT_EQ(parsed.body, "a=1&b=2");

  auto last = site_.LastRequest();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->body, "a=1&b=2");
  EXPECT_EQ(last->Header("X-A"), "1");
  // Four GETs and one POST: requests answered with 404 are counted too.
  EXPECT_EQ(site_.RequestCount(), 5u);
}

TEST_F(FakeSiteTest, KnobsChangeTheAnswer) {
  auto client = Client();
  Knobs knobs;
  knobs.status = 500;
  knobs.setCookies = {"a=1; path=/", "b=2"};
  knobs.extraHeaders = {"X-Fake: yes"};
  site_.SetPathKnobs("/offer/1.html", knobs);
  auto res = client.Get("/offer/1.html");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->get_header_value_count("Set-Cookie"), 2u);
  EXPECT_EQ(res->get_header_value("X-Fake"), "yes");
  // The knobs change status and headers, but the body is still that of the file.
  EXPECT_EQ(res->body, "<html>item</html>");
  EXPECT_EQ(client.Get("/status/204")->status, 204);

  EXPECT_TRUE(client.Get("/offer/1.html?fake_empty=1")->body.empty());
  // The client does not follow redirects unless told to, so Location can be read from the first
  // answer.
  EXPECT_EQ(client.Get("/offer/1.html?fake_redirect=/echo")->get_header_value("Location"), "/echo");
  EXPECT_FALSE(client.Get("/cut/100/10"));  // closed before the announced length
  EXPECT_FALSE(client.Get("/offer/1.html?fake_cut_after=3"));
  EXPECT_EQ(client.Get("/bytes/300000")->body.size(), 300000u);
}

TEST_F(FakeSiteTest, HangingAnswerEndsWithStop) {
  auto client = Client();
  // The arguments are seconds and microseconds, so the client gives up after 0.2 seconds while the
  // server is still holding the answer.
  client.set_read_timeout(0, 200000);
  EXPECT_FALSE(client.Get("/never"));
  EXPECT_TRUE(site_.WaitForRequests(1, std::chrono::seconds(10)));
  site_.Stop();  // must not wait for the hanging answer's ten minutes
}

}  // namespace
}  // namespace plexomar::fakesite
