// GUI tests need a QApplication before any widget exists; they run offscreen.
// Every test starts with a program folder and a home of its own: the window
// keeps its list, cookies and settings in the one and its default packages on
// the other's desktop, and a test must never see another's (nor the user's).
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "model/program_folder.h"
#include "support/test_support.h"

namespace {

class FreshProgramFolder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    home_ = std::make_unique<plexomar::test::TempDir>();
    plexomar::SetProgramFolder(home_->path());
    if (const char* home = std::getenv("HOME")) userHome_ = home;
    setenv("HOME", home_->str().c_str(), 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    setenv("HOME", userHome_.c_str(), 1);
    home_.reset();
  }
  std::string userHome_;
  std::unique_ptr<plexomar::test::TempDir> home_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgramFolder);
  return RUN_ALL_TESTS();
}
