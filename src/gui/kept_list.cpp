#include "gui/kept_list.h"

#include "gui/item_list_model.h"
#include "model/file_bytes.h"
#include "model/item_list_file.h"
#include "model/program_folder.h"

namespace plexomar::ui {
namespace {

// Long enough that an enumeration's page of rows is written once, short
// enough that a crash right after an add loses nothing a user would notice.
constexpr int kSaveDelayMs = 700;

// A row at work when the program ended is at work no more.
const QString kWorking = QStringLiteral("生成中");

}  // namespace

std::filesystem::path KeptList::File() { return OptionsFolder() / "item_list.txt"; }
std::filesystem::path KeptList::StatesFile() { return OptionsFolder() / "item_states.txt"; }

KeptList::KeptList(ItemListModel* model, QObject* parent) : QObject(parent), model_(model) {
  std::error_code error;
  if (model_->rowCount() == 0 && std::filesystem::is_regular_file(File(), error)) {
    auto read = ReadItemListFile(File());
    if (read.opened && !read.rows.empty()) {
      model_->Replace(std::move(read.rows));
      RestoreStates();
    }
  }
  pending_.setSingleShot(true);
  pending_.setInterval(kSaveDelayMs);
  connect(&pending_, &QTimer::timeout, this, &KeptList::SaveNow);
  auto later = [this] { pending_.start(); };
  connect(model_, &QAbstractItemModel::rowsInserted, this, later);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, later);
  connect(model_, &QAbstractItemModel::modelReset, this, later);
  // A run changes states all the time: written at most every moment, not
  // put off for as long as the run goes on.
  statesPending_.setSingleShot(true);
  statesPending_.setInterval(kSaveDelayMs);
  connect(&statesPending_, &QTimer::timeout, this, &KeptList::SaveStates);
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
    if (!statesPending_.isActive()) statesPending_.start();
  });
}

void KeptList::Flush() {
  if (pending_.isActive()) SaveNow();
  if (statesPending_.isActive()) SaveStates();
}

// One line a row, "id<TAB>状态", in the list's order: a state goes back only
// to the row of its id at its place, so a list changed by hand meanwhile
// loses states, never moves them to another item.
void KeptList::RestoreStates() {
  std::string problem;  // states that cannot be read are only states: the rows stand
  const std::optional<std::string> bytes =
      ReadWholeFile(StatesFile(), kItemListFileLimit, problem);
  if (!bytes) return;
  const QStringList lines = QString::fromStdString(*bytes).split(QLatin1Char('\n'));
  const auto& rows = model_->Rows();
  for (int i = 0; i < lines.size() && i < static_cast<int>(rows.size()); ++i) {
    const qsizetype tab = lines[i].indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    const QString status = lines[i].mid(tab + 1);
    if (lines[i].left(tab).toStdString() == rows[static_cast<std::size_t>(i)].id &&
        status != kWorking)
      model_->SetStatus(i, status);
  }
  statesPending_.stop();
}

void KeptList::SaveStates() {
  statesPending_.stop();
  std::string text;
  bool any = false;
  const auto& rows = model_->Rows();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    QString status = model_->Status(i);
    status.replace(QLatin1Char('\n'), QLatin1Char(' '));
    any = any || !status.isEmpty();
    text += rows[static_cast<std::size_t>(i)].id + "\t" + status.toStdString() + "\n";
  }
  std::error_code error;
  // A failure here costs only the states; the list's own save says when the disk fails.
  if (any)
    WriteFileAtomically(StatesFile(), text);
  else
    std::filesystem::remove(StatesFile(), error);
}

bool KeptList::SaveNow() {
  pending_.stop();
  std::string why;
  const auto& rows = model_->Rows();
  bool ok = false;
  if (rows.empty()) {
    std::error_code error;
    std::filesystem::remove(File(), error);
    ok = !error;
    if (error) why = error.message();
  } else {
    ok = WriteItemListFile(File(), rows, {}, &why);
  }
  SaveStates();
  // Said once, not at every change while the disk stays full.
  if (!ok && !failedBefore_)
    emit Failed(QStringLiteral("宝贝列表无法自动保存（%1），请用“导出列表”保存一份。")
                    .arg(QString::fromStdString(why)));
  failedBefore_ = !ok;
  return ok;
}

}  // namespace plexomar::ui
