#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QWidget;

// How the editor's entry reaches the main window's size: through the capture plugin, or a test's.
struct FenetreMontage {
  std::function<QCoro::Task<bool>()> estMaximisee;
  std::function<QCoro::Task<bool>()> basculer;  // maximised <-> restored

  static FenetreMontage plugin();
};

// Opens the editor from a screen and completes when the user leaves it. With no videos: its home,
// in a maximised window, restored afterwards when this call maximised it (size failures ignored).
QCoro::Task<> ouvrirMontage(QWidget* contexte, QStringList videos = {}, QVariantMap metadonnees = {},
                            FenetreMontage fenetre = FenetreMontage::plugin());
