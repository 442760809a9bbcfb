#include "latence_lecteurs.h"

#include <gst/gst.h>

#include <malloc.h>

#include <mutex>

namespace latence_lecteurs {
namespace {

// Called for every element added anywhere under a bin, once for each bin above it: the outermost
// of those is the pipeline.
gboolean surAjout(GSignalInvocationHint*, guint, const GValue* valeurs, gpointer) {
  GObject* bin = static_cast<GObject*>(g_value_get_object(&valeurs[0]));
  GObject* element = static_cast<GObject*>(g_value_get_object(&valeurs[2]));
  if (element != nullptr && GST_IS_ELEMENT(element)) {
    GstElementFactory* fabrique = gst_element_get_factory(GST_ELEMENT(element));
    const gchar* nom = fabrique != nullptr ? GST_OBJECT_NAME(fabrique) : "";
    if (g_str_has_prefix(nom, "avdec_h") || g_str_has_prefix(nom, "avdec_mpeg") || g_str_has_prefix(nom, "avdec_vp")) {
      // libav's decoders take a thread per core of the machine, each holding pictures of its own.
      // On slices alone the decoder holds less, but one thread then decodes most files, too
      // slowly beside busy loops.
      gint fils = 0;
      g_object_get(element, "max-threads", &fils, nullptr);
      if (fils != kFilsDecodeur) g_object_set(element, "max-threads", kFilsDecodeur, nullptr);
    } else if (g_strcmp0(nom, "queue") == 0) {
      // The queues after the decoder hold decoded pictures, up to 10 MB each by default.
      guint images = 0;
      g_object_get(element, "max-size-buffers", &images, nullptr);
      if (images != kImagesEnFile) g_object_set(element, "max-size-buffers", kImagesEnFile, nullptr);
    }
  }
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
    // Before the players' threads, which would each make a heap of their own.
    mallopt(M_ARENA_MAX, kTasMalloc);
    // Qt's backend initialises GStreamer too; either may come first.
    gst_init(nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("deep-element-added", GST_TYPE_BIN), 0, surAjout, nullptr, nullptr);
  });
}

}  // namespace latence_lecteurs
