#pragma once
// Everything one worker knows about the item it is working on: the job, the
// run's shared services, the page, the record being filled, and the values
// that one pipeline step hands to a later one.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/app_settings.h"
#include "model/install_settings.h"
#include "model/seller_rules.h"
#include "pages/item_page_reader.h"
#include "pages/publish_form.h"
#include "generate/item_record.h"
#include "generate/package_text.h"
#include "generate/run_answers.h"
#include "generate/run_host.h"
#include "generate/run_notices.h"
#include "generate/source_snapshot.h"
#include "web/cancel_token.h"

namespace plexomar {

class AsideRequest;
class CategoryLatches;
class PictureDownloads;
class PictureFetcher;

struct ItemContext {
  // The job.
  int thread = 0;  // k, 1..5
  int row = 0;     // m, 1-based
  int total = 0;   // N
  std::string itemId;
  std::string name;
  PackageFormat format = PackageFormat::TaobaoCsv;
  std::filesystem::path imageFolder;  // output folder + base name

  // The run's services.
  RunHost* host = nullptr;
  const InstallSettings* install = nullptr;
  const CancelToken* cancel = nullptr;
  CategoryLatches* categoryLatches = nullptr;  // one property-list fetch per category at a time
  /// Waits while the run is paused; false once it is stopped (leave the item).
  std::function<bool()> checkpoint;
  /// The item's pictures, fetched side by side; null: each step fetches its own.
  PictureDownloads* pictures = nullptr;
  /// The run's picture thread, which also carries a request to another host
  /// beside the worker's own (the description's text); null: every request
  /// is made on the worker's thread, when its step comes.
  PictureFetcher* fetcher = nullptr;
  /// The seller's rules as the run read them at its start; null: none.
  const SellerRules* rules = nullptr;

  // The item.
  ItemRecord record;
  // Every value the steps take from the detail page, read once by the page
  // step with the reader of the page's layout; the page text itself is gone
  // once it is read.
  ItemPage page;

  // The item at its source as its page was read, before the seller's rules
  // change the page's values (offerId "" until then): remembered once the
  // item is written (source_store.h).
  SourceSnapshot source;

  // Handed between steps.
  std::string catid;          // the 1688 category id of the page
  std::string categoryName;   // the page's own 1688 category name ("" when it names none)
  std::string attributeText;  // attribute sentence: built for matching, food pairs taken out

  // Page step -> description step: the description's text, asked for as
  // soon as the page named it (null: its step asks).
  std::shared_ptr<AsideRequest> descriptionAnswer;

  // Category step -> SKU step (Business Assistant package).
  PublishForm publishForm;      // the offer-publish page's attributes, then the SPU levels
  std::vector<AttributePair> attributePairs;  // the attributes that have ids, page order

  // Run controller and package writer: where AppendRecord puts the finished
  // record (the run's package text under its lock).
  PackageText* package = nullptr;
  // Run journal: the row of the record AppendRecord added ("" = none) and
  // the picture files this item saved.
  std::string journalRow;
  std::vector<std::filesystem::path> savedPictures;

  // How the item ends, for the run controller.
  /// Why this item is not written ("" while it goes well); set by the step that fails.
  std::string failureReason;
  /// The address that answered with the verification page: the run pauses
  /// and the item is tried again (neither written nor failed until then).
  std::string blockedUrl;
  /// The seller's filter that skips the item ("" while it is kept): neither
  /// written nor failed, its row stays in the list with that status.
  std::string skipRule;
  bool written = false;           // AppendRecord put the record into the package
  /// What a written item lacks that its source has (a request that failed),
  /// in a shop owner's words: counted among the run's warnings.
  std::vector<std::string> warnings;
  RunNotices* notices = nullptr;  // the run's once-only notices; may be null
  /// Answers the run has that are the same for every item asking (a
  /// category's publish form, the SPU levels below a value); null: each
  /// item asks.
  RunAnswers* runAnswers = nullptr;

  void Log(const std::string& line) const {
    if (host) host->AppendProgress(line);
  }
  bool Stopped() const { return cancel && cancel->IsCancelled(); }
  bool Continue() const { return checkpoint ? checkpoint() : !Stopped(); }
  /// A step failed, met the verification page or a filter skipped the item:
  /// the later steps are left out.
  bool Ended() const {
    return !failureReason.empty() || !blockedUrl.empty() || !skipRule.empty();
  }
};

}  // namespace plexomar
