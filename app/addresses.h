#pragma once
// Web addresses the window opens. The maker's site is only the fallback for
// the config.ini keys that name a page; the other two are fixed.
namespace qx {

inline constexpr const char* kMakerSiteUrl = "https://www.quorix.com/";
inline constexpr const char* kXamppPageUrl = "https://www.apachefriends.org/";
inline constexpr const char* kFlowChartUrl = "https://www.quorix.com/manual/flowchart.html";

}  // namespace qx
