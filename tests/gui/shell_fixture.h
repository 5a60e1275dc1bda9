#pragma once
// A main window over a fresh program folder, with the desktop seams replaced:
// messages and opened addresses are recorded, file dialogs answer from a queue,
// and ending the program is recorded instead of done.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/program_folder.h"
#include "gui/main_window.h"
#include "gui/ui_seams.h"
#include "support/test_support.h"

namespace plexomar::ui::test {

struct Message {
  QString text;
  QString title;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(home_.path());
    auto& s = Seams();
    saved_ = s;
    s.message = [this](QWidget*, const QString& text, const QString& title) {
      messages_.push_back({text, title});
    };
    s.notice = [this](QWidget*, const QString& text, const QString& title) {
      messages_.push_back({text, title});
      return skipNotice_;
    };
    s.chooseFile = [this](QWidget*, const FileDialogRequest& r) {
      requests_.push_back(r);
      if (answers_.empty()) return QString();
      QString a = answers_.front();
      answers_.pop_front();
      return a;
    };
    s.openUrl = [this](const QUrl& url) {
      opened_.push_back(url);
      return true;
    };
    s.quit = [this](int code) { quitCodes_.push_back(code); };
    s.ask = [this](QWidget*, const QString& text, const QString& title) {
      questions_.push_back({text, title});
      return askAnswer_;
    };
    s.choose = [this](QWidget*, const QString& text, const QString& title, const QStringList&) {
      questions_.push_back({text, title});
      return chooseAnswer_;
    };
  }
  void TearDown() override {
    window_.reset();
    Seams() = saved_;
  }

  MainWindow& window() {
    if (!window_) window_ = std::make_unique<MainWindow>();
    return *window_;
  }
  template <typename T>
  T* Find(const char* name) {
    T* w = window().findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString LastMessage() const { return messages_.empty() ? QString() : messages_.back().text; }

  /// Presses the button with this object name in the next modal dialog that opens.
  static void AnswerNextDialog(const char* buttonName) {
    QString name = QString::fromUtf8(buttonName);
    QTimer::singleShot(0, [name] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      auto* button = modal->findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr);
      button->click();
    });
  }

  plexomar::test::TempDir home_;
  std::vector<Message> questions_;  // yes/no questions asked, answered with askAnswer_
  bool askAnswer_ = false;
  int chooseAnswer_ = -1;
  bool skipNotice_ = false;  // notices: "不再提示" left unticked unless a test ticks it  // questions with choices: cancelled unless a test answers
  UiSeams saved_;
  std::unique_ptr<MainWindow> window_;
  std::vector<Message> messages_;
  std::vector<FileDialogRequest> requests_;
  std::deque<QString> answers_;
  std::vector<QUrl> opened_;
  std::vector<int> quitCodes_;
};

}  // namespace plexomar::ui::test
