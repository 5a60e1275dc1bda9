#pragma once
// The banner "bannerPanel" below the navigation bar: a painted background picture and
// the one-line description of the current mode ("bannerText").

#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace plexomar::ui {

class BannerPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BannerPanel(QWidget* parent = nullptr);
  void SetPicture(const QPixmap& picture);
  void SetText(const QString& text) { label_->setText(text); }
  QString text() const { return label_->text(); }
  /// A key of the current picture, so tests can tell the pictures apart.
  qint64 pictureKey() const { return picture_.cacheKey(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPixmap picture_;
  QLabel* label_;
};

/// The window palette tinted by the skin offsets (hue degrees, saturation and
/// brightness in percent steps), standing in for the skin kit's colour adjustment.
QPalette SkinPalette(int hue, int saturation, int brightness);

}  // namespace plexomar::ui
