#pragma once
#include <QIcon>

namespace qx {

// The window's and the notification area's icon, drawn rather than shipped.
QIcon AppIcon();

}  // namespace qx
