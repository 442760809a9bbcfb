/*
 * Decides the reply to each request. A path under the control prefix goes to the control endpoint;
 * any other request is noted in the journal when that endpoint is enabled, then compared with the
 * queued instructions. The first match supplies the reply, or only alters how the service's own
 * reply is delivered; with no match, Donnees answers the known files and the rest get 404. The
 * queue and the journal change here without a lock, which relies on the server handing over one
 * request at a time.
 */
#include "routeur.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace {

// The prefixes end with a slash because what follows them is used as a name:
// "/orvane/api/compte.php" leaves "compte.php", and "/controle/journal" leaves "journal".
const QString kApi = QStringLiteral("/orvane/api/");
const QString kTelechargements = QStringLiteral("/orvane/telechargements/");
const QString kControle = QStringLiteral("/controle/");

QByteArray compact(const QJsonObject& objet) { return QJsonDocument(objet).toJson(QJsonDocument::Compact); }

// Takes the object by value so that "ok" can be added to whatever the caller passes; with no
// argument the reply is just {"ok":true}.
Reponse ok(QJsonObject objet = {}) {
  objet.insert(QStringLiteral("ok"), true);
  return Reponse::json(200, compact(objet));
}

Reponse erreurControle(const QString& message) {
  return Reponse::json(400, compact({{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}));
}

// Plain HTML, unlike the JSON errors of the control endpoint. It also answers control paths when
// that endpoint is disabled.
Reponse introuvable() {
  Reponse reponse;
  reponse.statut = 404;
  reponse.entetes.append(Entetes::value_type{"Content-Type", "text/html"});
  reponse.corps = "<html><body><h1>404 Not Found</h1></body></html>";
  return reponse;
}

// Brings a JSON scalar to the text a query or form field would carry, so that 3 in an instruction
// equals "3" in a form and true equals "true". Null, arrays, objects and absent values all give an
// empty string, so they compare equal to a field the request does not have.
QString texteDe(const QJsonValue& valeur) {
  if (valeur.isString()) return valeur.toString();
  if (valeur.isBool()) return valeur.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (valeur.isDouble()) return QString::number(valeur.toDouble(), 'g', QLocale::FloatingPointShortest);
  return {};
}

}  // namespace

std::optional<Consigne> Consigne::lire(const QJsonObject& objet, QString& erreur) {
  Consigne consigne;
  consigne.fichier = objet.value(QStringLiteral("fichier")).toString();
  if (consigne.fichier.isEmpty()) {
    erreur = QStringLiteral("an instruction needs \"fichier\"");
    return std::nullopt;
  }
  // An absent "action" leaves the optional empty and matches every action; an "action" of "" is a
  // value, and matches only requests without one.
  if (objet.contains(QStringLiteral("action"))) consigne.action = objet.value(QStringLiteral("action")).toString();
  consigne.si = objet.value(QStringLiteral("si")).toObject();
  consigne.fois = objet.value(QStringLiteral("fois")).toInt(1);
  if (objet.contains(QStringLiteral("statut"))) consigne.statut = objet.value(QStringLiteral("statut")).toInt();

  // One body source is used: "corps_json" before "corps_base64" before "corps". With none of them
  // `corps` stays unset, which repondre tells apart from an empty body.
  if (objet.contains(QStringLiteral("corps_json"))) {
    const QJsonValue json = objet.value(QStringLiteral("corps_json"));
    QJsonDocument document = json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
    consigne.corps = document.toJson(QJsonDocument::Compact);
    consigne.entetes.append(Entetes::value_type{"Content-Type", "application/json; charset=utf-8"});
  } else if (objet.contains(QStringLiteral("corps_base64"))) {
    consigne.corps = QByteArray::fromBase64(objet.value(QStringLiteral("corps_base64")).toString().toLatin1());
  } else if (objet.contains(QStringLiteral("corps"))) {
    const QString texte = objet.value(QStringLiteral("corps")).toString();
    consigne.corps = objet.value(QStringLiteral("encodage")).toString() == QLatin1String("latin1") ? texte.toLatin1()
                                                                                                   : texte.toUtf8();
  }
  // Applied after the JSON Content-Type above, so the instruction's own headers have the last
  // word. The temporary Reponse is there only to lend its poserEntete to a bare header list.
  const QJsonObject entetes = objet.value(QStringLiteral("entetes")).toObject();
  for (auto it = entetes.begin(); it != entetes.end(); ++it) {
    Reponse tampon;
    tampon.entetes = consigne.entetes;
    tampon.poserEntete(it.key().toLatin1(), it.value().toString().toUtf8());
    consigne.entetes = tampon.entetes;
  }

  const QString faute = objet.value(QStringLiteral("faute")).toString();
  if (faute == QLatin1String("tenir")) {
    consigne.livraison.faute = Reponse::Faute::tenir;
  } else if (faute == QLatin1String("couper")) {
    consigne.livraison.faute = Reponse::Faute::couper;
  } else if (!faute.isEmpty()) {
    // An unknown fault is refused rather than ignored, so that a misspelt instruction does not
    // quietly deliver a normal reply.
    erreur = QStringLiteral("unknown \"faute\": %1").arg(faute);
    return std::nullopt;
  }
  consigne.livraison.octets = objet.value(QStringLiteral("octets")).toInteger(-1);
  consigne.livraison.octetsCorps = objet.value(QStringLiteral("octets_corps")).toInteger(-1);
  consigne.livraison.retardMs = objet.value(QStringLiteral("retard_ms")).toInt(0);
  consigne.livraison.morcele = objet.value(QStringLiteral("morcele")).toBool(false);
  consigne.livraison.sansLongueur = objet.value(QStringLiteral("sans_longueur")).toBool(false);
  // Without "debit" this is an empty object, so both values fall to 0 and the reply is not paced.
  const QJsonObject debit = objet.value(QStringLiteral("debit")).toObject();
  consigne.livraison.gouttes = debit.value(QStringLiteral("octets")).toInteger(0);
  consigne.livraison.intervalleMs = debit.value(QStringLiteral("intervalle_ms")).toInt(0);
  return consigne;
}

Routeur::Routeur(Donnees& donnees, bool controle) : _donnees(donnees), _controle(controle) {}

// All or nothing: the instructions are gathered in `lues` and join the queue only once the whole
// list has been read, so one bad element leaves the queue as it was. A single object counts as a
// list of one.
bool Routeur::ajouter(const QJsonValue& consignes, QString& erreur) {
  const QJsonArray liste = consignes.isArray() ? consignes.toArray() : QJsonArray{consignes};
  QList<Consigne> lues;
  for (const QJsonValue& element : liste) {
    if (!element.isObject()) {
      erreur = QStringLiteral("an instruction is a JSON object");
      return false;
    }
    auto consigne = Consigne::lire(element.toObject(), erreur);
    if (!consigne) return false;
    lues.append(*consigne);
  }
  _consignes += lues;
  return true;
}

// Looks in the query first, then in the body. A multipart body is searched for a part of that name
// without a file name, and is never tried as JSON; a body that does not parse as JSON gives an
// empty string.
QString Routeur::valeur(const Requete& requete, const QString& cle) {
  if (requete.requete.hasQueryItem(cle)) return requete.requete.queryItemValue(cle, QUrl::FullyDecoded);
  if (const auto parties = requete.parties()) {
    for (const Partie& partie : *parties) {
      if (partie.nom == cle && !partie.fichier) return QString::fromUtf8(partie.contenu);
    }
    return {};
  }
  return texteDe(QJsonDocument::fromJson(requete.corps).object().value(cle));
}

// Headers and query fields become JSON object keys, so when a name is repeated the last value
// replaces the earlier ones.
void Routeur::noter(const Requete& requete, const QString& fichier, const QString& action) {
  QJsonObject entetes;
  for (const auto& [nom, valeur] : requete.entetes) entetes.insert(QString::fromLatin1(nom), QString::fromUtf8(valeur));
  QJsonObject requeteQuery;
  for (const auto& [cle, valeur] : requete.requete.queryItems(QUrl::FullyDecoded)) requeteQuery.insert(cle, valeur);
  QJsonObject entree{{QStringLiteral("methode"), QString::fromLatin1(requete.methode)},
                     {QStringLiteral("chemin"), requete.chemin},
                     {QStringLiteral("requete"), requeteQuery},
                     {QStringLiteral("fichier"), fichier},
                     {QStringLiteral("action"), action},
                     {QStringLiteral("entetes"), entetes},
                     {QStringLiteral("taille"), requete.corps.size()}};
  if (const auto parties = requete.parties()) {
    QJsonArray liste;
    for (const Partie& partie : *parties) {
      QJsonObject p{{QStringLiteral("nom"), partie.nom},
                    {QStringLiteral("type"), QString::fromLatin1(partie.type)},
                    {QStringLiteral("taille"), partie.contenu.size()}};
      // An uploaded file is kept as its size and digest only, enough for a test to check what
      // arrived without the journal holding its bytes.
      if (partie.fichier) {
        p.insert(QStringLiteral("fichier"), *partie.fichier);
        p.insert(QStringLiteral("sha256"), QString::fromLatin1(QCryptographicHash::hash(partie.contenu, QCryptographicHash::Sha256).toHex()));
      } else {
        p.insert(QStringLiteral("texte"), QString::fromUtf8(partie.contenu));
      }
      liste.append(p);
    }
    entree.insert(QStringLiteral("parties"), liste);
  } else {
    entree.insert(QStringLiteral("corps"), QString::fromUtf8(requete.corps));
  }
  _journal.append(entree);
}

Reponse Routeur::repondre(const Requete& requete) {
  if (requete.chemin.startsWith(kControle)) return _controle ? controler(requete) : introuvable();

  QString fichier;
  if (requete.chemin.startsWith(kApi)) {
    fichier = requete.chemin.mid(kApi.size());
  } else if (requete.chemin.startsWith(kTelechargements)) {
    fichier = QStringLiteral("telechargement");
  }
  const QString action = requete.requete.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
  // Only the control endpoint reads the journal; without it, nothing piles up request after request.
  if (_controle) noter(requete, fichier, action);
  const QStringList connus{QStringLiteral("compte.php"), QStringLiteral("contacts.php"), QStringLiteral("versions.php"),
                           QStringLiteral("admin.php"), QStringLiteral("telechargement")};
  // Checked only when the service's own reply is needed, so an instruction can also answer for a
  // file the service does not know.
  const bool connu = connus.contains(fichier);

  for (qsizetype i = 0; i < _consignes.size(); ++i) {
    Consigne& consigne = _consignes[i];
    if (consigne.fichier != fichier || (consigne.action && *consigne.action != action)) continue;
    bool correspond = true;
    for (auto it = consigne.si.begin(); it != consigne.si.end() && correspond; ++it) {
      correspond = valeur(requete, it.key()) == texteDe(it.value());
    }
    if (!correspond) continue;

    Reponse reponse;
    // Either one is enough: a status alone gives an empty body, and a body alone gives status 200.
    if (consigne.statut || consigne.corps) {
      reponse.statut = consigne.statut.value_or(200);
      reponse.corps = consigne.corps.value_or(QByteArray());
    } else {
      reponse = connu ? _donnees.traiter(requete, fichier, action) : introuvable();
    }
    for (const auto& [nom, valeurEntete] : consigne.entetes) reponse.poserEntete(nom, valeurEntete);
    // Copied field by field because the status, headers and body in `livraison` are unused
    // defaults that would overwrite the reply. It refers into the queue, so it must be read before
    // the instruction is removed.
    const Reponse& livraison = consigne.livraison;
    reponse.faute = livraison.faute;
    reponse.octets = livraison.octets;
    reponse.octetsCorps = livraison.octetsCorps;
    reponse.retardMs = livraison.retardMs;
    reponse.morcele = livraison.morcele;
    reponse.sansLongueur = livraison.sansLongueur;
    reponse.gouttes = livraison.gouttes;
    reponse.intervalleMs = livraison.intervalleMs;
    // A count of 2 serves one request, drops to 1, serves another and is removed at 0. An
    // instruction that starts at 0 or less is not counted down and stays queued.
    if (consigne.fois > 0 && --consigne.fois == 0) _consignes.removeAt(i);
    return reponse;
  }
  return connu ? _donnees.traiter(requete, fichier, action) : introuvable();
}

Reponse Routeur::controler(const Requete& requete) {
  const QString quoi = requete.chemin.mid(kControle.size());
  const bool post = requete.methode == "POST";
  if (quoi == QLatin1String("journal") && !post) return ok({{QStringLiteral("requetes"), _journal}});
  if (quoi == QLatin1String("codes") && !post) return ok({{QStringLiteral("codes"), _donnees.codes()}});
  if (quoi == QLatin1String("donnees") && !post) return ok(_donnees.exporter());
  if (!post) return introuvable();

  QJsonParseError analyse{};
  const QJsonDocument document = QJsonDocument::fromJson(requete.corps, &analyse);
  // Handled before the parse error is looked at, so a reset works with an empty body.
  if (quoi == QLatin1String("reinitialiser")) {
    _consignes.clear();
    _journal = QJsonArray();
    _donnees.vider();
    return ok();
  }
  if (analyse.error != QJsonParseError::NoError) return erreurControle(QStringLiteral("the body is not JSON"));
  if (quoi == QLatin1String("consigne")) {
    QString erreur;
    const QJsonValue valeurs = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (!ajouter(valeurs, erreur)) return erreurControle(erreur);
    // The count is that of the whole queue, including instructions left from earlier calls.
    return ok({{QStringLiteral("consignes"), _consignes.size()}});
  }
  if (quoi == QLatin1String("compte")) {
    const QString erreur = _donnees.creerCompte(document.object());
    return erreur.isEmpty() ? ok() : erreurControle(erreur);
  }
  return introuvable();
}
