#pragma once

#include <functional>
#include <string>

#include <engine/platform_shell.h>

namespace orvane {

// `done` gets the chosen file's full path, or "" when the dialog is cancelled or fails. The
// dialogs never block the window: `done` runs later, on the platform thread.
using ChosenFile = std::function<void(std::string path)>;

void PickMusicFile(engine::PlatformShell& shell, ChosenFile done);

// The video dialog opens in the takes folder.
void PickVideoFile(engine::PlatformShell& shell, ChosenFile done);

// Shows the file selected in a file manager window, else opens its folder. The path is handed
// over as it stands, never inside a command line. `done` gets whether anything could show it.
using Revealed = std::function<void(bool shown)>;
void RevealInExplorer(engine::PlatformShell& shell, const std::string& path, Revealed done);

// What the answer says when nothing on the desktop can show a folder.
inline constexpr const char* kRevealFailedCode = "reveal_failed";
inline constexpr const char* kRevealFailedMessage =
    "Impossible d'afficher le dossier : aucun gestionnaire de fichiers n'a répondu.";

}  // namespace orvane
