// config.user.json as anyone may have left it: parsed, read into the
// settings, written back, read again. A document that is accepted must survive
// the save (the deep nesting that overflowed the stack there was found this
// way) and give the same settings back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/user_config_store.h"
#include "config/user_settings.h"
#include "fuzz_check.h"

namespace {

bool Same(const qx::UserConfiguration& a, const qx::UserConfiguration& b) {
  return a.ApachePort == b.ApachePort && a.MysqlPort == b.MysqlPort && a.Language == b.Language &&
         a.AutoChangePort == b.AutoChangePort && a.EnableApacheAuth == b.EnableApacheAuth &&
         a.ApacheAuthAccount == b.ApacheAuthAccount && a.ApacheAuthPassword == b.ApacheAuthPassword;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qx::UserConfigStore store;
  const bool accepted = qx::ParseUserConfigText(text, store);
  if (!accepted) FUZZ_CHECK(store.doc.is_object() && store.doc.empty());

  qx::UserConfiguration settings;
  qx::ReadUserConfiguration(store, settings);
  FUZZ_CHECK(settings.ApachePort >= 1 && settings.ApachePort <= 65535);
  FUZZ_CHECK(settings.MysqlPort >= 1 && settings.MysqlPort <= 65535);

  const qx::LocalDateTime now{2026, 12, 15, 12, 0, 0, 0};
  const std::string saved = qx::UserConfigText(store, settings, now);

  // What a parsed document yields is valid UTF-8, so the save loses nothing.
  qx::UserConfigStore again;
  FUZZ_CHECK(qx::ParseUserConfigText(saved, again));
  qx::UserConfiguration reread;
  qx::ReadUserConfiguration(again, reread);
  FUZZ_CHECK(Same(settings, reread));
  // A second save of the same settings writes the same text.
  FUZZ_CHECK(qx::UserConfigText(again, reread, now) == saved);
  return 0;
}
