#include "gui/kept_window.h"

#include <QLineEdit>
#include <QSettings>
#include <QWidget>

namespace plexomar::ui {
namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kPackageKey = QStringLiteral("package/path");

}  // namespace

KeptWindow::KeptWindow(QWidget* window, QLineEdit* pathBox, QString file)
    : QObject(window), window_(window), file_(std::move(file)) {
  if (file_.isEmpty()) return;
  const QString kept = QSettings(file_, QSettings::IniFormat).value(kPackageKey).toString();
  if (!kept.isEmpty()) pathBox->setText(kept);
  connect(pathBox, &QLineEdit::textChanged, this, [this](const QString& path) {
    QSettings(file_, QSettings::IniFormat).setValue(kPackageKey, path);
  });
}

void KeptWindow::RestoreGeometry() {
  if (file_.isEmpty()) return;
  const QByteArray kept = QSettings(file_, QSettings::IniFormat).value(kGeometryKey).toByteArray();
  if (!kept.isEmpty()) window_->restoreGeometry(kept);
}

void KeptWindow::SaveGeometry() const {
  if (file_.isEmpty()) return;
  QSettings(file_, QSettings::IniFormat).setValue(kGeometryKey, window_->saveGeometry());
}

}  // namespace plexomar::ui
