#include "prechauffage_lecteurs.h"

#include "latence_lecteurs.h"

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>

namespace prechauffage_lecteurs {
namespace {

// What a player of a local file is made of; one missing on this machine is passed over.
constexpr const char* kElements[] = {
    "playbin",      "uridecodebin", "decodebin",     "filesrc",    "typefind",   "qtdemux",
    "matroskademux", "h264parse",   "avdec_h264",    "aacparse",   "avdec_aac",  "queue",
    "multiqueue",   "videoconvert", "videoscale",    "audioconvert", "audioresample", "volume",
    "appsink",      "fakesink",     "pulsesink",
};

// The warm-up is only a head start: a program that ends stops it at the next element, rather than
// waiting, at its low priority, for a busy machine to load them all.
void chauffer(const std::atomic<bool>& arreter) {
  // At the program's own priority, not below it: the editor's first player waits for what this
  // thread holds of GStreamer, and beside busy loops a thread set below them held it for seconds.
  latence_lecteurs::regler();
  if (arreter) return;
  // Typefinding is a plugin of its own, with no element to make.
  if (GstPlugin* plugin = gst_plugin_load_by_name("typefindfunctions")) gst_object_unref(plugin);
  for (const char* nom : kElements) {
    if (arreter) return;
    if (GstElement* element = gst_element_factory_make(nom, nullptr)) gst_object_unref(element);
  }
}

}  // namespace

struct TravailDAvance::Etat {
  std::atomic<bool> arreter{false};
  std::mutex verrou;
  std::condition_variable fin;
  bool fini = false;
};

TravailDAvance::TravailDAvance(Travail travail, std::chrono::milliseconds delai)
    : _etat(std::make_shared<Etat>()), _delai(delai) {
  _fil = std::thread([etat = _etat, travail = std::move(travail)] {
    travail(etat->arreter);
    const std::lock_guard verrou(etat->verrou);
    etat->fini = true;
    etat->fin.notify_all();
  });
}

TravailDAvance::~TravailDAvance() {
  _etat->arreter = true;
  bool fini = false;
  {
    std::unique_lock verrou(_etat->verrou);
    fini = _etat->fin.wait_for(verrou, _delai, [this] { return _etat->fini; });
  }
  // A thread still inside GStreamer holds only what it shares with this object and ends with the
  // process; a registry it was writing is renamed into place only once whole.
  if (fini) {
    _fil.join();
  } else {
    _fil.detach();
  }
}

// Between two elements the warm-up stops at once; inside one it is not waited for beyond this.
constexpr std::chrono::milliseconds kDelaiALaFin{100};

void lancer() { static TravailDAvance prechauffage(chauffer, kDelaiALaFin); }

}  // namespace prechauffage_lecteurs
