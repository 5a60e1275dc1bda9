#pragma once
// The navigation bar along the top of the main window: a row of painted items
// (icon over caption) on the bar colour, a separator line after a chosen item,
// and a click callback with the item's 1-based index.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace plexomar::ui {

class TopBar : public QWidget {
  Q_OBJECT
 public:
  explicit TopBar(QWidget* parent = nullptr);

  /// Item size, item (caption) colour and background colour. Colours are given
  /// as Windows colour values (0x00BBGGRR: red in the low byte).
  void SetLayout(QSize itemSize, unsigned itemColorRef, unsigned backColorRef);
  void AddItem(const QString& caption, const QPixmap& icon);
  /// Draws a thin separator line after the item with this 1-based index.
  void AddSeparatorAfter(int index);
  void SetClickHandler(std::function<void(int index)> handler) { onClick_ = std::move(handler); }
  /// Marks the item shown as current (0: none).
  void SetCurrentItem(int index);
  int CurrentItem() const { return current_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  QString Caption(int index) const;
  /// The rectangle of a 1-based item, for tests and tooltips.
  QRect ItemRect(int index) const;
  /// Asks for a full repaint.
  void Redraw() { update(); }

  static QColor FromColorRef(unsigned colorRef);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  struct Item {
    QString caption;
    QPixmap icon;
  };
  int ItemAt(QPoint pos) const;

  std::vector<Item> items_;
  std::vector<int> separatorsAfter_;
  QSize itemSize_{65, 58};
  QColor itemColor_{Qt::white};
  QColor backColor_;
  int hover_ = 0;
  int pressed_ = 0;
  int current_ = 0;
  std::function<void(int)> onClick_;
};

}  // namespace plexomar::ui
