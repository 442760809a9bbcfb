# The take preview and the music auditioner: libavformat/libavcodec decoding, libswscale through the
# video converter, libswresample, and sound through libpulse.
add_library(orvane_capture_preview STATIC
  ${ORVANE_CAPTURE_NATIVE_DIR}/preview_rules.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/media_decoder.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/pulse_playback.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/preview_playback.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/preview_player.cpp
  ${ORVANE_CAPTURE_NATIVE_DIR}/music_auditioner.cpp
)
set_target_properties(orvane_capture_preview PROPERTIES AUTOMOC OFF)
target_link_libraries(orvane_capture_preview PUBLIC orvane_capture_foundation orvane_capture_video
  orvane_capture_audio orvane_engine_core PkgConfig::LIBAV)

orvane_add_test(preview_rules_tests LABELS unit
  SOURCES ${ORVANE_CAPTURE_NATIVE_DIR}/tests/preview_rules_test.cpp
  LIBRARIES orvane_capture_preview)

# Players on a headless engine, spoken to over their channels; clips made with the ffmpeg command
# line. Without a sound server the previews play silent by the clock; with one (the null sink of
# the test session) their sound clock drives them, and the auditioner is heard on the sink.
orvane_add_test(preview_media_tests LABELS media
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/preview_player_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/preview_music_test.cpp
  LIBRARIES orvane_capture_preview)
orvane_add_test(preview_audio_tests LABELS audio
  SOURCES
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/preview_player_test.cpp
    ${ORVANE_CAPTURE_NATIVE_DIR}/tests/preview_music_test.cpp
  LIBRARIES orvane_capture_preview)
target_compile_definitions(preview_audio_tests PRIVATE ORVANE_PREVIEW_WITH_SOUND=1)
