#pragma once
// A page of the browser engine under a read-only address line, with a padlock
// when the page came over https: the user sees whose page it is. The engine
// is loaded with the first frame (gui/browser_engine.h); when it cannot be,
// the frame says why in place of the page.

#include <QUrl>
#include <QWidget>

#include "browser/browser_module.h"

class QLineEdit;
class QAction;
class QVBoxLayout;

namespace plexomar::ui {

class WebViewFrame : public QWidget {
  Q_OBJECT
 public:
  /// viewName: the object name of the page's widget.
  WebViewFrame(const QString& viewName, QWidget* parent);
  ~WebViewFrame() override;

  void Load(const QUrl& address);
  /// Puts line between the address and the page (the sign-in window's state).
  void AddLineUnderAddress(QWidget* line);
  /// The page's current address (empty before the first).
  QUrl address() const;
  /// The page's widget, or nullptr when the engine could not be loaded.
  QWidget* view() const { return page_.widget; }
  QLineEdit* addressLine() const { return addressLine_; }

 signals:
  void AddressChanged(const QUrl& address);
  void LoadFinished(bool ok);

 private:
  void ShowAddress(const QUrl& address);

  QVBoxLayout* layout_;
  QLineEdit* addressLine_;
  QAction* padlock_;
  browser::PageView page_;
};

}  // namespace plexomar::ui
