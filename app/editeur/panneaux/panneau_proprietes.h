#pragma once

#include <app/apparence/controles/animated_fraction.h>

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class ControleurMontage;
class Element;
class QScrollArea;
class Petit;
class ThemedText;
class QVBoxLayout;

// The frame of one clip setting: it answers the editor's requests for its setting
// (`ControleurMontage::demandeReglage`) by scrolling into view and lighting up for 1.6 s.
class SectionReglage : public QWidget {
  Q_OBJECT

 public:
  SectionReglage(ControleurMontage& controleur, QString reglage, QWidget* enfant, QWidget* parent = nullptr);
  const QString& reglage() const { return _reglage; }
  bool enEvidence() const { return _enEvidence; }
  // How far the frame has gone towards its highlighted look, from 0 to 1.
  double eclat() const { return _eclat.value(); }
  QWidget* enfant() const { return _enfant; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _surDemande();

  ControleurMontage& _c;
  QString _reglage;
  QWidget* _enfant;
  bool _enEvidence = false;
  bool _premiereImage = true;
  QTimer _extinction;
  AnimatedFraction _eclat{*this, false, 250};
};

// The right-hand panel of the editor: the selected clip's settings, or the project's when nothing
// is selected. After a change of the project it shows the new values in the controls it has; it
// builds new ones only when the selection changes, so that a control in use stays under the
// pointer.
class PanneauProprietes : public QWidget {
  Q_OBJECT

 public:
  explicit PanneauProprietes(ControleurMontage& controleur, QWidget* parent = nullptr);

  QString titre() const;
  QWidget* corps() const { return _corps; }
  QScrollArea* defilement() const { return _defilement; }
  // The section answering `reglage`, none when it is not shown.
  SectionReglage* section(const QString& reglage) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _actualiser();
  QString _cle() const;
  QWidget* _construireCorps();

  ControleurMontage& _c;
  QScrollArea* _defilement;
  QVBoxLayout* _pile;
  ThemedText* _icone;
  ThemedText* _titre;
  Petit* _fermer;
  QWidget* _corps = nullptr;
  QString _cleCorps;
  std::function<void()> _actualiserCorps;
};
