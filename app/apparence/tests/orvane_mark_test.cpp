/*
 * Renders the mark off screen and compares single pixels with expected colours. The 512-pixel
 * drawing is the reference: the tests at 64 and 128 pixels read the same places, scaled down. The
 * last two tests go through the widget, under both themes, and through the program's icon.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <app/apparence/mark_painter.h>
#include <app/apparence/orvane_mark.h>
#include <app/test_support/ui_test_support.h>

namespace {

// A new QImage holds undefined pixels, so the transparent fill has to come first: the checks for
// alpha 0 rely on it.
QImage peindre(double cote, const QColor& accent) {
  QImage image(static_cast<int>(cote), static_cast<int>(cote), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  MarkPainter::paint(painter, cote, accent);
  return image;
}

const QColor kAccent = QColor::fromRgba(MarkPainter::kAccentSombre);

struct Point {
  const char* name;
  int x;
  int y;
  QRgb attendu;  // 0: transparent
};

void PrintTo(const Point& c, std::ostream* out) { *out << c.name; }

class Marque512 : public testing::TestWithParam<Point> {};

TEST_P(Marque512, DrawsTheUnitSquareAsIs) {
  // Painted once and shared by the points, since the parameter only changes which pixel is read.
  static const QImage image = peindre(512, kAccent);
  const Point& point = GetParam();
  const QColor pixel = image.pixelColor(point.x, point.y);
  // A fully transparent pixel has no meaningful colour, so only its alpha is compared.
  if (point.attendu == 0) {
    EXPECT_EQ(pixel.alpha(), 0);
  } else {
    // Un-premultiplying a part-covered pixel may move a channel by one.
    const QColor attendu = QColor::fromRgba(point.attendu);
    EXPECT_EQ(pixel.alpha(), attendu.alpha());
    EXPECT_NEAR(pixel.red(), attendu.red(), 1) << std::hex << pixel.rgba();
    EXPECT_NEAR(pixel.green(), attendu.green(), 1) << std::hex << pixel.rgba();
    EXPECT_NEAR(pixel.blue(), attendu.blue(), 1) << std::hex << pixel.rgba();
  }
}

// The back square's outline is the accent at 45 %: un-premultiplied, alpha 115 of the accent.
constexpr QRgb kContour = (115u << 24) | (0x7C5CFFu & 0xFFFFFF);

// Several points sit on either side of an edge. The outline's outer edge is at 103, so y = 104 is
// painted and y = 100 is blank; on the row y = 307 the triangle's tip lies between x = 350 and x =
// 372.
INSTANTIATE_TEST_SUITE_P(
    Points, Marque512,
    testing::Values(Point{"outside", 60, 60, 0}, Point{"inside_the_outline", 150, 150, 0},
                    Point{"outline_top", 250, 118, kContour}, Point{"outline_left", 118, 250, kContour},
                    Point{"outline_outer_edge", 250, 104, kContour}, Point{"past_the_outline", 250, 100, 0},
                    Point{"front_square", 220, 220, 0xFF7C5CFF}, Point{"front_below_tip", 380, 390, 0xFF7C5CFF},
                    Point{"triangle", 300, 300, 0xFF1A1A24}, Point{"near_the_tip", 350, 307, 0xFF1A1A24},
                    Point{"right_of_the_tip", 372, 307, 0xFF7C5CFF}, Point{"past_front", 410, 300, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Marque, At64PixelsIsTheSameDrawingScaledByAnEighth) {
  const QImage image = peindre(64, kAccent);
  // The outline now spans 12.875 to 16.625 across its left side, 3.75 pixels.
  EXPECT_EQ(image.pixelColor(11, 31).alpha(), 0);
  // Only pixels 13, 14 and 15 are fully covered by the span. Pixels 12 and 16 are covered in part,
  // so their alpha is not checked.
  for (int x = 13; x <= 15; ++x) EXPECT_NEAR(image.pixelColor(x, 31).alpha(), 115, 3) << x;
  EXPECT_EQ(image.pixelColor(18, 31).alpha(), 0);
  // Pixel 27 covers 216 to 224 of the 512 drawing, around the front square's point at 220; pixel
  // 37 covers 296 to 304, around the triangle's point at 300.
  EXPECT_EQ(image.pixelColor(27, 27).rgba(), 0xFF7C5CFFu);
  EXPECT_EQ(image.pixelColor(37, 37).rgba(), 0xFF1A1A24u);
}

// One widget is grabbed under both themes, so a colour fixed at construction would fail. At 128
// pixels the scale is a quarter: 55 stands for 220 and 75 for 300.
TEST(Marque, ThePaletteChangesTheSquaresNotTheTriangle) {
  OrvaneMark marque(128);
  EXPECT_EQ(marque.size(), QSize(128, 128));
  orvane_ui_test::poserTheme(false);
  const QImage sombre = marque.grab().toImage();
  orvane_ui_test::poserTheme(true);
  const QImage clair = marque.grab().toImage();
  EXPECT_EQ(sombre.pixelColor(55, 55).rgba(), 0xFF7C5CFFu);
  EXPECT_EQ(clair.pixelColor(55, 55).rgba(), 0xFF6A48F0u);
  EXPECT_EQ(sombre.pixelColor(75, 75).rgba(), 0xFF1A1A24u);
  EXPECT_EQ(clair.pixelColor(75, 75).rgba(), 0xFF1A1A24u);
}

TEST(Marque, TheProgramsIconHoldsEverySize) {
  const QIcon icone = orvaneMarkIcon();
  QList<QSize> tailles;
  for (const int cote : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) tailles.append(QSize(cote, cote));
  // The lists are compared in order, so the icon has to report its sizes from smallest to largest.
  EXPECT_EQ(icone.availableSizes(), tailles);
  EXPECT_EQ(icone.pixmap(64).toImage().pixelColor(27, 27).rgba(), 0xFF7C5CFFu);
}

}  // namespace
