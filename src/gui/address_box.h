#pragma once
// The address box "addressBox": a press clears a mode hint, the release selects the
// whole text (ready for a paste), and leaving an empty box puts the hint back.

#include <QLineEdit>
#include <functional>

namespace plexomar::ui {

class AddressBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit AddressBox(QWidget* parent = nullptr);
  /// The hint of the current mode ("" when no mode is chosen).
  void SetHintSource(std::function<QString()> hint) { hint_ = std::move(hint); }
  /// True for the three mode hints.
  static bool IsHint(const QString& text);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  std::function<QString()> hint_;
};

}  // namespace plexomar::ui
