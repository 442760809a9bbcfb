#pragma once

class QCoreApplication;

namespace orvane::engine {

// Puts the toolkit's own texts (standard dialogs, their buttons and menus) in French, the language
// of the whole program. False when the toolkit's French catalogue is not installed.
bool InstallFrenchToolkitTexts(QCoreApplication& application);

}  // namespace orvane::engine
