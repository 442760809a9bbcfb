#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <memory>

#include <app/editeur/controleur/tests/controleur_test_support.h>
#include <app/apparence/controles/snapped_slider.h>
#include <app/editeur/panneaux/panneau_proprietes.h>

// A project whose overlay track holds `calque` over a 10-second main video.
inline Projet avecCalque(Element calque) {
  Projet p = projetAvec({clipVideo(QStringLiteral("v"), 10)});
  auto piste = std::make_unique<Piste>(QStringLiteral("s"), TypePiste::superposition);
  piste->elements.push_back(std::make_unique<Element>(std::move(calque)));
  p.pistes.insert(p.pistes.begin(), std::move(piste));
  return p;
}

// A properties panel on a controller holding `p`, with `selection` selected.
struct BancSection {
  DisqueFactice disque;
  std::unique_ptr<ControleurMontage> c;
  std::unique_ptr<PanneauProprietes> panneau;

  BancSection(Projet p, const QString& selection) {
    c = controleurSur(disque, std::move(p), std::chrono::milliseconds(5000));
    c->selectionner(selection);
    panneau = std::make_unique<PanneauProprietes>(*c);
    panneau->resize(300, 900);
    panneau->show();
    QCoreApplication::processEvents();
  }
  // The content of the section answering `reglage`, none when it is not shown.
  template <typename T>
  T* section(const QString& reglage) const {
    auto* s = panneau->section(reglage);
    return s ? qobject_cast<T*>(s->enfant()) : nullptr;
  }
};

// A drag from the middle of `g` to the first point giving `valeur`, through a point between.
inline void glisserVers(SnappedSlider* g, double valeur) {
  int x = -1;
  for (int i = 0; i < g->width() && x < 0; ++i) {
    if (std::abs(g->valueAt(i) - valeur) < 1e-9) x = i;
  }
  ASSERT_GE(x, 0) << valeur;
  const int y = g->height() / 2;
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(g->width() / 2, y));
  QTest::mouseMove(g, QPoint((g->width() / 2 + x) / 2, y));
  QTest::mouseMove(g, QPoint(x, y));
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(x, y));
}
