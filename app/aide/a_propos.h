#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

// Shows the about sheet from the bottom of the window that holds `contexte`, modal, and completes
// when it is closed. Never fails.
QCoro::Task<> ouvrirAPropos(QWidget* contexte);

// Opens an address in the user's external application (browser, mail program). An address that
// does not parse, a refusal or a failure of the opener is swallowed.
QCoro::Task<> ouvrirLien(QString adresse);

// What ouvrirLien hands a parsed address to; true when it was opened.
using OuvreurLiens = std::function<bool(const QUrl&)>;
// Puts an opener in place of the current one and answers the one it replaces; an empty opener
// stands for the platform's (QDesktopServices::openUrl). Tests put one that only records.
OuvreurLiens remplacerOuvreurLiens(OuvreurLiens ouvreur);

// The support mail link of an address: a "mailto" address built by QUrl, so that nothing in the
// address can add headers; none when the address fails ContactsOrvane::adresseValable.
std::optional<QUrl> lienMessagerie(const QString& adresse);
