#pragma once
// The settings page ("配置", tab "宝贝采集设置"): the controls of every stored
// setting, "保存配置" and "添加一个新属性匹配". The controls are the live
// settings; PackageFormat follows the file at load and the radio buttons only at save.

#include <QWidget>
#include <filesystem>
#include <map>
#include <string>

#include "model/app_settings.h"

class QCheckBox;
class QSpinBox;
class QComboBox;
class QGroupBox;
class QLabel;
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
  /// "formatBusinessAssistant" is selected (the run's file-name prefix reads it directly).
  bool BusinessAssistantSelected() const;
  /// "signInOnce": the sign-in window was already shown in this session.
  QCheckBox* SignInOnceBox() const { return signInOnce_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void ApplyToControls(const AppSettings& s);
  /// The "规则" group: one control per key of [RULES] and the price preview.
  QGroupBox* BuildRulesGroup(QWidget* parent);
  SellerRules ControlRules() const;
  /// The "图片" group: what the run does to pictures before it stores them.
  QGroupBox* BuildPicturesGroup(QWidget* parent);
  void UpdatePricePreview();
  /// The example title through every title rule, with its GBK byte count.
  void UpdateTitlePreview();

  std::filesystem::path file_;
  PackageFormat packageFormat_ = PackageFormat::TaobaoCsv;
  QCheckBox* download_;
  QCheckBox* autoConvert_;
  QCheckBox* signInOnce_;
  QSpinBox* pagePause_;
  QRadioButton* linkKeep_;
  QRadioButton* linkRemove_;
  QRadioButton* linkReplace_;
  QLineEdit* replacement_;
  QPlainTextEdit* mapping_;
  QLineEdit* source_;
  QLineEdit* target_;
  QRadioButton* formatBa_;
  QRadioButton* formatCsv_;
  // The rules' text fields by their key in options.ini.
  std::map<std::string, QLineEdit*> ruleEdits_;
  QComboBox* priceRound_;
  QCheckBox* titleCut_;
  QCheckBox* skipZeroStockSkus_;
  QCheckBox* outerIdOffer_;
  QLabel* pricePreview_;
  QLineEdit* titleExample_;
  QLabel* titlePreview_;
  QCheckBox* pictureConvert_;
  QCheckBox* pictureSquare_;
  QSpinBox* pictureMinSide_;
  // The picture settings the page has no control for, kept as loaded.
  PictureSettings loadedPictures_;
};

}  // namespace plexomar::ui
