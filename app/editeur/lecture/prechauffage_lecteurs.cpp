#include "prechauffage_lecteurs.h"

#include "latence_lecteurs.h"

#include <gst/gst.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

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
  // Whatever else the machine runs comes first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  latence_lecteurs::regler();
  if (arreter) return;
  // Typefinding is a plugin of its own, with no element to make.
  if (GstPlugin* plugin = gst_plugin_load_by_name("typefindfunctions")) gst_object_unref(plugin);
  for (const char* nom : kElements) {
    if (arreter) return;
    if (GstElement* element = gst_element_factory_make(nom, nullptr)) gst_object_unref(element);
  }
}

struct Prechauffage {
  std::atomic<bool> arreter{false};
  std::thread fil{chauffer, std::cref(arreter)};
  ~Prechauffage() {
    arreter = true;
    fil.join();
  }
};

}  // namespace

void lancer() { static Prechauffage prechauffage; }

}  // namespace prechauffage_lecteurs
