#pragma once

// The one place that keeps the preview's sound, its pictures and the playhead in step: the sound
// clock as the server reads it, what a picture's start takes, the tolerances, and every comparison
// of one with another. The engine and the players ask it; none of them compares on its own.

#include <cstdint>
#include <optional>

class VoixSon;

class SynchroLecture {
 public:
  // A clip's sound heard further than this from its own picture is placed again; so is a sound
  // that a seek of its picture left this far from the new place.
  static constexpr double kEcartSonImageMax = 0.04;
  // Within this drift a playing picture, or a sound alone, runs on uncorrected from the playhead.
  static constexpr double kDeriveMax = 0.4;
  // Picture corrections come this far apart at least.
  static constexpr std::int64_t kEcartRecalagesMs = 1200;
  // A paused picture is moved only when further than this from its place.
  static constexpr double kToleranceArret = 0.015;

  // The sound clock: seconds in the file of what `voix` sounds now, as the server last told which
  // frame of the mix it plays; none before its start is heard or with no stream.
  static std::optional<double> sonEntendu(const VoixSon& voix);
  // Places `voix` again so that `secondes` is heard now, by the same clock.
  static void recaler(VoixSon& voix, double secondes);
  // Pauses `voix` where it is heard now, by the same clock.
  static void arreter(VoixSon& voix);

  // The start instants, on the voices' clock (nanosecondes()). A voice started with pictures whose
  // start takes `delaiImage` seconds is heard from when they come out, not before.
  static std::int64_t departSon(double delaiImage);
  // When such a picture must be started to come out with the first sound of `voix`; none while
  // that sound is not mixed yet.
  static std::optional<std::int64_t> departImage(const VoixSon& voix, double delaiImage);

  // What a picture's start took the last time any player measured it, in seconds: a player that
  // never started takes it as its own. Any thread.
  static double delaiImage();
  static void noterDelaiImage(double secondes);

  // The comparisons, each in seconds of the file.
  // The sound heard strays from the picture on screen.
  static bool sonLoinDeLImage(std::optional<double> son, double image);
  // A sound alone strays from the playhead's place in its file, round it when it loops (`tour`,
  // the file's length, positive).
  static bool sonLoinDeLaTete(std::optional<double> son, double tete, std::optional<double> tour);
  // A playing picture strays from the playhead.
  static bool imageLoinDeLaTete(double image, double tete);
  // A paused picture is not on its place.
  static bool imagePasEnPlace(double image, double place);
};
