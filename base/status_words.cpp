#include "base/status_words.h"

namespace qx {

std::string StatusWordText(const Runtime& rt, const std::string& status) {
  if (status == kStatusRunning) return Lang(rt, "ui/serviceRunning", "运行中");
  if (status == kStatusStopped) return Lang(rt, "ui/serviceStopped", "已停止");
  if (status == kStatusNotInstalled) return Lang(rt, "ui/serviceNotInstalled", "未安装");
  if (status == kStatusStarting) return Lang(rt, "ui/serviceStarting", "正在启动");
  if (status == kStatusStopping) return Lang(rt, "ui/serviceStopping", "正在停止");
  return Lang(rt, "ui/serviceUnknown", "未知");
}

}  // namespace qx
