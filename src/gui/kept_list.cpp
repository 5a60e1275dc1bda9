#include "gui/kept_list.h"

#include "gui/item_list_model.h"
#include "model/item_list_file.h"
#include "model/program_folder.h"

namespace plexomar::ui {
namespace {

// Long enough that an enumeration's page of rows is written once, short
// enough that a crash right after an add loses nothing a user would notice.
constexpr int kSaveDelayMs = 700;

}  // namespace

std::filesystem::path KeptList::File() { return OptionsFolder() / "item_list.txt"; }

KeptList::KeptList(ItemListModel* model, QObject* parent) : QObject(parent), model_(model) {
  std::error_code error;
  if (model_->rowCount() == 0 && std::filesystem::is_regular_file(File(), error)) {
    auto read = ReadItemListFile(File());
    if (read.opened && !read.rows.empty()) model_->Replace(std::move(read.rows));
  }
  pending_.setSingleShot(true);
  pending_.setInterval(kSaveDelayMs);
  connect(&pending_, &QTimer::timeout, this, &KeptList::SaveNow);
  auto later = [this] { pending_.start(); };
  connect(model_, &QAbstractItemModel::rowsInserted, this, later);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, later);
  connect(model_, &QAbstractItemModel::modelReset, this, later);
}

void KeptList::Flush() {
  if (pending_.isActive()) SaveNow();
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
  // Said once, not at every change while the disk stays full.
  if (!ok && !failedBefore_)
    emit Failed(QStringLiteral("宝贝列表无法自动保存（%1），请用“导出列表”保存一份。")
                    .arg(QString::fromStdString(why)));
  failedBefore_ = !ok;
  return ok;
}

}  // namespace plexomar::ui
