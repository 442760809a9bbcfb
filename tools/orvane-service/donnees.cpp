/*
 * Holds the accounts, sessions, one-time codes, published versions and unfinished uploads of the
 * service in memory, and answers its HTTP requests from them. traiter() routes a request to
 * downloads, the two GET pages, the chunk upload, the account actions or the administrator
 * actions, and porteur() turns a bearer token into an account wherever a session is needed.
 * Changes that must outlive a restart end in sauver(), which rewrites the whole state file when a
 * folder is set, and charger() reads it back at construction. Codes and uploads stay in memory. A
 * release goes through version_debut, version_morceau and version_fin, in that order.
 */
#include "donnees.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>

namespace {

// The PBKDF2 round count is not stored with an account, so changing it makes the password of each
// account already saved stop matching.
constexpr int kIterations = 20000;
constexpr int kEssaisMax = 5;
constexpr qint64 kMorceauMax = 4 * 1024 * 1024;
// At 4 MiB a chunk, a file of the full 2 GiB takes 512 chunks.
constexpr qint64 kTailleMax = 2LL * 1024 * 1024 * 1024;
// The platform of the program this service stands beside: the one --offrir publishes for.
const QString kPlateformeOfferte = QStringLiteral("linux");

QByteArray texteJson(const QJsonObject& objet) { return QJsonDocument(objet).toJson(QJsonDocument::Compact); }

// The ok flag is inserted last, so it replaces an ok that the caller may have put in the object.
Reponse succes(QJsonObject objet = {}) {
  objet.insert(QStringLiteral("ok"), true);
  return Reponse::json(200, texteJson(objet));
}

// The status defaults to 200, so a client has to read ok, not the HTTP status, to recognise a
// refusal. The code is meant for programs and the message for the user.
Reponse refus(const QString& code, const QString& message, int statut = 200) {
  return Reponse::json(statut, texteJson({{QStringLiteral("ok"), false},
                                          {QStringLiteral("erreur"), code},
                                          {QStringLiteral("message"), message}}));
}

// A first or last name is kept to this many UTF-16 units; the application's fields hold no more.
constexpr qsizetype kNomMax = 100;

bool nomsGardables(const QString& prenom, const QString& nom) { return prenom.size() <= kNomMax && nom.size() <= kNomMax; }

Reponse refusNomsLongs() {
  return refus(QStringLiteral("champs"), QStringLiteral("Le prénom et le nom comptent au plus 100 caractères."));
}

Reponse refusSession() {
  return refus(QStringLiteral("session"), QStringLiteral("Votre session a expiré. Reconnectez-vous."), 401);
}

// Reads a field as text whether the client sent a string or a number: 123456 and "123456" give the
// same result. A missing, null or boolean field gives an empty string, so callers test for
// emptiness rather than presence.
QString champ(const QJsonObject& champs, const char* cle) {
  const QJsonValue valeur = champs.value(QLatin1String(cle));
  if (valeur.isString()) return valeur.toString();
  if (valeur.isDouble()) return QString::number(valeur.toInteger());
  return {};
}

// Accepts a whole number or its text form: 3.0 gives 3, " 12 " gives 12, and 3.5 gives nothing. A
// missing field reads as empty text and gives nothing too, which lets each caller choose its own
// default with value_or.
std::optional<qint64> entier(const QJsonValue& valeur) {
  if (valeur.isDouble()) {
    const double d = valeur.toDouble();
    if (d == static_cast<double>(static_cast<qint64>(d))) return static_cast<qint64>(d);
    return std::nullopt;
  }
  bool ok = false;
  const qint64 n = valeur.toString().trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Accepts true, 1, "1" and "true"; other values, a missing field included, count as false.
bool vrai(const QJsonValue& valeur) {
  return (valeur.isBool() && valeur.toBool()) || (valeur.isDouble() && valeur.toDouble() == 1.0) ||
         valeur.toString() == QLatin1String("1") || valeur.toString() == QLatin1String("true");
}

bool adresseValable(const QString& email) {
  static const QRegularExpression regle(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]{2,}$"));
  return regle.match(email).hasMatch();
}

// Sessions are stored and looked up by this hash, so the token itself is not kept. ouvrirSession()
// and porteur() must both use it, or no token would match.
QByteArray empreinteJeton(const QString& jeton) {
  return QCryptographicHash::hash(jeton.toUtf8(), QCryptographicHash::Sha256);
}

// One text for a wrong code, an expired code and, in a password reset, an unknown address, so the
// answers read alike.
const QString kMessageCode = QStringLiteral("Code incorrect ou expiré.");

}  // namespace

Donnees::Donnees(Reglages reglages) : _reglages(std::move(reglages)) {
  // Later calls to annoncer are made without a test, so an unset one is replaced by a callback
  // that does nothing.
  if (!_reglages.annoncer) _reglages.annoncer = [](const QString&) {};
  charger();
}

// Takes its bytes from the system's random generator and returns two hex digits for each: 32 bytes
// give 64 characters.
QString Donnees::aleatoireHex(int octets) {
  QByteArray donnees(octets, Qt::Uninitialized);
  for (auto& octet : donnees) octet = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(donnees.toHex());
}

QByteArray Donnees::deriver(const QString& motDePasse, const QByteArray& sel) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, motDePasse.toUtf8(), sel, kIterations, 32);
}

// Formats in UTC without a zone mark. An invalid date, such as that of an account never seen,
// gives an empty string.
QString Donnees::date(const QDateTime& moment) {
  return moment.isValid() ? moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The address is matched without regard to case or surrounding spaces. The pointer leads into
// _comptes, so it must not be kept across an append to that list or a call to vider().
Donnees::Compte* Donnees::parEmail(const QString& email) {
  const QString cherche = email.trimmed();
  for (Compte& compte : _comptes) {
    if (compte.email.compare(cherche, Qt::CaseInsensitive) == 0) return &compte;
  }
  return nullptr;
}

Donnees::Compte* Donnees::parId(qint64 id) {
  for (Compte& compte : _comptes) {
    if (compte.id == id) return &compte;
  }
  return nullptr;
}

// Finds the account behind the request's bearer token, or returns nullptr when the header is
// missing, the token is unknown or revoked, or the account is gone or blocked. If trouvee is given
// it receives the session, and it is left untouched on failure.
Donnees::Compte* Donnees::porteur(const Requete& requete, Session** trouvee) {
  const QByteArray autorisation = requete.entete("Authorization");
  if (!autorisation.startsWith("Bearer ")) return nullptr;
  const QByteArray jeton = empreinteJeton(QString::fromUtf8(autorisation.mid(7).trimmed()));
  for (Session& session : _sessions) {
    if (session.jeton != jeton || session.revoquee) continue;
    Compte* compte = parId(session.compte);
    // Blocking is checked here on each request instead of revoking sessions, so a blocked
    // account's tokens work again once it is unblocked.
    if (compte == nullptr || compte->bloque) return nullptr;
    // These dates change in memory; the account's one reaches the disk with the next sauver().
    session.vuLe = compte->vuLe = QDateTime::currentDateTimeUtc();
    if (trouvee != nullptr) *trouvee = &session;
    return compte;
  }
  return nullptr;
}

// Makes a six-digit code valid for 15 minutes and passes it to annoncer. The key joins the purpose
// and the lower-cased address, so a new code for the same pair replaces the old one and resets its
// count of wrong tries.
QString Donnees::nouveauCode(const QString& objet, const QString& email, const QString& cible) {
  // Padding keeps the leading zeros: 42 becomes 000042.
  const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
  _codes.insert(objet + u' ' + email.toLower(), Code{code, cible, QDateTime::currentDateTimeUtc().addSecs(15 * 60), 0});
  _reglages.annoncer(QStringLiteral("code %1 for %2 (%3)").arg(code, cible.isEmpty() ? email : cible, objet));
  return code;
}

// Checks a code and uses it up on success. Returns an empty string when it is right, otherwise the
// error code for the reply. A caller should finish its other checks first, because a code that was
// accepted cannot be presented again.
QString Donnees::verifierCode(const QString& objet, const QString& email, const QString& code, QString* cible) {
  const QString cle = objet + u' ' + email.toLower();
  auto trouve = _codes.find(cle);
  if (trouve == _codes.end() || trouve->expire < QDateTime::currentDateTimeUtc()) return QStringLiteral("code_invalide");
  // The fifth wrong try still answers code_invalide and brings the count to 5. From the sixth on
  // the answer is trop_essais, even for the right code, until a new code is made.
  if (trouve->essais >= kEssaisMax) return QStringLiteral("trop_essais");
  if (trouve->code != code.trimmed()) {
    ++trouve->essais;
    return QStringLiteral("code_invalide");
  }
  if (cible != nullptr) *cible = trouve->cible;
  _codes.erase(trouve);
  return {};
}

// Lists WhatsApp first when the account has a phone number. E-mail is always there, since an
// account cannot be created without an address.
QStringList Donnees::canaux(const Compte& compte) const {
  QStringList liste;
  if (!compte.telephone.isEmpty()) liste.append(QStringLiteral("whatsapp"));
  liste.append(QStringLiteral("email"));
  return liste;
}

// The account as its owner's application sees it. The salt, the password hash and the blocked flag
// are left out.
QJsonObject Donnees::etat(const Compte& compte) const {
  return {{QStringLiteral("compte"),
           QJsonObject{{QStringLiteral("civilite"), compte.civilite},
                       {QStringLiteral("prenom"), compte.prenom},
                       {QStringLiteral("nom"), compte.nom},
                       {QStringLiteral("email"), compte.email},
                       {QStringLiteral("telephone"), compte.telephone},
                       {QStringLiteral("admin"), compte.admin}}}};
}

// Creates a session and returns its token, which appears in this reply alone because the session
// keeps just its hash. It also saves the whole state, so callers that changed the account
// beforehand, such as confirmer_compte and reinitialiser, need no sauver() of their own.
Reponse Donnees::ouvrirSession(Compte& compte, const Champs& champs) {
  const QString jeton = aleatoireHex(32);
  Session session;
  session.jeton = empreinteJeton(jeton);
  session.compte = compte.id;
  session.machineId = champ(champs, "machine_id");
  session.machineNom = champ(champs, "machine_nom");
  session.plateforme = champ(champs, "plateforme");
  session.versionApp = champ(champs, "version_app");
  session.creeLe = session.vuLe = compte.vuLe = QDateTime::currentDateTimeUtc();
  _sessions.append(session);
  sauver();
  return succes({{QStringLiteral("jeton"), jeton}, {QStringLiteral("etat"), etat(compte)}});
}

// Picks the handler from the file name, then the method and the action. The order of the tests
// matters: downloads come before any method check, and the two GET pages before the rule that the
// rest must be POST.
Reponse Donnees::traiter(const Requete& requete, const QString& fichier, const QString& action) {
  const bool post = requete.methode == "POST";
  if (fichier == QLatin1String("telechargement")) return telecharger(requete);
  if (fichier == QLatin1String("contacts.php") || fichier == QLatin1String("versions.php")) {
    if (requete.methode != "GET") return refus(QStringLiteral("methode"), QStringLiteral("Méthode non permise."), 405);
    return fichier == QLatin1String("contacts.php") ? contacts() : versions(requete);
  }
  if (!post) return refus(QStringLiteral("methode"), QStringLiteral("Méthode non permise."), 405);

  // A chunk arrives as multipart data, not JSON, so it has to branch off before the body is
  // parsed. That also means it bypasses admin(), and the session and administrator checks are
  // repeated here.
  if (fichier == QLatin1String("admin.php") && action == QLatin1String("version_morceau")) {
    Compte* compte = porteur(requete);
    if (compte == nullptr) return refusSession();
    if (!compte->admin) return refus(QStringLiteral("interdit"), QStringLiteral("Réservé à l'administrateur."), 403);
    return morceau(requete, compte->id);
  }
  QJsonParseError analyse{};
  const QJsonDocument document = QJsonDocument::fromJson(requete.corps, &analyse);
  if (analyse.error != QJsonParseError::NoError || !document.isObject()) {
    return refus(QStringLiteral("requete"), QStringLiteral("Requête invalide."), 400);
  }
  if (fichier == QLatin1String("compte.php")) return compte(action, document.object(), requete);
  // Any other file name ends here too, where admin() first asks for an administrator's session.
  return admin(action, document.object(), requete);
}

Reponse Donnees::compte(const QString& action, const Champs& champs, const Requete& requete) {
  const QString email = champ(champs, "email").trimmed();
  const QString motDePasse = champ(champs, "mot_de_passe");

  if (action == QLatin1String("connexion")) {
    Compte* compte = parEmail(email);
    // An unknown address and a wrong password get the same answer.
    if (compte == nullptr || deriver(motDePasse, compte->sel) != compte->empreinte) {
      return refus(QStringLiteral("identifiants"), QStringLiteral("Adresse e-mail ou mot de passe incorrect."), 401);
    }
    // Whether the account is blocked or unconfirmed is told only after the right password.
    if (compte->bloque) return refus(QStringLiteral("bloque"), QStringLiteral("Ce compte est bloqué. Contactez le support."), 403);
    if (!compte->confirme) {
      // Signing in to an unconfirmed account sends a fresh code, which replaces the one from the
      // registration.
      nouveauCode(QStringLiteral("confirmation"), compte->email);
      return refus(QStringLiteral("non_confirme"),
                   QStringLiteral("Votre compte n'est pas encore confirmé : saisissez le code à 6 chiffres que nous venons de vous envoyer."),
                   403);
    }
    return ouvrirSession(*compte, champs);
  }
  if (action == QLatin1String("inscription")) {
    // The new account is built in a local copy and joins _comptes after the last check, so a
    // refusal leaves nothing behind and uses no id.
    Compte compte;
    compte.civilite = champ(champs, "civilite");
    compte.prenom = champ(champs, "prenom").trimmed();
    compte.nom = champ(champs, "nom").trimmed();
    compte.email = email;
    compte.telephone = champ(champs, "telephone");
    if (!adresseValable(email)) return refus(QStringLiteral("email_invalide"), QStringLiteral("Cette adresse e-mail n'est pas valide."));
    if (compte.prenom.isEmpty() || compte.nom.isEmpty()) {
      return refus(QStringLiteral("champs"), QStringLiteral("Indiquez votre prénom et votre nom."));
    }
    if (!nomsGardables(compte.prenom, compte.nom)) return refusNomsLongs();
    if (motDePasse.size() < 8) {
      return refus(QStringLiteral("mot_de_passe_court"), QStringLiteral("Le mot de passe doit compter au moins 8 caractères."));
    }
    if (parEmail(email) != nullptr) {
      return refus(QStringLiteral("email_pris"), QStringLiteral("Un compte existe déjà avec cette adresse e-mail."), 409);
    }
    compte.id = _prochainCompte++;
    // The salt is made as 32 hex digits and decoded to 16 raw bytes; the hash is derived from the
    // raw form, the same that charger() restores.
    compte.sel = QByteArray::fromHex(aleatoireHex(16).toLatin1());
    compte.empreinte = deriver(motDePasse, compte.sel);
    // The administrator right is decided now, from the addresses in the settings. Since the result
    // is stored, a later change to that list does not alter existing accounts.
    compte.admin = _reglages.admins.contains(email, Qt::CaseInsensitive);
    compte.creeLe = QDateTime::currentDateTimeUtc();
    _comptes.append(compte);
    sauver();
    nouveauCode(QStringLiteral("confirmation"), email);
    return succes({{QStringLiteral("canaux"), QJsonArray::fromStringList(canaux(compte))}});
  }
  if (action == QLatin1String("confirmer_compte")) {
    Compte* compte = parEmail(email);
    if (compte == nullptr) return refus(QStringLiteral("introuvable"), QStringLiteral("Aucun compte à cette adresse."), 404);
    // The code is looked up under the stored address, the spelling used when it was made.
    const QString erreur = verifierCode(QStringLiteral("confirmation"), compte->email, champ(champs, "code"));
    if (!erreur.isEmpty()) return refus(erreur, erreur == QLatin1String("trop_essais") ? QStringLiteral("Trop d'essais : demandez un nouveau code.") : kMessageCode);
    // ouvrirSession() below writes this flag to disk along with the new session.
    compte->confirme = true;
    return ouvrirSession(*compte, champs);
  }
  if (action == QLatin1String("renvoyer_code")) {
    Compte* compte = parEmail(email);
    if (compte == nullptr) return refus(QStringLiteral("introuvable"), QStringLiteral("Aucun compte à cette adresse."), 404);
    // No code is made for a confirmed account, as it would have nothing left to confirm.
    if (compte->confirme) return refus(QStringLiteral("deja_confirme"), QStringLiteral("Ce compte est déjà confirmé."));
    nouveauCode(QStringLiteral("confirmation"), compte->email);
    return succes({{QStringLiteral("canaux"), QJsonArray::fromStringList(canaux(*compte))}});
  }
  if (action == QLatin1String("oubli")) {
    // The same answer whether or not the address has an account.
    if (Compte* compte = parEmail(email)) nouveauCode(QStringLiteral("oubli"), compte->email);
    return succes();
  }
  if (action == QLatin1String("reinitialiser")) {
    Compte* compte = parEmail(email);
    // An unknown address gets the answer for a wrong code, in line with oubli, which does not tell
    // whether an account exists.
    if (compte == nullptr) return refus(QStringLiteral("code_invalide"), kMessageCode);
    // The length is checked before the code, because verifierCode() uses up a right code. A
    // password that is too short can thus be corrected and sent again with the same code.
    if (motDePasse.size() < 8) {
      return refus(QStringLiteral("mot_de_passe_court"), QStringLiteral("Le mot de passe doit compter au moins 8 caractères."));
    }
    const QString erreur = verifierCode(QStringLiteral("oubli"), compte->email, champ(champs, "code"));
    if (!erreur.isEmpty()) return refus(erreur, erreur == QLatin1String("trop_essais") ? QStringLiteral("Trop d'essais : demandez un nouveau code.") : kMessageCode);
    compte->sel = QByteArray::fromHex(aleatoireHex(16).toLatin1());
    compte->empreinte = deriver(motDePasse, compte->sel);
    // A reset code goes to the account's address, so entering it confirms that address as well.
    compte->confirme = true;
    // Each earlier session of the account is closed. This has to come before ouvrirSession(), or
    // the session about to be opened would be revoked with the others.
    for (Session& session : _sessions) {
      if (session.compte == compte->id) session.revoquee = true;
    }
    return ouvrirSession(*compte, champs);
  }

  Session* session = nullptr;
  // The actions below need a session. The token is resolved once, and each action tests the result
  // itself, so an unknown action is reported as such even without a session.
  Compte* compte = porteur(requete, &session);
  if (action == QLatin1String("profil")) {
    if (compte == nullptr) return refusSession();
    const QString prenom = champ(champs, "prenom").trimmed();
    const QString nom = champ(champs, "nom").trimmed();
    // Checked before the first assignment, so a refusal leaves the whole profile as it was.
    if (!nomsGardables(prenom, nom)) return refusNomsLongs();
    // The four fields are all overwritten, and one missing from the request becomes empty. The
    // e-mail address is not among them: it changes through changer_email and confirmer_email.
    compte->civilite = champ(champs, "civilite");
    compte->prenom = prenom;
    compte->nom = nom;
    compte->telephone = champ(champs, "telephone");
    sauver();
    return succes({{QStringLiteral("etat"), etat(*compte)}});
  }
  if (action == QLatin1String("changer_email")) {
    if (compte == nullptr) return refusSession();
    if (!adresseValable(email)) return refus(QStringLiteral("email_invalide"), QStringLiteral("Cette adresse e-mail n'est pas valide."));
    // The account's own address is let through, which allows a change of case alone.
    if (Compte* autre = parEmail(email); autre != nullptr && autre->id != compte->id) {
      return refus(QStringLiteral("email_pris"), QStringLiteral("Un compte existe déjà avec cette adresse e-mail."), 409);
    }
    // The code is filed under the account id, not an address, and carries the new address with it:
    // for account 7 the key is "email 7". The account keeps its old address until confirmer_email.
    nouveauCode(QStringLiteral("email"), QString::number(compte->id), email);
    return succes({{QStringLiteral("message"), QStringLiteral("Un code à 6 chiffres vient de partir à %1.").arg(email)}});
  }
  if (action == QLatin1String("confirmer_email")) {
    if (compte == nullptr) return refusSession();
    QString cible;
    const QString erreur = verifierCode(QStringLiteral("email"), QString::number(compte->id), champ(champs, "code"), &cible);
    if (!erreur.isEmpty()) return refus(erreur, erreur == QLatin1String("trop_essais") ? QStringLiteral("Trop d'essais : demandez un nouveau code.") : kMessageCode);
    // The address sent must be the one the code was made for. verifierCode() has already used up
    // the code by now, so a mismatch calls for a new one.
    if (cible.compare(email, Qt::CaseInsensitive) != 0) return refus(QStringLiteral("code_invalide"), kMessageCode);
    // The address stored with the code is taken, so its spelling is that of the first request.
    compte->email = cible;
    sauver();
    return succes({{QStringLiteral("etat"), etat(*compte)}});
  }
  if (action == QLatin1String("etat")) {
    if (compte == nullptr) return refusSession();
    return succes({{QStringLiteral("etat"), etat(*compte)}});
  }
  if (action == QLatin1String("deconnexion")) {
    if (compte == nullptr) return refusSession();
    // session is set whenever compte is, so it needs no test of its own. Other sessions of the
    // account stay open.
    session->revoquee = true;
    sauver();
    return succes();
  }
  return refus(QStringLiteral("action_inconnue"), QStringLiteral("Action inconnue."), 400);
}

Reponse Donnees::contacts() const {
  return succes({{QStringLiteral("whatsapp"), QStringLiteral("+243 970 000 000")},
                 {QStringLiteral("whatsapp_lisible"), QStringLiteral("+243 970 000 000")},
                 {QStringLiteral("emails"), QJsonArray{QStringLiteral("support@orvane.example")}}});
}

// Offers the active version with the highest build for the platform. Versions are ordered by build
// number and the version text plays no part. A missing or unreadable depuis counts as 0.
Reponse Donnees::versions(const Requete& requete) const {
  const QString plateforme = requete.requete.queryItemValue(QStringLiteral("plateforme"), QUrl::FullyDecoded);
  const qint64 depuis = requete.requete.queryItemValue(QStringLiteral("depuis")).toLongLong();
  const Version* derniere = nullptr;
  for (const Version& version : _versions) {
    if (version.actif && version.plateforme == plateforme && (derniere == nullptr || version.build > derniere->build)) {
      derniere = &version;
    }
  }
  // A program at build 12 is up to date when the highest active build is 12 and is offered 13. The
  // same answer is given when the platform has no active version.
  if (derniere == nullptr || derniere->build <= depuis) return succes({{QStringLiteral("a_jour"), true}});
  // The path ends in the id and the file name, the two parts by which telecharger() finds the
  // version. The name is percent-encoded because it may hold spaces or accents.
  const QString url = _reglages.adresseFichiers + QStringLiteral("/orvane/telechargements/%1/").arg(derniere->id) +
                      QString::fromLatin1(QUrl::toPercentEncoding(derniere->fichier));
  return succes({{QStringLiteral("a_jour"), false},
                 {QStringLiteral("version"), derniere->version},
                 {QStringLiteral("build"), derniere->build},
                 {QStringLiteral("url"), url},
                 {QStringLiteral("taille"), derniere->taille},
                 {QStringLiteral("sha256"), derniere->sha256},
                 {QStringLiteral("notes"), derniere->notes}});
}

Reponse Donnees::telecharger(const Requete& requete) {
  const QStringList morceaux = requete.chemin.split(u'/', Qt::SkipEmptyParts);  // orvane, telechargements, id, name
  const qint64 id = morceaux.value(2).toLongLong();
  for (Version& version : _versions) {
    // The id and the name must both match. value() gives an empty string for a missing segment, so
    // a path that is too short falls through to the 404 below.
    if (version.id != id || morceaux.value(3) != version.fichier) continue;
    Reponse reponse;
    // Without a folder the bytes live in the version itself; with one, they are read from the file
    // that publier() wrote.
    if (_reglages.dossier.isEmpty()) {
      reponse.corps = version.octets;
    } else {
      QFile fichier(cheminFichier(version.id));
      // An unreadable file leaves the loop and is answered with the 404, and the download is not
      // counted.
      if (!fichier.open(QIODevice::ReadOnly)) break;
      reponse.corps = fichier.readAll();
    }
    reponse.entetes.append(Entetes::value_type{"Content-Type", "application/octet-stream"});
    ++version.telechargements;
    // The counter is part of the saved state, so each download rewrites the state file.
    sauver();
    return reponse;
  }
  // The refusal is an HTML page instead of the JSON that the other handlers return.
  Reponse absent;
  absent.statut = 404;
  absent.entetes.append(Entetes::value_type{"Content-Type", "text/html"});
  absent.corps = "<html><body><h1>404 Not Found</h1></body></html>";
  return absent;
}

Reponse Donnees::admin(const QString& action, const Champs& champs, const Requete& requete) {
  // This check covers all the actions below, so a new action placed after it needs none of its
  // own.
  Compte* moi = porteur(requete);
  if (moi == nullptr) return refusSession();
  if (!moi->admin) return refus(QStringLiteral("interdit"), QStringLiteral("Réservé à l'administrateur."), 403);

  if (action == QLatin1String("tableau")) {
    const QDateTime limite = QDateTime::currentDateTimeUtc().addDays(-30);
    const auto nouveaux = std::count_if(_comptes.begin(), _comptes.end(), [&](const Compte& c) { return c.creeLe >= limite; });
    return succes({{QStringLiteral("comptes"), QJsonObject{{QStringLiteral("total"), _comptes.size()},
                                                           {QStringLiteral("nouveaux_30j"), static_cast<qint64>(nouveaux)}}},
                   {QStringLiteral("videos"), QJsonObject{{QStringLiteral("total"), 0}}}});
  }
  if (action == QLatin1String("utilisateurs")) {
    const QString recherche = champ(champs, "recherche").trimmed();
    // A missing or unreadable page becomes 1, as do zero and negative ones. The page size defaults
    // to 50 and is held between 1 and 200.
    const qint64 page = std::max<qint64>(1, entier(champs.value(QLatin1String("page"))).value_or(1));
    const qint64 parPage = std::clamp<qint64>(entier(champs.value(QLatin1String("par_page"))).value_or(50), 1, 200);
    QJsonArray lignes;
    qint64 total = 0;
    for (const Compte& compte : _comptes) {
      const bool trouve = recherche.isEmpty() || compte.prenom.contains(recherche, Qt::CaseInsensitive) ||
                          compte.nom.contains(recherche, Qt::CaseInsensitive) ||
                          compte.email.contains(recherche, Qt::CaseInsensitive) || compte.telephone.contains(recherche);
      if (!trouve) continue;
      // total is the position of this match, counted from 0. With 50 a page, page 2 takes
      // positions 50 to 99. The loop goes on past the page so that total ends as the number of all
      // matches.
      if (total >= (page - 1) * parPage && total < page * parPage) {
        lignes.append(QJsonObject{{QStringLiteral("id"), compte.id},
                                  {QStringLiteral("prenom"), compte.prenom},
                                  {QStringLiteral("nom"), compte.nom},
                                  {QStringLiteral("email"), compte.email},
                                  {QStringLiteral("telephone"), compte.telephone},
                                  {QStringLiteral("videos"), 0},
                                  {QStringLiteral("vu_le"), date(compte.vuLe)}});
      }
      ++total;
    }
    return succes({{QStringLiteral("total"), total}, {QStringLiteral("lignes"), lignes}});
  }
  if (action == QLatin1String("utilisateur")) {
    // A missing id becomes 0, which no account has because numbering starts at 1, so it ends in
    // the 404.
    Compte* compte = parId(entier(champs.value(QLatin1String("id"))).value_or(0));
    if (compte == nullptr) return refus(QStringLiteral("introuvable"), QStringLiteral("Compte introuvable."), 404);
    QJsonArray sessions;
    for (const Session& session : _sessions) {
      if (session.compte != compte->id) continue;
      sessions.append(QJsonObject{{QStringLiteral("machine_nom"), session.machineNom},
                                  {QStringLiteral("plateforme"), session.plateforme},
                                  {QStringLiteral("vu_le"), date(session.vuLe)},
                                  {QStringLiteral("revoquee"), session.revoquee ? 1 : 0}});
    }
    return succes({{QStringLiteral("fiche"), QJsonObject{{QStringLiteral("email"), compte->email},
                                                         {QStringLiteral("telephone"), compte->telephone},
                                                         {QStringLiteral("cree_le"), date(compte->creeLe)},
                                                         {QStringLiteral("vu_le"), date(compte->vuLe)},
                                                         {QStringLiteral("confirme"), compte->confirme ? 1 : 0},
                                                         {QStringLiteral("bloque"), compte->bloque ? 1 : 0}}},
                   {QStringLiteral("sessions"), sessions},
                   {QStringLiteral("videos"), QJsonArray()}});
  }
  if (action == QLatin1String("compte_bloquer")) {
    Compte* compte = parId(entier(champs.value(QLatin1String("compte_id"))).value_or(0));
    if (compte == nullptr) return refus(QStringLiteral("introuvable"), QStringLiteral("Compte introuvable."), 404);
    // porteur() refuses blocked accounts, so an administrator who blocked their own could not send
    // the request to undo it.
    if (compte->id == moi->id) return refus(QStringLiteral("interdit"), QStringLiteral("Vous ne pouvez pas bloquer votre propre compte."));
    // The one action both blocks and unblocks: a missing or false bloque lifts the block.
    compte->bloque = vrai(champs.value(QLatin1String("bloque")));
    sauver();
    return succes();
  }
  if (action == QLatin1String("versions")) {
    QJsonArray lignes;
    // publier() appends, so walking backwards lists the latest publication first.
    for (auto it = _versions.crbegin(); it != _versions.crend(); ++it) {
      lignes.append(QJsonObject{{QStringLiteral("id"), it->id},
                                {QStringLiteral("plateforme"), it->plateforme},
                                {QStringLiteral("version"), it->version},
                                {QStringLiteral("build"), it->build},
                                {QStringLiteral("actif"), it->actif},
                                {QStringLiteral("fichier"), it->fichier},
                                {QStringLiteral("taille"), it->taille},
                                {QStringLiteral("telechargements"), it->telechargements},
                                {QStringLiteral("publie_le"), date(it->publieLe)},
                                {QStringLiteral("notes"), it->notes}});
    }
    return succes({{QStringLiteral("versions"), lignes}});
  }
  if (action == QLatin1String("version_retirer")) {
    const qint64 id = entier(champs.value(QLatin1String("id"))).value_or(0);
    for (Version& version : _versions) {
      if (version.id != id) continue;
      // The entry is kept, still listed for administrators, and versions() stops offering it.
      version.actif = false;
      sauver();
      return succes();
    }
    return refus(QStringLiteral("introuvable"), QStringLiteral("Version introuvable."), 404);
  }
  // Opens an upload: the description is checked here once, and version_fin publishes from it
  // without asking for it again. The bytes follow through morceau() under the returned id.
  if (action == QLatin1String("version_debut")) {
    static const QRegularExpression motifVersion(QStringLiteral("^[0-9A-Za-z._-]{1,32}$"));
    Envoi envoi;
    envoi.plateforme = champ(champs, "plateforme");
    envoi.version = champ(champs, "version").trimmed();
    envoi.nomFichier = champ(champs, "nom_fichier");
    envoi.notes = champ(champs, "notes").trimmed();
    envoi.build = entier(champs.value(QLatin1String("build"))).value_or(0);
    // The defaults are values that the check below refuses, so a missing build (0) or size (-1) is
    // an error. A size of 0 is accepted.
    envoi.taille = entier(champs.value(QLatin1String("taille"))).value_or(-1);
    envoi.compte = moi->id;
    // The name becomes one segment of the download path, which telecharger() splits at slashes, so
    // a name with a slash in it could not be found again.
    const bool nomSimple = !envoi.nomFichier.isEmpty() && envoi.nomFichier.size() <= 128 &&
                           !envoi.nomFichier.contains(u'/') && !envoi.nomFichier.contains(u'\\') &&
                           !envoi.nomFichier.startsWith(u'.');
    if (!QStringList{QStringLiteral("windows"), QStringLiteral("macos"), QStringLiteral("android"), kPlateformeOfferte}
             .contains(envoi.plateforme) ||
        !motifVersion.match(envoi.version).hasMatch() || envoi.build <= 0 || !nomSimple || envoi.taille < 0 ||
        envoi.taille > kTailleMax) {
      return refus(QStringLiteral("version_invalide"), QStringLiteral("Plateforme, version, build, nom ou taille du fichier invalide."));
    }
    const QString id = aleatoireHex(16);
    // The upload lives in memory alone; after a restart its id is unknown and the client has to
    // begin again.
    _envois.insert(id, envoi);
    return succes({{QStringLiteral("envoi_id"), id}});
  }
  if (action == QLatin1String("version_fin")) {
    const QString id = champ(champs, "envoi_id");
    auto trouve = _envois.find(id);
    // An upload belongs to the administrator who opened it. Another one gets the same answer as
    // for an unknown id.
    if (trouve == _envois.end() || trouve->compte != moi->id) {
      return refus(QStringLiteral("envoi_inconnu"), QStringLiteral("Envoi inconnu."), 404);
    }
    QByteArray octets;
    int attendu = 0;
    // Joins the chunks while their keys run 0, 1, 2 and so on, relying on the map being walked in
    // index order. With chunks 0, 1 and 3 the loop stops with attendu at 2, which differs from the
    // 3 chunks held, and the upload is reported as incomplete.
    for (auto it = trouve->morceaux.cbegin(); it != trouve->morceaux.cend(); ++it, ++attendu) {
      if (it.key() != attendu) break;
      octets += it.value();
    }
    // The upload is kept on this and the other refusals, so the client can send what is missing
    // and call version_fin again.
    if (attendu != trouve->morceaux.size() || octets.size() != trouve->taille) {
      return refus(QStringLiteral("envoi_incomplet"), QStringLiteral("Il manque une partie du fichier."));
    }
    const QString empreinte = QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
    // The client's checksum may be in upper or lower case, while toHex() gives lower case.
    if (empreinte != champ(champs, "sha256").toLower()) {
      return refus(QStringLiteral("empreinte"), QStringLiteral("L'empreinte du fichier reçu ne correspond pas."));
    }
    const std::optional<qint64> publiee =
        publier(trouve->plateforme, trouve->version, trouve->build, trouve->nomFichier, trouve->notes, octets);
    if (!publiee) return refus(QStringLiteral("stockage"), QStringLiteral("Le fichier n'a pas pu être enregistré."), 500);
    // Erased only once the version is stored. After a failed write the chunks are still there, and
    // version_fin can be repeated without sending them again.
    _envois.erase(trouve);
    return succes({{QStringLiteral("id"), *publiee}});
  }
  return refus(QStringLiteral("action_inconnue"), QStringLiteral("Action inconnue."), 400);
}

// Stores a version and returns its id, or nothing when its file could not be written. Both
// version_fin and offrir() publish through here; the checks on name, build and platform belong to
// version_debut and are not repeated.
std::optional<qint64> Donnees::publier(const QString& plateforme, const QString& numero, qint64 build,
                                       const QString& nomFichier, const QString& notes, const QByteArray& octets) {
  Version version;
  // The id is taken first because the file is named after it. A failed write leaves a gap in the
  // numbering.
  version.id = _prochaineVersion++;
  version.plateforme = plateforme;
  version.version = numero;
  version.build = build;
  version.fichier = nomFichier;
  version.notes = notes;
  version.taille = octets.size();
  version.sha256 = QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
  version.publieLe = QDateTime::currentDateTimeUtc();
  if (_reglages.dossier.isEmpty()) {
    version.octets = octets;
  } else {
    // QSaveFile puts the file in place at commit(), so a write that fails halfway leaves no
    // partial file under that name.
    QSaveFile fichier(cheminFichier(version.id));
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.commit()) {
      return std::nullopt;
    }
  }
  // The version is listed after its file is in place, so the saved state does not name a file that
  // failed to be written.
  _versions.append(version);
  sauver();
  _reglages.annoncer(QStringLiteral("published %1 %2 (build %3), %4 bytes")
                         .arg(version.plateforme, version.version)
                         .arg(version.build)
                         .arg(version.taille));
  return version.id;
}

// Publishes the installer given at start for the platform of this service. Returns an empty string
// on success and an error text otherwise.
QString Donnees::offrir(const QString& numero, qint64 build, const QByteArray& installateur, const QString& notes) {
  const QString empreinte =
      QString::fromLatin1(QCryptographicHash::hash(installateur, QCryptographicHash::Sha256).toHex());
  // The same build with the same content is not published twice. Withdrawn versions are compared
  // as well, so restarting does not bring back an installer that an administrator has withdrawn.
  for (const Version& version : _versions) {
    // A kept folder already holds it from an earlier start.
    if (version.plateforme == kPlateformeOfferte && version.build == build && version.sha256 == empreinte) {
      return {};
    }
  }
  const QString nom = QStringLiteral("Orvane-Setup-%1.run").arg(numero);
  if (!publier(kPlateformeOfferte, numero, build, nom, notes, installateur)) {
    return QStringLiteral("cannot store the installer");
  }
  return {};
}

// Stores one chunk of an upload. The caller has already checked the session and the administrator
// right; compteId is used to check that the upload is theirs.
Reponse Donnees::morceau(const Requete& requete, qint64 compteId) {
  const auto parties = requete.parties();
  if (!parties) return refus(QStringLiteral("morceau_invalide"), QStringLiteral("Morceau illisible."), 400);
  QString envoiId;
  std::optional<qint64> index;
  const Partie* donnees = nullptr;
  // The parts may come in any order, and when a name is repeated the last one counts. donnees
  // points into parties, which must therefore outlive it.
  for (const Partie& partie : *parties) {
    if (partie.nom == QLatin1String("envoi_id")) envoiId = QString::fromUtf8(partie.contenu);
    if (partie.nom == QLatin1String("index")) index = entier(QString::fromUtf8(partie.contenu));
    if (partie.nom == QLatin1String("morceau")) donnees = &partie;
  }
  auto trouve = _envois.find(envoiId);
  if (trouve == _envois.end() || trouve->compte != compteId) {
    return refus(QStringLiteral("envoi_inconnu"), QStringLiteral("Envoi inconnu."), 404);
  }
  // The upper bound on the index also makes the cast to int below exact. The file name and type
  // must be exactly these, or the chunk is refused.
  if (!index || *index < 0 || *index > 100000 || donnees == nullptr ||
      donnees->fichier != QStringLiteral("morceau.bin") || donnees->type != "application/octet-stream" ||
      donnees->contenu.size() > kMorceauMax) {
    return refus(QStringLiteral("morceau_invalide"), QStringLiteral("Morceau invalide."), 400);
  }
  // The same index again replaces the first copy: a chunk resent after a lost reply is harmless.
  trouve->morceaux.insert(static_cast<int>(*index), donnees->contenu);
  // recu is the size of this chunk, not the total received so far.
  return succes({{QStringLiteral("recu"), donnees->contenu.size()}});
}

// Describes the whole state as JSON, without salts, password hashes or dates. sauver() builds the
// state file from this object and adds what is left out, so a key renamed here must be renamed in
// charger() too.
QJsonObject Donnees::exporter() const {
  QJsonArray comptes;
  for (const Compte& c : _comptes) {
    comptes.append(QJsonObject{{QStringLiteral("id"), c.id},
                               {QStringLiteral("civilite"), c.civilite},
                               {QStringLiteral("prenom"), c.prenom},
                               {QStringLiteral("nom"), c.nom},
                               {QStringLiteral("email"), c.email},
                               {QStringLiteral("telephone"), c.telephone},
                               {QStringLiteral("admin"), c.admin},
                               {QStringLiteral("confirme"), c.confirme},
                               {QStringLiteral("bloque"), c.bloque}});
  }
  QJsonArray sessions;
  for (const Session& s : _sessions) {
    sessions.append(QJsonObject{{QStringLiteral("jeton_sha256"), QString::fromLatin1(s.jeton.toHex())},
                                {QStringLiteral("compte"), s.compte},
                                {QStringLiteral("machine_id"), s.machineId},
                                {QStringLiteral("machine_nom"), s.machineNom},
                                {QStringLiteral("plateforme"), s.plateforme},
                                {QStringLiteral("version_app"), s.versionApp},
                                {QStringLiteral("revoquee"), s.revoquee}});
  }
  QJsonArray versions;
  for (const Version& v : _versions) {
    versions.append(QJsonObject{{QStringLiteral("id"), v.id},
                                {QStringLiteral("plateforme"), v.plateforme},
                                {QStringLiteral("version"), v.version},
                                {QStringLiteral("build"), v.build},
                                {QStringLiteral("actif"), v.actif},
                                {QStringLiteral("fichier"), v.fichier},
                                {QStringLiteral("taille"), v.taille},
                                {QStringLiteral("sha256"), v.sha256},
                                {QStringLiteral("notes"), v.notes},
                                {QStringLiteral("telechargements"), v.telechargements}});
  }
  QJsonObject envois;
  for (auto it = _envois.cbegin(); it != _envois.cend(); ++it) {
    QJsonArray morceaux;
    for (auto m = it->morceaux.cbegin(); m != it->morceaux.cend(); ++m) {
      // Only the index and size of a chunk are shown, not its bytes.
      morceaux.append(QJsonObject{{QStringLiteral("index"), m.key()}, {QStringLiteral("taille"), m.value().size()}});
    }
    envois.insert(it.key(), QJsonObject{{QStringLiteral("plateforme"), it->plateforme},
                                        {QStringLiteral("version"), it->version},
                                        {QStringLiteral("build"), it->build},
                                        {QStringLiteral("nom_fichier"), it->nomFichier},
                                        {QStringLiteral("taille"), it->taille},
                                        {QStringLiteral("notes"), it->notes},
                                        {QStringLiteral("morceaux"), morceaux}});
  }
  return {{QStringLiteral("comptes"), comptes},
          {QStringLiteral("sessions"), sessions},
          {QStringLiteral("versions"), versions},
          {QStringLiteral("envois"), envois}};
}

// The keys are those of nouveauCode(), the purpose followed by the address or account id. A code
// stays listed after it expires, until it is replaced or cleared.
QJsonObject Donnees::codes() const {
  QJsonObject liste;
  for (auto it = _codes.cbegin(); it != _codes.cend(); ++it) liste.insert(it.key(), it->code);
  return liste;
}

// Creates an account directly, without sending a code. Returns an empty string on success and the
// reason otherwise, with nothing changed in that case.
QString Donnees::creerCompte(const QJsonObject& champs) {
  const QString email = champ(champs, "email").trimmed();
  const QString motDePasse = champ(champs, "mot_de_passe");
  if (!adresseValable(email) || motDePasse.size() < 8) return QStringLiteral("adresse ou mot de passe invalide");
  if (parEmail(email) != nullptr) return QStringLiteral("adresse déjà prise");
  Compte compte;
  compte.id = _prochainCompte++;
  compte.civilite = champ(champs, "civilite");
  compte.prenom = champ(champs, "prenom");
  compte.nom = champ(champs, "nom");
  compte.email = email;
  compte.telephone = champ(champs, "telephone");
  compte.sel = QByteArray::fromHex(aleatoireHex(16).toLatin1());
  compte.empreinte = deriver(motDePasse, compte.sel);
  // Either source is enough: the field in the request or the address list in the settings.
  compte.admin = vrai(champs.value(QLatin1String("admin"))) || _reglages.admins.contains(email, Qt::CaseInsensitive);
  // Unlike a registration, the account is confirmed unless the field is present and not true, so
  // it can sign in at once.
  compte.confirme = !champs.contains(QLatin1String("confirme")) || vrai(champs.value(QLatin1String("confirme")));
  compte.creeLe = QDateTime::currentDateTimeUtc();
  _comptes.append(compte);
  sauver();
  return {};
}

// Empties the state and restarts both counters, then saves. Files under fichiers stay on disk; as
// ids begin at 1 again, later publications write over them.
void Donnees::vider() {
  _comptes.clear();
  _sessions.clear();
  _codes.clear();
  _versions.clear();
  _envois.clear();
  _prochainCompte = 1;
  _prochaineVersion = 1;
  sauver();
}

// The file is named after the id, not the published name, so two versions with the same name do
// not collide.
QString Donnees::cheminFichier(qint64 version) const {
  return QDir(_reglages.dossier).filePath(QStringLiteral("fichiers/%1.bin").arg(version));
}

// Writes the full state at each call, and does nothing without a folder, where all is lost at
// exit.
void Donnees::sauver() const {
  if (_reglages.dossier.isEmpty()) return;
  QJsonObject tout = exporter();
  // The export describes uploads without their bytes, so they could not be resumed from the file.
  tout.remove(QStringLiteral("envois"));
  QJsonArray comptes;
  for (qsizetype i = 0; i < _comptes.size(); ++i) {
    // exporter() walks _comptes in the same order, so index i is the same account on both sides.
    // The fields added here are those it leaves out, and charger() needs the salt and hash to
    // check passwords.
    QJsonObject c = tout.value(QStringLiteral("comptes")).toArray().at(i).toObject();
    c.insert(QStringLiteral("sel"), QString::fromLatin1(_comptes[i].sel.toHex()));
    c.insert(QStringLiteral("empreinte"), QString::fromLatin1(_comptes[i].empreinte.toHex()));
    c.insert(QStringLiteral("cree_le"), _comptes[i].creeLe.toString(Qt::ISODate));
    c.insert(QStringLiteral("vu_le"), _comptes[i].vuLe.toString(Qt::ISODate));
    comptes.append(c);
  }
  tout.insert(QStringLiteral("comptes"), comptes);
  QJsonArray versions;
  for (qsizetype i = 0; i < _versions.size(); ++i) {
    QJsonObject v = tout.value(QStringLiteral("versions")).toArray().at(i).toObject();
    v.insert(QStringLiteral("publie_le"), _versions[i].publieLe.toString(Qt::ISODate));
    versions.append(v);
  }
  tout.insert(QStringLiteral("versions"), versions);
  // The counters are saved as well: without them numbering would restart at 1 after a reload and
  // collide with existing ids.
  tout.insert(QStringLiteral("prochain_compte"), _prochainCompte);
  tout.insert(QStringLiteral("prochaine_version"), _prochaineVersion);

  // The old file is replaced at commit(), so a save that fails leaves the previous state readable.
  // The failure is announced and not returned, so the request that caused it still gets its normal
  // reply.
  QSaveFile fichier(QDir(_reglages.dossier).filePath(QStringLiteral("etat.json")));
  if (!fichier.open(QIODevice::WriteOnly) || fichier.write(QJsonDocument(tout).toJson()) < 0 || !fichier.commit()) {
    _reglages.annoncer(QStringLiteral("warning: could not save the state in %1").arg(_reglages.dossier));
  }
}

// Runs once, from the constructor, and appends to lists that are still empty. Missing keys take
// empty, zero or false values.
void Donnees::charger() {
  if (_reglages.dossier.isEmpty()) return;
  // Creates the folder and its fichiers subfolder together. It comes before the early return
  // below, since a first start has no state file yet but publier() needs the place to write.
  QDir().mkpath(QDir(_reglages.dossier).filePath(QStringLiteral("fichiers")));
  QFile fichier(QDir(_reglages.dossier).filePath(QStringLiteral("etat.json")));
  if (!fichier.open(QIODevice::ReadOnly)) return;
  const QJsonObject tout = QJsonDocument::fromJson(fichier.readAll()).object();
  for (const QJsonValue& valeur : tout.value(QStringLiteral("comptes")).toArray()) {
    const QJsonObject o = valeur.toObject();
    Compte c;
    c.id = o.value(QStringLiteral("id")).toInteger();
    c.civilite = o.value(QStringLiteral("civilite")).toString();
    c.prenom = o.value(QStringLiteral("prenom")).toString();
    c.nom = o.value(QStringLiteral("nom")).toString();
    c.email = o.value(QStringLiteral("email")).toString();
    c.telephone = o.value(QStringLiteral("telephone")).toString();
    c.admin = o.value(QStringLiteral("admin")).toBool();
    c.confirme = o.value(QStringLiteral("confirme")).toBool();
    c.bloque = o.value(QStringLiteral("bloque")).toBool();
    c.sel = QByteArray::fromHex(o.value(QStringLiteral("sel")).toString().toLatin1());
    c.empreinte = QByteArray::fromHex(o.value(QStringLiteral("empreinte")).toString().toLatin1());
    c.creeLe = QDateTime::fromString(o.value(QStringLiteral("cree_le")).toString(), Qt::ISODate);
    c.vuLe = QDateTime::fromString(o.value(QStringLiteral("vu_le")).toString(), Qt::ISODate);
    _comptes.append(c);
  }
  for (const QJsonValue& valeur : tout.value(QStringLiteral("sessions")).toArray()) {
    const QJsonObject o = valeur.toObject();
    // The dates of a session are not in the file, so a reloaded session has none to restore;
    // porteur() sets vuLe at its next use.
    Session s;
    s.jeton = QByteArray::fromHex(o.value(QStringLiteral("jeton_sha256")).toString().toLatin1());
    s.compte = o.value(QStringLiteral("compte")).toInteger();
    s.machineId = o.value(QStringLiteral("machine_id")).toString();
    s.machineNom = o.value(QStringLiteral("machine_nom")).toString();
    s.plateforme = o.value(QStringLiteral("plateforme")).toString();
    s.versionApp = o.value(QStringLiteral("version_app")).toString();
    s.revoquee = o.value(QStringLiteral("revoquee")).toBool();
    _sessions.append(s);
  }
  for (const QJsonValue& valeur : tout.value(QStringLiteral("versions")).toArray()) {
    const QJsonObject o = valeur.toObject();
    // The bytes are not loaded: with a folder set, telecharger() reads them from disk when asked.
    Version v;
    v.id = o.value(QStringLiteral("id")).toInteger();
    v.plateforme = o.value(QStringLiteral("plateforme")).toString();
    v.version = o.value(QStringLiteral("version")).toString();
    v.build = o.value(QStringLiteral("build")).toInteger();
    v.actif = o.value(QStringLiteral("actif")).toBool();
    v.fichier = o.value(QStringLiteral("fichier")).toString();
    v.taille = o.value(QStringLiteral("taille")).toInteger();
    v.sha256 = o.value(QStringLiteral("sha256")).toString();
    v.notes = o.value(QStringLiteral("notes")).toString();
    v.telechargements = o.value(QStringLiteral("telechargements")).toInteger();
    v.publieLe = QDateTime::fromString(o.value(QStringLiteral("publie_le")).toString(), Qt::ISODate);
    _versions.append(v);
  }
  // A file without the counters gives 0, raised to 1 so that id 0 stays free to mean a missing id
  // in the administrator actions.
  _prochainCompte = std::max<qint64>(1, tout.value(QStringLiteral("prochain_compte")).toInteger());
  _prochaineVersion = std::max<qint64>(1, tout.value(QStringLiteral("prochaine_version")).toInteger());
}
