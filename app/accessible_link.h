#pragma once
// The labels the user clicks (the account label and the access row's two
// links) as a screen reader should see them: links it can name and press.
// Qt's own interface for a label is static text, which a reader passes over
// and offers no way to activate.
namespace qx {

// Once per program; later calls do nothing.
void InstallAccessibleLinks();

}  // namespace qx
