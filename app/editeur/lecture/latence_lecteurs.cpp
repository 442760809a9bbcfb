#include "latence_lecteurs.h"

#include <gst/gst.h>

#include <mutex>

namespace latence_lecteurs {
namespace {

// Called for every element added anywhere under a bin, once for each bin above it: the outermost
// of those is the pipeline.
gboolean surAjout(GSignalInvocationHint*, guint, const GValue* valeurs, gpointer) {
  GObject* bin = static_cast<GObject*>(g_value_get_object(&valeurs[0]));
  if (GST_IS_PIPELINE(bin)) {
    constexpr GstClockTime latence = std::chrono::nanoseconds(kLatence).count();
    GstPipeline* pipeline = GST_PIPELINE(bin);
    if (gst_pipeline_get_latency(pipeline) != latence) gst_pipeline_set_latency(pipeline, latence);
  }
  return TRUE;  // stays for the next ones
}

}  // namespace

void regler() {
  static std::once_flag fait;
  std::call_once(fait, [] {
    // Qt's backend initialises GStreamer too; either may come first.
    gst_init(nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("deep-element-added", GST_TYPE_BIN), 0, surAjout, nullptr, nullptr);
  });
}

}  // namespace latence_lecteurs
