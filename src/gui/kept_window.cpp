/*
 * Keeps a window's geometry and the text of its path box under two keys of one INI file. The
 * constructor puts the stored path back before it listens for edits, so restoring it causes no
 * write. Geometry is read and written only when the caller asks, and each access checks the file
 * again first.
 */
#include "gui/kept_window.h"

#include <QLineEdit>
#include <QSettings>
#include <QWidget>

#include "model/file_bytes.h"

namespace plexomar::ui {
namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kPackageKey = QStringLiteral("package/path");

// Qt reads the file itself and would wait on a pipe in its place.
bool Usable(const QString& file) {
  return !file.isEmpty() && SettingsFileProblem(file.toStdString()).empty();
}

}  // namespace

KeptWindow::KeptWindow(QWidget* window, QLineEdit* pathBox, QString file)
    : QObject(window), window_(window), file_(std::move(file)) {
  // Leaving here also skips the connection below, so this object then stores no later path edits.
  if (!Usable(file_)) return;
  const QString kept = QSettings(file_, QSettings::IniFormat).value(kPackageKey).toString();
  if (!kept.isEmpty()) pathBox->setText(kept);
  connect(pathBox, &QLineEdit::textChanged, this, [this](const QString& path) {
    if (Usable(file_)) QSettings(file_, QSettings::IniFormat).setValue(kPackageKey, path);
  });
}

void KeptWindow::RestoreGeometry() {
  if (!Usable(file_)) return;
  const QByteArray kept = QSettings(file_, QSettings::IniFormat).value(kGeometryKey).toByteArray();
  if (!kept.isEmpty()) window_->restoreGeometry(kept);
}

void KeptWindow::SaveGeometry() const {
  if (!Usable(file_)) return;
  QSettings(file_, QSettings::IniFormat).setValue(kGeometryKey, window_->saveGeometry());
}

}  // namespace plexomar::ui
