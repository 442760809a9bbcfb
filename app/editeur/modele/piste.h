#pragma once

#include "element.h"
#include "enumerations.h"
#include "json_montage.h"

#include <QString>

#include <memory>
#include <vector>

// One track: an ordered list of clips it owns. Clips are held by pointer so that a clip found by
// its id stays where it is while the lists around it change.
struct Piste {
  QString id;
  TypePiste type = TypePiste::superposition;
  std::vector<std::unique_ptr<Element>> elements;
  bool muette = false;
  bool masquee = false;
  bool verrouillee = false;

  Piste(QString identifiant, TypePiste genre) : id(std::move(identifiant)), type(genre) {}

  void toJson(EcrivainJson& sortie) const;
  // Throws ErreurLectureProjet on the malformed shapes of the read rules.
  static std::unique_ptr<Piste> fromJson(ValeurJson carte);

  // The largest end of its clips, from 0.
  double fin() const;
};
