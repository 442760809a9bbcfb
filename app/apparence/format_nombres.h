#pragma once

#include <QString>

// Numbers as the application's texts show them: a fixed number of decimals, no grouping of
// thousands whatever the locale, and a comma (or, for the few texts that want one, a point).
QString nombreVirgule(double valeur, int decimales);
QString nombrePoint(double valeur, int decimales);
