#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;
class QLabel;

// Whether the editor's guided tour was seen: the preference "montage.decouverte.v1". A store that
// cannot be read counts the tour as seen, so that a broken store never shows it.
class MemoireDecouverte {
 public:
  using Preferences = std::function<std::unique_ptr<QSettings>()>;
  static inline const QString kCle = QStringLiteral("montage.decouverte.v1");

  explicit MemoireDecouverte(Preferences preferences = {});
  QCoro::Task<bool> dejaVue() const;
  QCoro::Task<> marquerVue() const;

 private:
  Preferences _preferences;
};

struct EtapeDecouverte {
  QPointer<QWidget> cible;  // the control pointed at
  QString titre;
  QString texte;
};

// The card's top-left corner in an overlay of `largeur` × `hauteur`, beside the target when there is
// one: below it, or above when there is no room, never closer than 12 to an edge.
QPointF placerCarte(double largeur, double hauteur, const std::optional<QRectF>& cible);

// The veil over the screen under the tour, with a rounded hole around the target.
class VoileDecouverte : public QWidget {
  Q_OBJECT

 public:
  explicit VoileDecouverte(QWidget* parent = nullptr);
  void fixerTrou(std::optional<QRectF> trou);
  const std::optional<QRectF>& trou() const { return _trou; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<QRectF> _trou;
};

// The tour over the whole editor: the veil that takes every tap, and the card of the step shown.
class CoucheDecouverte : public QWidget {
  Q_OBJECT

 public:
  CoucheDecouverte(std::vector<EtapeDecouverte> etapes, std::function<void()> onSuivant, std::function<void()> onFin,
                   QWidget* parent);
  void montrerEtape(int index);
  int index() const { return _index; }
  QWidget* carte() const { return _carte; }
  VoileDecouverte* voile() const { return _voile; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void _placer();

  std::vector<EtapeDecouverte> _etapes;
  std::function<void()> _onSuivant;
  std::function<void()> _onFin;
  int _index = 0;
  VoileDecouverte* _voile;
  QWidget* _carte;
  QLabel* _compteur;
  QLabel* _titre;
  QLabel* _texte;
  QWidget* _passer;
  class BoutonPanneau* _suivant;
};
