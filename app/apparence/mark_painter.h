#pragma once

#include <QColor>
#include <QIcon>

class QPainter;

// Draws the product mark in a square of `size` pixels from the painter's origin: two overlapping
// rounded squares, the back one outlined and the front one filled, with a rounded play triangle.
// Needs only Qt Gui, so that the program can make its window icon before the application loads.
class MarkPainter {
 public:
  static constexpr QRgb kAccentSombre = 0xFF7C5CFF;
  static constexpr QRgb kAccentClair = 0xFF6A48F0;
  static constexpr QRgb kEncre = 0xFF1A1A24;  // the triangle, in both palettes

  static void paint(QPainter& painter, double size, const QColor& accent);
};

// The mark as the program's icon, at 16, 20, 24, 32, 40, 48, 64, 96, 128 and 256 pixels.
QIcon orvaneMarkIcon(const QColor& accent = QColor::fromRgba(MarkPainter::kAccentSombre));
