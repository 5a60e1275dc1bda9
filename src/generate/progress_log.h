#pragma once
// Every line that a generation run writes into the operation record, one
// function per line. The texts are the program's own and must stay byte for
// byte as they are (spaces included): users compare logs between versions.
//
// Each function returns the whole line, time text first and "\r\n" last. The
// last argument is the time text; it defaults to the current local time, tests
// pass a fixed one. worker = the worker's number (1..5), row = the row's
// number (1-based), rows = the run's row count, j/count = an image index and count.

#include <string>
#include <string_view>

#include "web/time_text.h"

namespace plexomar::ProgressLog {

/// Start, after rows without an item id were removed.
std::string EmptyIdsRemoved(int total, const std::string& t = LogTimeText());
/// Start of a run of more rows than one package holds.
std::string PackagesSplit(int packages, int perPackage, const std::string& t = LogTimeText());
/// A worker claims a row.
std::string ItemClaimed(int worker, int row, int rows, const std::string& name,
                        const std::string& t = LogTimeText());
/// The item page has been fetched.
std::string PageFetched(int worker, int row, int rows, const std::string& t = LogTimeText());
/// Before each sales-attribute image (Taobao Assistant package).
std::string SalesImageDownloading(int worker, int j, int count,
                                  const std::string& t = LogTimeText());
/// After the sales-attribute images (Taobao Assistant package).
std::string SalesImagesDone(int worker, int row, int rows, const std::string& t = LogTimeText());
/// Where the name for the Taobao category search came from (Taobao Assistant
/// package): the built-in category table, the item page, or neither.
std::string CategoryNameFromTable(int worker, int row, int rows, const std::string& name,
                                  const std::string& t = LogTimeText());
std::string CategoryNameFromPage(int worker, int row, int rows, const std::string& name,
                                 const std::string& t = LogTimeText());
std::string CategoryNameMissing(int worker, int row, int rows,
                                const std::string& t = LogTimeText());
/// Characters GBK lacks were left out of the item's CSV record (count of them).
std::string CharactersDropped(int worker, int row, int rows, int count,
                              const std::string& t = LogTimeText());
/// Basic fields done (category, prices, properties).
std::string BasicFieldsDone(int worker, int row, int rows, const std::string& t = LogTimeText());
/// Description requested.
std::string DescriptionRequested(int worker, int row, int rows,
                                 const std::string& t = LogTimeText());
/// Description obtained.
std::string DescriptionObtained(int worker, int row, int rows,
                                const std::string& t = LogTimeText());
/// Before each description image.
std::string DescriptionImageDownloading(int worker, int row, int rows, int j, int count,
                                        const std::string& t = LogTimeText());
/// A description image came back empty and is fetched again.
std::string DescriptionImageRetry(int worker, int row, int rows, int j, int count,
                                  const std::string& t = LogTimeText());
/// The second try came back empty too; the image is dropped.
std::string DescriptionImageDropped(int worker, int row, int rows, int j, int count,
                                    const std::string& t = LogTimeText());
/// Main images start.
std::string MainImagesStart(int worker, int row, int rows, const std::string& t = LogTimeText());
/// Before each main image.
std::string MainImageDownloading(int worker, int j, const std::string& t = LogTimeText());
/// Main images done.
std::string MainImagesDone(int worker, int row, int rows, const std::string& t = LogTimeText());
/// An item is finished, written or not.
std::string ItemFinished(int worker, int row, int rows, const std::string& t = LogTimeText());
/// End of run, before the description hyperlinks are processed.
std::string HyperlinksProcessing(const std::string& t = LogTimeText());
/// End of run, after the description hyperlinks are processed.
std::string HyperlinksDone(const std::string& t = LogTimeText());
/// End of run, before the package file is written: worker and row of the ending
/// worker, s successes, f failures ("处理完毕": the last item may have failed).
std::string WritingFile(int worker, int row, int rows, int s, int f,
                        const std::string& t = LogTimeText());
/// The package file has been written.
std::string FileWritten(const std::string& t = LogTimeText());
/// The package file could not be written (path as the user gave it).
std::string FileWriteFailed(const std::string& path, const std::string& t = LogTimeText());
/// End of run, last line.
std::string PackageLocation(const std::string& path, const std::string& t = LogTimeText());

// Lines that say what went wrong or what the user did, so that nothing fails
// or degrades without a line of its own.

/// An item was not written, and why (one line per failed item).
std::string ItemFailed(int worker, int row, int rows, const std::string& reason,
                       const std::string& t = LogTimeText());
/// A page answered with the verification page: the run holds every worker.
std::string RunBlocked(int worker, int row, int rows, const std::string& url,
                       const std::string& t = LogTimeText());
/// The description could not be fetched (instead of DescriptionObtained).
std::string DescriptionFailed(int worker, int row, int rows, const std::string& t = LogTimeText());
/// Some main images of an item could not be downloaded.
std::string MainImagesFailed(int worker, int row, int rows, int failed, int count,
                             const std::string& t = LogTimeText());
/// No Taobao category was found for the item (its cid stays empty).
std::string NoTaobaoCategory(int worker, int row, int rows, const std::string& t = LogTimeText());
/// The property list of category cid could not be had (once per category and run).
std::string PropsUnavailable(int worker, const std::string& cid,
                             const std::string& t = LogTimeText());
/// The property list of category cid came but could not be read (why), once
/// per category and run.
std::string PropsUnreadable(int worker, const std::string& cid, const std::string& why,
                            const std::string& t = LogTimeText());
/// A sales dimension left the SKUs because no property matched its name;
/// likely is the list's closest name ("" when none is close).
std::string SalesDimensionDropped(int worker, int row, int rows, const std::string& name,
                                  const std::string& likely, const std::string& t = LogTimeText());
/// One of the seller's rules changed something of the item (what says which and how).
std::string RuleApplied(int worker, int row, int rows, const std::string& what,
                        const std::string& t = LogTimeText());
/// A filter of the seller's rules skipped the item: neither written nor failed.
std::string ItemSkipped(int worker, int row, int rows, const std::string& rule,
                        const std::string& t = LogTimeText());
/// Start of a run: one of the seller's rules in force.
std::string RuleInForce(const std::string& rule, const std::string& t = LogTimeText());
/// End of run: how many items the seller's filters skipped.
std::string SkippedCount(int skipped, const std::string& t = LogTimeText());
/// A sales dimension without a property of its own went to a free sales property.
std::string SalesDimensionMapped(int worker, int row, int rows, const std::string& name,
                                 const std::string& property, const std::string& t = LogTimeText());
/// The user paused, continued or stopped the run.
std::string RunPaused(const std::string& t = LogTimeText());
std::string RunContinued(const std::string& t = LogTimeText());
std::string RunStopped(const std::string& t = LogTimeText());
/// End of run: the failed items counted by reason ("reason N 个；...").
std::string FailureCounts(const std::string& counts, const std::string& t = LogTimeText());
/// End of run: no package file was written, and why.
std::string NoPackage(const std::string& why, const std::string& t = LogTimeText());
/// An item an earlier run of the same package finished: taken from its journal.
std::string ItemFromJournal(int worker, int row, int rows, const std::string& t = LogTimeText());
/// A request of the item was given up (what: "详情页", "主图" …; why: "超时", "回答过大").
std::string RequestGivenUp(int worker, int row, int rows, std::string_view what,
                           std::string_view why, const std::string& t = LogTimeText());
/// A request the item needed failed (why): the item goes on without its answer.
/// A part of an answer read only part-way: the item may lack some of it.
std::string PartCutShort(int worker, int row, int rows, std::string_view what,
                         const std::string& t = LogTimeText());
std::string RequestFailed(int worker, int row, int rows, std::string_view what,
                          std::string_view why, const std::string& t = LogTimeText());
/// A picture file could not be saved.
std::string PictureNotSaved(int worker, int row, int rows, const std::string& file,
                            const std::string& t = LogTimeText());

}  // namespace plexomar::ProgressLog
