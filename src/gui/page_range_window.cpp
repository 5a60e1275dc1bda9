#include "gui/page_range_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "collect/address_recognition.h"
#include "collect/page_range.h"

namespace plexomar::ui {

namespace {
QString Qt8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

PageRangeWindow::PageRangeWindow(int total, QWidget* parent) : QDialog(parent), total_(total) {
  setObjectName(QStringLiteral("PageRangeWindow"));
  setWindowTitle(Qt8(kPageRangeTitle));
  setModal(true);

  auto* prompt = new QLabel(Qt8(kPageRangePrompt), this);
  prompt->setObjectName(QStringLiteral("rangePrompt"));
  prompt->setWordWrap(true);
  // Wide enough that the prompt wraps into a few lines instead of a column.
  prompt->setMinimumWidth(prompt->fontMetrics().horizontalAdvance(QStringLiteral("一")) * 22);
  pages_ = new QLabel(QStringLiteral("共 %1 页，请在 1 至 %1 页之间选择。").arg(total), this);
  pages_->setObjectName(QStringLiteral("totalPages"));
  pages_->setWordWrap(true);
  auto* note = new QLabel(Qt8(kPageRangeNote), this);
  note->setObjectName(QStringLiteral("rangeNote"));
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: #555;"));
  // Every page, so that 确定 alone reads the whole shop.
  from_ = new QLineEdit(QStringLiteral("1"), this);
  from_->setObjectName(QStringLiteral("fromPage"));
  to_ = new QLineEdit(QString::number(total), this);
  to_->setObjectName(QStringLiteral("toPage"));
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("rangeError"));
  error_->setStyleSheet(QStringLiteral("color: red"));
  error_->setWordWrap(true);
  error_->hide();
  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setObjectName(QStringLiteral("确定"));
  ok_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));

  auto* grid = new QGridLayout(this);
  // The window always takes the size its texts need, also when the error shows.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  grid->addWidget(prompt, 0, 0, 1, 4);
  grid->addWidget(pages_, 1, 0, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("从"), this), 2, 0);
  grid->addWidget(from_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("至"), this), 2, 2);
  grid->addWidget(to_, 2, 3);
  grid->addWidget(error_, 3, 0, 1, 4);
  grid->addWidget(note, 4, 0, 1, 4);
  grid->addWidget(ok_, 5, 2);
  grid->addWidget(cancel, 5, 3);
  connect(ok_, &QPushButton::clicked, this, &PageRangeWindow::Confirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // An old complaint must not stand beside a range being typed anew.
  for (QLineEdit* box : {from_, to_}) connect(box, &QLineEdit::textEdited, error_, &QLabel::hide);
}

void PageRangeWindow::Confirm() {
  const std::string fromText = from_->text().toStdString();
  const std::string toText = to_->text().toStdString();
  const PageRangeVerdict verdict = CheckPageRange(fromText, toText, total_);
  if (verdict != PageRangeVerdict::Accepted) {
    error_->setText(Qt8(PageRangeMessage(verdict)));
    error_->show();
    return;
  }
  error_->hide();
  acceptedFrom_ = TextToInt(fromText);
  acceptedTo_ = TextToInt(toText);
  accepted_ = true;
  accept();
}

bool PageRangeWindow::Ask(ListingSource& source, QWidget* parent) {
  PageRangeWindow window(source.lastPage, parent);
  window.exec();
  // exec also returns when the application quits; there is no range then.
  if (!window.accepted_) return false;
  ApplyPageRange(source, window.acceptedFrom_, window.acceptedTo_);
  return true;
}

}  // namespace plexomar::ui
