#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include "environnement_montage.h"
#include "fenetre_montage.h"

class QWidget;

// The name of a project made from a recording: its file name without the extension.
QString nomProjetPour(const QString& video);

// The one door into the editor, from a screen: with no videos the project home, else the editor on
// a new project of those videos (`metadonnees`: recording → its metadata file). The main window is
// maximised meanwhile and restored afterwards when this call maximised it. Completes when the user
// left; a failure to open passes on after the window was restored.
QCoro::Task<> ouvrirMontage(QWidget* contexte, QStringList videos = {}, QHash<QString, QString> metadonnees = {},
                            FenetreMontage fenetre = FenetreMontage::plugin(), EnvironnementMontage environnement = {});
