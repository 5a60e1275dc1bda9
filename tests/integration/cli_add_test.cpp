// plexomar-cli add of today's shop as a user meets its ends: Ctrl-C, a
// browser host that dies, one that stops answering. The shop's page comes
// from the fake marketplace; the browser host is a stand-in script that
// answers the gateway calls (30 offers a page, 10 pages) and then misbehaves
// as told. Whatever ends the add, the rows read before are in the list, the
// exit code says how it ended, and no process of the host is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fakesite/fake_site.h"
#include "fakesite/today_shop.h"
#include "support/test_support.h"

namespace plexomar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// FAKE_HOST: "die" ends after 3 answers, "hang" stops answering after 3,
// "slow" answers each call after 0.3 s. It writes its pid to $HOME_DIR/host.pid.
constexpr const char* kFakeHost = R"(#!/bin/bash
echo $$ >"$HOME_DIR/host.pid"
n=0
while IFS= read -r line; do
  case $line in
    open*) echo ok ;;
    call*)
      n=$((n + 1))
      if ((n > 3)) && [[ $FAKE_HOST == die ]]; then exit 3; fi
      if ((n > 3)) && [[ $FAKE_HOST == hang ]]; then sleep 600; fi
      [[ $FAKE_HOST == slow ]] && sleep 0.3
      list=
      for i in $(seq 1 30); do
        id=$((900000 + (n - 1) * 30 + i))
        list+="${list:+,}{\"id\":\"$id\",\"subject\":\"s$id\",\"offerPrice\":\"1.00\"}"
      done
      echo "answer {\"data\":{\"content\":{\"offerCount\":\"300\",\"offerList\":[$list]}},\"ret\":[\"SUCCESS::ok\"]}" ;;
    quit) exit 0 ;;
  esac
done
)";

std::size_t Lines(const fs::path& file) {
  const std::string text = test::ReadFileBytes(file);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CliAddTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakesite::TodayShopOptions shop;
    shop.offers = fakesite::SampleTodayOffers(300);
    fakesite::AddTodayShop(site_, shop);
    ASSERT_TRUE(site_.Start());
    fs::create_directories(home_.path() / "options");
    test::WriteFileBytes(
        home_.path() / "options" / "install.ini",
        "[hosts]\r\nitem_detail=" + site_.BaseUrl() + "\r\n[loader]\r\npass_ms=10\r\n");
    test::WriteFileBytes(home_.path() / "options" / "options.ini",
                         "[COLLECT]\r\npage_pause_ms=0\r\n");
    test::WriteFileBytes(host_, kFakeHost);
    fs::permissions(host_, fs::perms::owner_all);
  }
  void TearDown() override { site_.Stop(); }

  test::ChildProcess Add(const std::string& behaviour) {
    return test::StartChild(
        PLEXOMAR_CLI_PATH,
        {"add", "--home", home_.str(), "--mode", "shop", "--list", list_.string(),
         "http://localhost:" + std::to_string(site_.port()) + "/"},
        home_.path() / (behaviour + ".log"),
        {"PLEXOMAR_BROWSER_HOST=" + host_.string(), "FAKE_HOST=" + behaviour,
         "HOME_DIR=" + home_.str(), "PLEXOMAR_BROWSER_HOST_ANSWER_MS=1500"});
  }
  // The host's process group (the host leads it; its children share it) is
  // gone within 2 s of the command line's end; killed children are reaped
  // by whoever inherits them, a moment later.
  bool HostGone() {
    const pid_t host = std::stoi(test::ReadFileBytes(home_.path() / "host.pid"));
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!(kill(-host, 0) != 0 && errno == ESRCH)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  fakesite::FakeSite site_;
  test::TempDir home_;
  fs::path host_ = home_.path() / "fake-host";
  fs::path list_ = home_.path() / "list.txt";
};

TEST_F(CliAddTest, AHostThatDiesOrHangsEndsTheAddWithItsReasonKeepingThePagesRead) {
  struct Case {
    const char* behaviour;
    const char* reason;
  };
  for (const Case& c : {Case{"die", "the browser host ended (exited with code 3)"},
                        Case{"hang", "the browser host gave no answer within 2 s"}}) {
    SCOPED_TRACE(c.behaviour);
    fs::remove(list_);
    test::ChildProcess add = Add(c.behaviour);
    EXPECT_EQ(add.Wait(), 5);
    const std::string log = test::ReadFileBytes(add.out);
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("宝贝下载完成"), std::string::npos) << log;
    EXPECT_EQ(Lines(list_), 90u) << log;
    EXPECT_TRUE(HostGone());
  }
}

TEST_F(CliAddTest, CtrlCEndsTheAddWithEveryRowReadAndSaysHowMany) {
  test::ChildProcess add = Add("slow");
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (Lines(list_) < 60 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  kill(add.pid, SIGINT);
  EXPECT_EQ(add.Wait(), 130);
  const std::size_t rows = Lines(list_);
  EXPECT_GE(rows, 60u);
  EXPECT_LT(rows, 300u);
  const std::string log = test::ReadFileBytes(add.out);
  EXPECT_NE(log.find("stopped; the " + std::to_string(rows) + " rows read so far are in"),
            std::string::npos)
      << log;
  EXPECT_TRUE(HostGone());
}

}  // namespace
}  // namespace plexomar
