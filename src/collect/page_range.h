#pragma once
// The page range asked for when a category or shop has more than 35 pages. An
// enumeration may read every page (a pause after each answer keeps the pace a
// person's); the window says that long reads may meet a verification, as a note.

#include <string>
#include <string_view>

#include "pages/listing_source.h"

namespace plexomar {

/// More pages than this and the window offers a range (every page chosen).
inline constexpr int kPagesWithoutRange = 35;

inline constexpr std::string_view kPageRangeTitle = "待列出宝贝数量太多！";
// The window proposes every page; reading many is allowed, and what it may
// bring (a verification, at worst a block) is said as a note, not as a limit.
inline constexpr std::string_view kPageRangePrompt =
    "已选择全部页面，点“确定”列出全部宝贝；也可以输入本次列出的宝贝的起始和结尾页码！";
inline constexpr std::string_view kPageRangeNote =
    "提示：一次列出的页数很多时，阿里有可能要求验证，甚至暂时锁定IP；弹出验证窗口时请完成验证，"
    "列出会继续。";
inline constexpr std::string_view kPageRangeBoundsError = "起始页或结束页输入有误！请修改！";
inline constexpr std::string_view kPageRangeSpanError = "起始页大于结束页！请修改！";

enum class PageRangeVerdict { Accepted, OutOfBounds, BadSpan };

/// The start must lie below the total, the end not above it, both from 1; then
/// the start must not pass the end. Any span is accepted.
PageRangeVerdict CheckPageRange(int from, int to, int total);
/// The same on the boxes' texts (a text that is not a number counts as 0).
PageRangeVerdict CheckPageRange(std::string_view fromText, std::string_view toText, int total);
/// The error message for a refused range; "" for an accepted one.
std::string_view PageRangeMessage(PageRangeVerdict verdict);
/// Makes the enumeration read pages from … to.
void ApplyPageRange(ListingSource& source, int from, int to);

}  // namespace plexomar
