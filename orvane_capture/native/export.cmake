# The export of a take: its plan, estimate and run, the video pass with the vertical window and the
# click rings, the sound pass with the voice chain and the music bed, and the MP4 file it writes.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

add_library(orvane_capture_export STATIC
  ${ORVANE_CAPTURE_NATIVE_DIR}/export_settings.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/export_job.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/export_sink_writer.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/export_video_pass.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/source_reader.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/vertical_crop.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/click_rings.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/audio_chain_filters.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/audio_chain.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/loudness_probe.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/sound_decoder.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/music_bed.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/passage_sound_cutter.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/export_sound_pass.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/export_audio_pass.cpp
)
set_target_properties(orvane_capture_export PROPERTIES AUTOMOC OFF)
target_link_libraries(orvane_capture_export PUBLIC orvane_capture_foundation orvane_capture_video
  orvane_capture_input PkgConfig::LIBAV PkgConfig::CAIRO)

orvane_add_test(capture_export_tests LABELS unit
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_plan_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_crop_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_rings_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_audio_chain_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_audio_bed_test.cpp
  LIBRARIES orvane_capture_export)

# Takes made at test time with the ffmpeg command line and with the take writer.
orvane_add_test(capture_export_media_tests LABELS media
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_run_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_sound_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_audio_media_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/export_sync_test.cpp
  LIBRARIES orvane_capture_export orvane_capture_recording)
