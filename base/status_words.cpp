#include "base/status_words.h"

namespace qx {

std::string StatusWordText(const Setup& rt, const std::string& status) {
  return StatusWordText(rt.languageValues.get(), status);
}

std::string StatusWordText(const LanguageCatalogue* c, const std::string& status) {
  if (status == kStatusRunning) return LangIn(c, "ui/serviceRunning", "运行中");
  if (status == kStatusStopped) return LangIn(c, "ui/serviceStopped", "已停止");
  if (status == kStatusNotInstalled) return LangIn(c, "ui/serviceNotInstalled", "未安装");
  if (status == kStatusStarting) return LangIn(c, "ui/serviceStarting", "正在启动");
  if (status == kStatusStopping) return LangIn(c, "ui/serviceStopping", "正在停止");
  return LangIn(c, "ui/serviceUnknown", "未知");
}

}  // namespace qx
