#pragma once

#include <QString>

class Hint;
class QWidget;

// Pieces shared by the recorder's full-page settings screens (export, music).

// A column of panels 14 pixels apart that takes the width its layout gives it, whatever its
// content would like: columns side by side share the width by their stretch alone.
QWidget* settingsColumn(QWidget* parent);

// A gap of fixed height inside a panel.
QWidget* fixedGap(int height);

// A hint that tests and rebuilds find by its name.
Hint* namedHint(const QString& name, const QString& text = QString());
