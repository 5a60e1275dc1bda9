#pragma once
// Window 8 "待列出宝贝数量太多！": asks for the pages of a category or shop with
// more than 35 pages. It opens with every page chosen and says, as a note,
// that a long read may meet a verification. "确定" takes a valid range; "取消", Esc and the
// close button end the enumeration without one.

#include <QDialog>

#include "pages/listing_source.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace plexomar::ui {

class PageRangeWindow : public QDialog {
  Q_OBJECT
 public:
  /// total: the category's or shop's page count (ListingSource's last page).
  explicit PageRangeWindow(int total, QWidget* parent = nullptr);

  /// Shows the window modally and applies the accepted range to source; false
  /// when the user cancelled (or the application quit).
  static bool Ask(ListingSource& source, QWidget* parent);

  QLineEdit* fromBox() const { return from_; }
  QLineEdit* toBox() const { return to_; }
  QLabel* errorLabel() const { return error_; }
  /// "共 N 页…": the page count of the category or shop.
  QLabel* pageCountLabel() const { return pages_; }
  QPushButton* okButton() const { return ok_; }
  int from() const { return acceptedFrom_; }
  int to() const { return acceptedTo_; }

  /// The click on "确定": closes the window only for a valid range.
  void Confirm();

 private:
  int total_;
  QLineEdit* from_;
  QLineEdit* to_;
  QLabel* error_;
  QLabel* pages_;
  QPushButton* ok_;
  int acceptedFrom_ = 0;
  int acceptedTo_ = 0;
  bool accepted_ = false;
};

}  // namespace plexomar::ui
