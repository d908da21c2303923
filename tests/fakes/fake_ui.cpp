/*
 * Cuts the recorded panel text at each "\r\n", so "\r\na\r\n" gives "", "a", "" and an empty panel
 * one empty line.
 */
#include "fakes/fake_ui.h"

namespace qx::test {

std::vector<std::string> FakeUi::PanelLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t p = panel.find("\r\n", start);
    if (p == std::string::npos) {
      lines.push_back(panel.substr(start));
      return lines;
    }
    lines.push_back(panel.substr(start, p - start));
    start = p + 2;
  }
}

}  // namespace qx::test
