// GUI tests need a QApplication before any widget exists; they run offscreen.
// Every test starts with a program folder of its own: the window keeps its
// list, cookies and settings there, and a test must never see another's.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "model/program_folder.h"
#include "support/test_support.h"

namespace {

class FreshProgramFolder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    home_ = std::make_unique<plexomar::test::TempDir>();
    plexomar::SetProgramFolder(home_->path());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { home_.reset(); }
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
