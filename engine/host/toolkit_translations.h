#pragma once

class QCoreApplication;

namespace orvane::engine {

// Puts the toolkit's own texts (standard dialogs, their buttons, menus and file lists, with their
// sizes and dates) in French, the language and the default locale of the whole program. False when
// the toolkit's French catalogue is not installed.
bool InstallFrenchToolkitTexts(QCoreApplication& application);

}  // namespace orvane::engine
