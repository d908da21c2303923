/*
 * Turns a local date and time into a fractional day number and into a log-style text.
 */
#include "config/date_time_days.h"

#include <cstdint>
#include <cstdio>

namespace qx {

double DateTimeToDays(const LocalDateTime& t) {
  // Days from the civil date (proleptic Gregorian), counted from 1970-01-01.
  auto daysFromCivil = [](int64_t y, int64_t m, int64_t d) {
    // Counting years from March puts the leap day last, so it shifts no other day of the year.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  const int64_t days = daysFromCivil(t.year, t.month, t.day) - daysFromCivil(1899, 12, 30);
  const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
  // 1900-01-01 12:00 is 2 whole days after the base date plus 43200000 / 86400000, so 2.5.
  return static_cast<double>(days) + ms / 86400000.0;
}

std::string DateTimeText(const LocalDateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

}  // namespace qx
