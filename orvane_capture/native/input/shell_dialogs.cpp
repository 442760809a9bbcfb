/*
 * Passes the requests to choose a music file, choose a video or show a file on to the platform
 * shell, with French titles and filters. Nothing is kept here: each callback is moved into the
 * shell's call, which answers it.
 */
#include "shell_dialogs.h"

#include <utility>
#include <vector>

#include <orvane_capture/native/foundation/paths.h>

namespace orvane {
namespace {

// "*" matches every file here; "*.*" would leave out names without a point.
engine::FileFilter AllFiles() { return {"Tous les fichiers", {"*"}}; }

}  // namespace

// The catch-all filter comes last, so a file with an unlisted extension can still be picked.
void PickMusicFile(engine::PlatformShell& shell, ChosenFile done) {
  shell.ChooseFile(
      "Choisir une musique de fond",
      {{"Fichiers audio", {"*.mp3", "*.m4a", "*.aac", "*.wav", "*.aiff", "*.aif", "*.flac", "*.wma"}}, AllFiles()},
      "", std::move(done));
}

void PickVideoFile(engine::PlatformShell& shell, ChosenFile done) {
  shell.ChooseFile("Ouvrir une vidéo",
                   {{"Vidéos", {"*.mp4", "*.mov", "*.m4v", "*.mkv", "*.avi", "*.wmv", "*.webm"}}, AllFiles()},
                   DefaultTakesFolder(), std::move(done));
}

void RevealInExplorer(engine::PlatformShell& shell, const std::string& path, Revealed done) {
  shell.RevealFile(path, std::move(done));
}

}  // namespace orvane
