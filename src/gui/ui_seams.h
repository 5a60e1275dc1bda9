#pragma once
// Everything the windows ask of the desktop goes through these replaceable
// functions: message boxes, file dialogs, opening an address or a file with the
// user's program, and ending the program. Tests replace them so nothing blocks.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace plexomar::ui {

struct FileDialogRequest {
  QString objectName;      // "通用对话框1" (package path) or "通用对话框2" (list files)
  bool save = false;       // save dialog (false: open dialog)
  bool mustExist = false;  // the chosen file must exist
  QString filter;          // e.g. "宝贝列表文件(*.txt)"
  QString defaultSuffix;   // without the dot
  QString folder;          // where the dialog starts ("" : the desktop)
};

/// The user's desktop folder, or the home folder where there is none.
QString DesktopFolder();

struct UiSeams {
  /// Shows a message box with an OK button and waits for it.
  std::function<void(QWidget* parent, const QString& text, const QString& title)> message;
  /// Shows a notice with an OK button and a "不再提示" box; true when the box was ticked.
  std::function<bool(QWidget* parent, const QString& text, const QString& title)> notice;
  /// Returns the chosen path, or an empty text when the user cancelled.
  std::function<QString(QWidget* parent, const FileDialogRequest& request)> chooseFile;
  /// Opens an address or a local file with the user's program.
  std::function<bool(const QUrl& url)> openUrl;
  /// Ends the program with the exit code.
  std::function<void(int code)> quit;
  /// Asks a yes/no question and waits; true for yes.
  std::function<bool(QWidget* parent, const QString& text, const QString& title)> ask;
  /// Asks a question with buttons of the given captions and a cancel button;
  /// the index of the chosen caption, or -1 when the user cancelled.
  std::function<int(QWidget* parent, const QString& text, const QString& title,
                    const QStringList& choices)>
      choose;
};

/// The process-wide seams, filled with the real desktop functions at first use.
UiSeams& Seams();
/// Shortcut for Seams().message.
void ShowMessage(QWidget* parent, const QString& text, const QString& title = QString());

}  // namespace plexomar::ui
