#pragma once
// Lines about requests that were given up (time-out, an answer over its size
// limit) and pictures that could not be saved: a worker says why an item came
// out thinner than the page promised instead of leaving it silent.

#include <filesystem>
#include <string>
#include <string_view>

#include "generate/item_context.h"
#include "generate/listing_picture.h"
#include "web/request_failure.h"
#include "web/web_request.h"

namespace plexomar {

/// After a request of the item's: when it was given up on time or size,
/// logs why and returns true.
bool NoteGivenUpRequest(const ItemContext& ctx, std::string_view what, RequestFailure failure);

/// Why an answer cannot be used ("" when it can): the request failed, the
/// status was not 200, or the marketplace's verification page came instead.
std::string AnswerProblem(const RequestOutcome& outcome, std::string_view text);

/// A request the item needed failed (why, from AnswerProblem): a line in the
/// log, and what among the item's warnings, so a written item says what it
/// lacks.
void NoteFailedRequest(ItemContext& ctx, const std::string& what, const std::string& why);

/// A part of an answer read only part-way (the pattern engine's limits): a
/// line in the log and a warning of the item, never a quiet "none found".
void NoteCutShort(ItemContext& ctx, const std::string& what);

/// Writes a picture file (ImageStore::WriteImageFile), notes it in
/// ctx.savedPictures, and logs one that could not be saved. Bytes that are no
/// picture (PictureFormat) are not written and logged as such; empty bytes
/// (a download that failed, logged by its caller) are not written either.
/// *why (when given) says why it was not saved: "" for empty bytes.
bool SavePicture(ItemContext& ctx, const std::filesystem::path& file, std::string_view bytes,
                 std::string* why = nullptr);

/// SavePicture of a picture made ready for the listing tool; one that was
/// refused is not written and logged with why.
bool SavePicture(ItemContext& ctx, const std::filesystem::path& file, const ReadyPicture& picture,
                 std::string* why = nullptr);

}  // namespace plexomar
