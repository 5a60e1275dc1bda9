#pragma once
// The settings page ("配置", tab "宝贝采集设置"): the controls of every stored
// setting, "保存配置" and "添加一个新属性匹配". The controls are the live
// settings; PackageFormat follows the file at load and the radio buttons only at save.

#include <QWidget>
#include <filesystem>

#include "model/app_settings.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace plexomar::ui {

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(QWidget* parent = nullptr);

  /// Reads the file into the controls and sets PackageFormat.
  void Load(const std::filesystem::path& file);
  /// "保存配置": writes the controls into the file and sets PackageFormat (mode 3
  /// without a link is refused after the first three keys).
  void Save();
  /// "添加一个新属性匹配".
  void AddMapping();

  /// The controls as settings; packageFormat is the live radio choice.
  AppSettings ControlSettings() const;
  /// The process-wide package format (changes only on load and save).
  PackageFormat packageFormat() const { return packageFormat_; }
  /// "单选框1" is selected (the run's file-name prefix reads it directly).
  bool BusinessAssistantSelected() const;
  /// "选择框2": the sign-in window was already shown in this session.
  QCheckBox* SignInOnceBox() const { return signInOnce_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void ApplyToControls(const AppSettings& s);

  std::filesystem::path file_;
  PackageFormat packageFormat_ = PackageFormat::TaobaoCsv;
  QCheckBox* download_;        // 选择框6
  QCheckBox* autoConvert_;     // 选择框1
  QCheckBox* signInOnce_;      // 选择框2
  QRadioButton* linkKeep_;     // 单选框5
  QRadioButton* linkRemove_;   // 单选框4
  QRadioButton* linkReplace_;  // 单选框3
  QLineEdit* replacement_;     // 编辑框4
  QPlainTextEdit* mapping_;    // 编辑框5
  QLineEdit* source_;          // 编辑框6
  QLineEdit* target_;          // 编辑框10
  QRadioButton* formatBa_;     // 单选框1
  QRadioButton* formatCsv_;    // 单选框2
};

}  // namespace plexomar::ui
