#include "prechauffage_lecteurs.h"

#include "latence_lecteurs.h"

#include <gst/gst.h>

#include <sys/resource.h>
#include <unistd.h>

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

void chauffer() {
  // Whatever else the machine runs comes first.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  latence_lecteurs::regler();
  // Typefinding is a plugin of its own, with no element to make.
  if (GstPlugin* plugin = gst_plugin_load_by_name("typefindfunctions")) gst_object_unref(plugin);
  for (const char* nom : kElements) {
    if (GstElement* element = gst_element_factory_make(nom, nullptr)) gst_object_unref(element);
  }
}

struct Prechauffage {
  std::thread fil{chauffer};
  ~Prechauffage() { fil.join(); }
};

}  // namespace

void lancer() { static Prechauffage prechauffage; }

}  // namespace prechauffage_lecteurs
