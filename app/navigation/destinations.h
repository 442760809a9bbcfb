#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The screens a screen opens in a folder it does not include. The start-up, which builds the root
// from every folder, gives them once; a screen opens them through here on the navigator nearest to
// `depuis`. Each opening completes when the user left what it showed, and fails when the start-up
// gave none.
class DestinationsOrvane {
 public:
  struct Ouvertures {
    // The editor: its project home with no videos, else a new project of them (`metadonnees`:
    // recording → its metadata file).
    std::function<QCoro::Task<>(QWidget* depuis, QStringList videos, QHash<QString, QString> metadonnees)> montage;
    std::function<QCoro::Task<>(QWidget* depuis)> administration;  // the administration console
  };

  void installer(Ouvertures ouvertures) { _ouvertures = std::move(ouvertures); }

  QCoro::Task<> montage(QWidget* depuis, QStringList videos = {}, QHash<QString, QString> metadonnees = {}) const;
  QCoro::Task<> administration(QWidget* depuis) const;

 private:
  Ouvertures _ouvertures;
};

extern DestinationsOrvane destinationsOrvane;
