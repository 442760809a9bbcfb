#include "format_nombres.h"

namespace {

QString fixe(double valeur, int decimales) {
  // QString::number never groups and never reads the locale.
  QString texte = QString::number(valeur, 'f', qMax(0, decimales));
  // A value that rounds to zero shows no sign.
  if (texte.startsWith(u'-') && texte.count(u'0') == texte.size() - 1 - texte.count(u'.')) texte.remove(0, 1);
  return texte;
}

}  // namespace

QString nombreVirgule(double valeur, int decimales) { return fixe(valeur, decimales).replace(u'.', u','); }

QString nombrePoint(double valeur, int decimales) { return fixe(valeur, decimales); }
