#pragma once

namespace orvane::runner {

inline constexpr int kLogicalWidth = 520;
inline constexpr int kLogicalHeight = 800;
inline constexpr int kMinimumWidth = 460;
inline constexpr int kMinimumHeight = 620;

struct WorkArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct WindowPlacement {
  int x = 0;  // physical pixels
  int y = 0;
  int logical_width = 0;
  int logical_height = 0;
  int physical_width = 0;
  int physical_height = 0;
};

// number * numerator / denominator, rounded half away from zero; -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);

// The main window's first size and place: 520 x 800 logical pixels, shortened to fit the work
// area less 12 pixels (never below 620), centred. `work_area` is in physical pixels.
WindowPlacement PlaceMainWindow(const WorkArea& work_area, int dpi);

}  // namespace orvane::runner
