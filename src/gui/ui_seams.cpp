/*
 * Fills the UiSeams table with functions that show Qt dialogs, open addresses and end the event
 * loop. Seams() builds the table once and hands out a reference to it, so a member that a caller
 * assigns stays in force for later calls. The dialogs block in exec(), which keeps handling
 * events, and callers get plain values back, not widgets.
 */
#include "gui/ui_seams.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "generate/package_location.h"

namespace plexomar::ui {
namespace {

// Keeps the part before the first '|': "lists(*.txt)|*.txt" gives "lists(*.txt)". A filter without
// '|' passes whole.
QString QtFilter(const QString& filter) {
  // "name(*.txt)|*.txt" style filters become Qt's "name (*.txt)".
  QString f = filter.section('|', 0, 0);
  return f;
}

// The questions' texts name their answers 是/否 and the notices say 点确定:
// the buttons must read so even where Qt's own Chinese texts are not installed.
void NameButtons(QMessageBox& box) {
  const std::pair<QMessageBox::StandardButton, const char*> names[] = {
      {QMessageBox::Ok, "确定"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}};
  // button() returns null for a button the box does not have, so one table serves both the OK
  // boxes and the yes/no box.
  for (const auto& [which, name] : names)
    if (QAbstractButton* button = box.button(which)) button->setText(QString::fromUtf8(name));
}

UiSeams DesktopSeams() {
  UiSeams s;
  s.message = [](QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    NameButtons(box);
    box.exec();
  };
  s.notice = [](QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    NameButtons(box);
    auto* skip = new QCheckBox(QStringLiteral("不再提示"), &box);
    skip->setObjectName(QStringLiteral("skipNotice"));
    box.setCheckBox(skip);
    box.exec();
    // Read while the box, which owns the check box, still exists. The tick counts however the box
    // was closed.
    return skip->isChecked();
  };
  s.chooseFile = [](QWidget* parent, const FileDialogRequest& r) -> QString {
    QFileDialog dialog(parent);
    dialog.setObjectName(r.objectName);
    dialog.setNameFilter(QtFilter(r.filter));
    dialog.setDefaultSuffix(r.defaultSuffix);
    // Not the process's working folder, which means nothing to the user.
    dialog.setDirectory(r.folder.isEmpty() ? DesktopFolder() : r.folder);
    dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Turning the "Dont" option off keeps Qt's question before an existing file is overwritten.
    if (r.save && !r.mustExist) dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
  };
  s.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  s.quit = [](int code) { QCoreApplication::exit(code); };
  s.ask = [](QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    NameButtons(box);
    box.setDefaultButton(QMessageBox::Yes);
    // Enter answers yes through the default button; Esc falls to the No button and gives false.
    return box.exec() == QMessageBox::Yes;
  };
  s.choose = [](QWidget* parent, const QString& text, const QString& title,
                const QStringList& choices) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    std::vector<QAbstractButton*> buttons;
    for (const QString& choice : choices) buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    if (!buttons.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.exec();
    // exec() gives no usable index for buttons with custom captions, so the clicked one is found
    // by pointer: the second of three choices returns 1. The cancel button is not in the vector,
    // so it ends at -1.
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return -1;
  };
  return s;
}

}  // namespace

QString DesktopFolder() {
  // The same desktop the default package path uses.
  const QString desktop = QString::fromStdString(plexomar::DesktopFolder().string());
  // A configured desktop that does not exist on disk also falls back to the home folder.
  return !desktop.isEmpty() && QDir(desktop).exists() ? desktop : QDir::homePath();
}

UiSeams& Seams() {
  static UiSeams seams = DesktopSeams();
  return seams;
}

void ShowMessage(QWidget* parent, const QString& text, const QString& title) {
  Seams().message(parent, text, title);
}

}  // namespace plexomar::ui
