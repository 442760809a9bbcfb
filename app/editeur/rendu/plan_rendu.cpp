#include "plan_rendu.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <app/editeur/modele/animation.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/ffmpeg/encodage.h>
#include <app/editeur/modele/geometrie.h>

namespace {

QString n(double v) { return nombreGraphe(v); }
QString entier(long long v) { return QString::number(v); }
QString ms(double secondes) { return entier(std::llround(secondes * 1000)); }

const QString kFormatSon = QStringLiteral("aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo");
const QString kSilence = QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000");

// A media source as FFmpeg reads it: a local file only, whatever its name looks like.
QStringList lireSource(const QString& source) {
  return {QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-i"),
          QStringLiteral("file:") + QFileInfo(source).absoluteFilePath()};
}

QString orientation(const Element& e) {
  QStringList morceaux;
  switch (e.quartTours) {
    case 1: morceaux << QStringLiteral("transpose=1"); break;
    case 2: morceaux << QStringLiteral("hflip,vflip"); break;
    case 3: morceaux << QStringLiteral("transpose=2"); break;
    default: break;
  }
  if (e.miroirH) morceaux << QStringLiteral("hflip");
  if (e.miroirV) morceaux << QStringLiteral("vflip");
  return morceaux.isEmpty() ? QString() : morceaux.join(QLatin1Char(',')) + QLatin1Char(',');
}

QString prefixeTempo(double vitesse) {
  const QStringList chaine = chaineAtempo(vitesse);
  return chaine.isEmpty() ? QString() : QLatin1Char(',') + chaine.join(QLatin1Char(','));
}

QString fondus(const char* filtre, double entree, double sortie, double d) {
  QString texte;
  if (entree > 0) texte += QStringLiteral(",%1=t=in:st=0:d=%2").arg(QLatin1String(filtre), n(entree));
  if (sortie > 0) {
    texte += QStringLiteral(",%1=t=out:st=%2:d=%3").arg(QLatin1String(filtre), n(std::max(0.0, d - sortie)), n(sortie));
  }
  return texte;
}

bool animationFondue(AnimationCalque a) { return a != AnimationCalque::aucune && !animationPeinte(a); }

// Alpha fades of a layer over `d` seconds: the fade and the slides fade too.
QString fondusCalque(const Element& e, double d) {
  QString texte;
  if (animationFondue(e.animEntree) && e.fonduEntree > 0) {
    texte += QStringLiteral(",fade=t=in:st=0:d=%1:alpha=1").arg(n(e.fonduEntree));
  }
  if (animationFondue(e.animSortie) && e.fonduSortie > 0) {
    texte += QStringLiteral(",fade=t=out:st=%1:d=%2:alpha=1").arg(n(std::max(0.0, d - e.fonduSortie)), n(e.fonduSortie));
  }
  return texte;
}

// The slide of a layer along one axis: 8 % of the canvas with a cubic ease, settling during the
// entry and leaving during the exit.
QString exprDecalage(const Element& e, bool horizontal, double taille) {
  const QString k = n(taille * 0.08);
  QStringList termes;
  auto signe = [horizontal](AnimationCalque a, bool entree) -> std::optional<bool> {
    const AnimationCalque positive = entree ? (horizontal ? AnimationCalque::glisserGauche : AnimationCalque::glisserHaut)
                                            : (horizontal ? AnimationCalque::glisserDroite : AnimationCalque::glisserBas);
    const AnimationCalque negative = entree ? (horizontal ? AnimationCalque::glisserDroite : AnimationCalque::glisserBas)
                                            : (horizontal ? AnimationCalque::glisserGauche : AnimationCalque::glisserHaut);
    if (a == positive) return true;
    if (a == negative) return false;
    return std::nullopt;
  };
  if (e.animEntree != AnimationCalque::aucune && e.fonduEntree > 0) {
    if (const auto plus = signe(e.animEntree, true)) {
      termes << QStringLiteral("%1%2*pow(1-clip((t-%3)/%4,0,1),3)")
                    .arg(*plus ? QString() : QStringLiteral("-"), k, n(e.debut), n(e.fonduEntree));
    }
  }
  if (e.animSortie != AnimationCalque::aucune && e.fonduSortie > 0) {
    if (const auto plus = signe(e.animSortie, false)) {
      termes << QStringLiteral("%1%2*pow(1-clip((%3-t)/%4,0,1),3)")
                    .arg(*plus ? QString() : QStringLiteral("-"), k, n(e.debut + e.duree), n(e.fonduSortie));
    }
  }
  return termes.isEmpty() ? QStringLiteral("0") : termes.join(QLatin1Char('+'));
}

// The plain sum of the sounds, over the first one's length (the bed, T long). Summed without
// scaling, a sound that has ended weighs nothing, so none needs padding to T.
QString somme(qsizetype entrees) {
  return QStringLiteral("amix=inputs=%1:duration=first:dropout_transition=0:normalize=0").arg(entrees);
}

// The frames of a colour source of `d` seconds at `cadence`: those whose time, in whole
// microseconds as FFmpeg rounds it, falls before the end it reads from the written number.
long long cadresSource(double d, int cadence) {
  const long long fin = std::llround(n(d).toDouble() * 1e6);
  const long long c = std::max(1, cadence);
  long long k = std::max(0LL, fin * c / 1000000 - 2);
  while ((k * 1000000 + c / 2) / c < fin) ++k;
  return k;
}

// The matrix of the output's pictures: BT.709 from HD up, BT.601 below, as players read them.
QString matrice(const ParametresRendu& p) {
  return std::min(p.largeur, p.hauteur) >= 720 ? QStringLiteral("bt709") : QStringLiteral("smpte170m");
}

// Every picture enters the graph converted to the output's matrix and limited range: RGB layers,
// and sources from the matrix and range their frames are tagged with.
QString versSortie(const ParametresRendu& p) {
  return QStringLiteral("out_color_matrix=%1:out_range=tv").arg(matrice(p));
}

// What the file says of its pictures, so that players read them as they were converted.
QString etiquettes(const ParametresRendu& p) {
  return QStringLiteral("range=tv:color_primaries=bt709:color_trc=bt709:colorspace=%1").arg(matrice(p));
}

QString entre(double a, double b) { return QStringLiteral("enable='between(t,%1,%2)'").arg(n(a), n(b)); }

// The first frame at `cadence` whose time is at or after `t` as the graph writes it.
long long cadreA(double t, int cadence) {
  return static_cast<long long>(std::ceil(n(t).toDouble() * std::max(1, cadence) - 1e-6));
}

// A time in whole microseconds, as the command line reads it: up to 6 decimals, trailing zeros dropped.
QString microsecondes(long long us) {
  QString texte = entier(us / 1000000);
  if (const long long reste = us % 1000000; reste != 0) {
    texte += QStringLiteral(".%1").arg(reste, 6, 10, QLatin1Char('0'));
    while (texte.endsWith(QLatin1Char('0'))) texte.chop(1);
  }
  return texte;
}

// Builds the inputs and the statements of one render.
class Construction {
 public:
  Construction(const Projet& projet, const CalquesRendu& calques, const ParametresRendu& p)
      : _projet(projet), _calques(calques), _p(p), _duree(std::max(projet.duree(), 0.5)),
        _cadres(cadreA(_duree, p.cadence)), _fin(double(_cadres) / std::max(1, p.cadence)),
        _fond(couleurGraphe(projet.couleurFond)) {}

  PlanRendu faire() {
    principale();
    superpositions();
    sons();
    return commande();
  }

 private:
  int ajouterEntree(QStringList arguments) {
    _entrees << arguments;
    return _indice++;
  }
  int ajouterSource(QStringList options, const QString& source) { return ajouterEntree(options + lireSource(source)); }
  void dire(QString instruction) { _graphe << std::move(instruction); }

  QString couleur(double d) const {
    const QString source = QStringLiteral("color=c=%1:s=%2x%3:r=%4:d=%5")
                               .arg(_fond, entier(_p.largeur), entier(_p.hauteur), entier(_p.cadence), n(d));
    if (matrice(_p) != QLatin1String("bt709")) return source;
    // The colour source fills with the BT.601 matrix whatever the output's.
    return source + QStringLiteral(",format=yuv420p,colorspace=ispace=bt470bg:irange=tv:iprimaries=bt709:itrc=bt709:"
                                   "space=bt709:range=tv:primaries=bt709:trc=bt709");
  }
  QString son(int j, const Element& e, double entree, double sortie) const {
    return QStringLiteral("[%1:a]%2,asetpts=PTS-STARTPTS%3,volume=%4%5,apad,atrim=end=%6")
        .arg(entier(j), kFormatSon, prefixeTempo(e.vitesse), n(e.volume), fondus("afade", entree, sortie, e.duree),
             n(e.duree));
  }
  // A picture laid over the canvas from `debut` to `fin`, as the preview lays it: on the output's
  // frames from the first at or after `debut` to the last before `fin`, each holding its latest
  // picture. Placed in the stream's own time base (often 1/cadence) it would start a frame early,
  // and its last picture, ending between two frames, would leave the last one before `fin` bare.
  QString surGrille(double debut, double fin) const {
    const long long cadres = std::max(1LL, cadreA(fin, _p.cadence) - cadreA(debut, _p.cadence));
    return QStringLiteral(",settb=AVTB,setpts=PTS-STARTPTS+%1/TB,tpad=stop=-1:stop_mode=clone,fps=%2:round=up,"
                          "trim=end_frame=%3")
        .arg(n(debut), entier(_p.cadence), entier(cadres));
  }
  static QStringList optionsVideo(const Element& e) {
    QStringList options;
    // A looping clip loops its picture and its sound alike.
    if (e.boucle) options << QStringLiteral("-stream_loop") << QStringLiteral("-1");
    options << QStringLiteral("-ss") << n(e.entree) << QStringLiteral("-t") << n(e.duree * e.vitesse);
    return options;
  }
  QString videoMiseAEchelle(int j, const Element& e) const {
    const QRectF r = rectMedia(e, _p.largeur, _p.hauteur);
    return QStringLiteral("[%1:v]%2setpts=(PTS-STARTPTS)/%3,scale=%4:%5:%6,setsar=1")
        .arg(entier(j), orientation(e), n(e.vitesse), entier(pair(r.width())), entier(pair(r.height())),
             versSortie(_p));
  }

  void principale() {
    const Piste& piste = _projet.principale();
    const auto& elements = piste.elements;
    const int nombre = int(elements.size());
    bool transitions = false;
    for (int i = 0; i < nombre; ++i) transitions = transitions || chevauchement(elements, i) > 0;
    std::vector<bool> sonore(std::size_t(nombre), false);

    for (int i = 0; i < nombre; ++i) {
      const Element& e = *elements[std::size_t(i)];
      const double d = e.duree;
      const auto [fonduEntree, fonduSortie] = fondusNoirs(elements, i);
      const double sonEntree = std::max(fonduEntree, chevauchement(elements, i));
      const double sonSortie = std::max(fonduSortie, chevauchement(elements, i + 1));
      const QString s = QStringLiteral("[s%1]").arg(i);
      const auto calque = _calques.constFind(e.id);
      const bool video = e.type == TypeElement::video && e.source;
      // A text on the main track is drawn from its layer, like an image.
      const bool image = (e.type == TypeElement::image || e.type == TypeElement::texte) && calque != _calques.cend();
      if (piste.masquee || !(video || image)) {
        dire(couleur(d) + QStringLiteral(",setsar=1,format=yuv420p") + s);
      } else if (video) {
        const int j = ajouterSource(optionsVideo(e), *e.source);
        const QRectF r = rectMedia(e, _p.largeur, _p.hauteur);
        if (couvreCanevas(e, _p.largeur, _p.hauteur) && _p.sourcesOpaques.contains(*e.source)) {
          // Nothing of the background would show: the clip is only sampled at the background's
          // times (its latest picture at each), its last picture held, and cut to the same frames.
          dire(videoMiseAEchelle(j, e) +
               QStringLiteral(",tpad=stop=-1:stop_mode=clone,fps=%1:round=up,trim=end_frame=%2,"
                              "setparams=field_mode=prog:%3,format=yuv420p%4")
                   .arg(entier(_p.cadence), entier(cadresSource(d, _p.cadence)), etiquettes(_p),
                        fondus("fade", fonduEntree, fonduSortie, d)) +
               s);
        } else {
          dire(couleur(d) + QStringLiteral("[f%1]").arg(i));
          dire(videoMiseAEchelle(j, e) + QStringLiteral("[v%1]").arg(i));
          dire(QStringLiteral("[f%1][v%1]overlay=x=%2:y=%3:eof_action=repeat,setsar=1,format=yuv420p%4")
                   .arg(entier(i), entier(std::llround(r.x())), entier(std::llround(r.y())),
                        fondus("fade", fonduEntree, fonduSortie, d)) +
               s);
        }
        if (e.sonActif() && !piste.muette) {
          dire(son(j, e, sonEntree, sonSortie) + QStringLiteral(",asetpts=PTS-STARTPTS[a%1]").arg(i));
          sonore[std::size_t(i)] = true;
        }
      } else {
        const int j = ajouterEntree({QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"),
                                     entier(_p.cadence), QStringLiteral("-t"), n(d), QStringLiteral("-i"),
                                     calque->image});
        dire(QStringLiteral("[%1:v]scale=%2:%3:%4,setsar=1,format=yuv420p%5")
                 .arg(entier(j), entier(_p.largeur), entier(_p.hauteur), versSortie(_p),
                      fondus("fade", fonduEntree, fonduSortie, d)) +
             s);
      }
      if (!sonore[std::size_t(i)]) dire(kSilence + QStringLiteral(",atrim=end=%1[a%2]").arg(n(d), entier(i)));
    }

    const double fin = nombre > 0 ? elements.back()->debut + elements.back()->duree : 0;
    if (!transitions) {
      std::vector<std::pair<double, double>> places;
      for (const auto& e : elements) places.emplace_back(e->debut, e->debut + e->duree);
      if (_duree - fin > 0.001) {
        dire(couleur(_duree - fin) + QStringLiteral(",setsar=1,format=yuv420p[s%1]").arg(nombre));
        dire(kSilence + QStringLiteral(",atrim=end=%1[a%2]").arg(n(_duree - fin), entier(nombre)));
        places.emplace_back(fin, _duree);
      }
      // Each segment cut to the frames of its place on the output's grid, its sound to as long:
      // a segment of its own length's frames, rounded up, would put every later one a little later.
      QString paires;
      for (std::size_t i = 0; i < places.size(); ++i) {
        const long long cadres =
            std::max(1LL, cadreA(places[i].second, _p.cadence) - cadreA(places[i].first, _p.cadence));
        dire(QStringLiteral("[s%1]trim=end_frame=%2[g%1]").arg(entier(qint64(i)), entier(cadres)));
        dire(QStringLiteral("[a%1]apad,atrim=end=%2[h%1]")
                 .arg(entier(qint64(i)), n(double(cadres) / std::max(1, _p.cadence))));
        paires += QStringLiteral("[g%1][h%1]").arg(i);
      }
      dire(paires + QStringLiteral("concat=n=%1:v=1:a=1[vb][ab]").arg(places.size()));
      return;
    }

    dire(couleur(_duree) + QStringLiteral(",setsar=1,format=yuv420p[b0]"));
    for (int k = 0; k < nombre; ++k) {
      const Element& e = *elements[std::size_t(k)];
      const double ov = chevauchement(elements, k);
      const bool fondu = ov > 0 && e.transition == TypeTransition::enchaine;
      const bool glisse = ov > 0 && e.transition == TypeTransition::glissement;
      dire(QStringLiteral("[s%1]format=yuva420p%2%3[t%1]")
               .arg(entier(k), fondu ? QStringLiteral(",fade=t=in:st=0:d=%1:alpha=1").arg(n(ov)) : QString(),
                    surGrille(e.debut, e.debut + e.duree)));
      const QString x = glisse ? QStringLiteral("'W*pow(1-clip((t-%1)/%2,0,1),3)'").arg(n(e.debut), n(ov))
                               : QStringLiteral("0");
      dire(QStringLiteral("[b%1][t%1]overlay=x=%2:y=0:eof_action=pass:%3[b%4]")
               .arg(entier(k), x, entre(e.debut, e.debut + e.duree), entier(k + 1)));
    }
    dire(QStringLiteral("[b%1]format=yuv420p[vb]").arg(nombre));
    for (int i = 0; i < nombre; ++i)
      if (!sonore[std::size_t(i)]) dire(QStringLiteral("[a%1]anullsink").arg(i));
    dire(kSilence + QStringLiteral(",atrim=end=%1[ab0]").arg(n(_fin)));
    QString melange = QStringLiteral("[ab0]");
    int entrees = 1;
    for (int i = 0; i < nombre; ++i) {
      if (!sonore[std::size_t(i)]) continue;
      dire(QStringLiteral("[a%1]adelay=%2|%2[da%1]").arg(entier(i), ms(elements[std::size_t(i)]->debut)));
      melange += QStringLiteral("[da%1]").arg(i);
      ++entrees;
    }
    if (entrees == 1) {
      dire(QStringLiteral("[ab0]anull[ab]"));
    } else {
      dire(melange + QStringLiteral("%1[ab]").arg(somme(entrees)));
    }
  }

  void superposition(const QString& tete, const QString& nom, double debut, double fin, const QString& x,
                     const QString& y, const QString& sortie) {
    dire(tete + surGrille(debut, fin) + QStringLiteral("[%1]").arg(nom));
    dire(QStringLiteral("[%1][%2]overlay=x='%3':y='%4':eof_action=pass:%5[%6]")
             .arg(_courant, nom, x, y, entre(debut, fin), sortie));
    _courant = sortie;
  }

  void superpositions() {
    _courant = QStringLiteral("vb");
    int c = 0;
    for (auto piste = _projet.pistes.crbegin(); piste != _projet.pistes.crend(); ++piste) {
      if ((*piste)->type != TypePiste::superposition || (*piste)->masquee) continue;
      for (const auto& element : (*piste)->elements) {
        const Element& e = *element;
        const double fin = e.debut + e.duree;
        const QString dx = exprDecalage(e, true, _p.largeur);
        const QString dy = exprDecalage(e, false, _p.hauteur);
        if (e.type == TypeElement::video) {
          if (!e.source) continue;
          const int j = ajouterSource(optionsVideo(e), *e.source);
          const QRectF r = rectMedia(e, _p.largeur, _p.hauteur);
          const double opacite = std::clamp(e.opacite, 0.0, 1.0);
          const QString opacitePiece =
              e.opacite < 0.999 ? QStringLiteral(",colorchannelmixer=aa=%1").arg(n(opacite)) : QString();
          dire(videoMiseAEchelle(j, e) +
               QStringLiteral(",format=yuva420p%1%2%3[o%4]")
                   .arg(opacitePiece, fondusCalque(e, e.duree), surGrille(e.debut, fin), entier(c)));
          dire(QStringLiteral("[%1][o%2]overlay=x='%3+%4':y='%5+%6':eof_action=pass:%7[c%2]")
                   .arg(_courant, entier(c), entier(std::llround(r.x())), dx, entier(std::llround(r.y())), dy,
                        entre(e.debut, fin)));
          _courant = QStringLiteral("c%1").arg(c);
          if (e.sonActif()) placerSon(j, e, QStringLiteral("m%1").arg(c));
          ++c;
          continue;
        }
        if (e.type != TypeElement::texte && e.type != TypeElement::image) continue;
        const auto calque = _calques.constFind(e.id);
        if (calque == _calques.cend()) continue;
        const double entreeAnim = std::min(e.fonduEntree, e.duree);
        const double sortieAnim = std::min(e.fonduSortie, e.duree);
        const bool images = calque->entree && animationPeinte(e.animEntree) && entreeAnim > 0;
        const bool imagesSortie = calque->sortie && animationPeinte(e.animSortie) && sortieAnim > 0;
        const double a = images ? entreeAnim : 0;
        const double b = imagesSortie ? std::max(a, e.duree - sortieAnim) : e.duree;

        struct Partie {
          QString tete;
          double debut, fin;
          QString x, y;
        };
        std::vector<Partie> parties;
        const QString mise = QStringLiteral("scale=%1:%2:%3,setsar=1,format=yuva420p")
                                 .arg(entier(_p.largeur), entier(_p.hauteur), versSortie(_p));
        if (b - a > 0.001) {
          const int j = ajouterEntree({QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"),
                                       entier(_p.cadence), QStringLiteral("-t"), n(b - a), QStringLiteral("-i"),
                                       calque->image});
          if (calque->position) {
            // Cropped to what it covers: laid at its place, without a canvas of transparent pixels.
            const QString x = QStringLiteral("%1+%2").arg(calque->position->x()).arg(dx);
            const QString y = QStringLiteral("%1+%2").arg(calque->position->y()).arg(dy);
            parties.push_back({QStringLiteral("[%1:v]scale=%2,setsar=1,format=yuva420p").arg(entier(j), versSortie(_p)) +
                                   fondusCalque(e, b - a),
                               e.debut + a, e.debut + b, x, y});
          } else {
            parties.push_back({QStringLiteral("[%1:v]").arg(j) + mise + fondusCalque(e, b - a), e.debut + a,
                               e.debut + b, dx, dy});
          }
        }
        auto suite = [&](const QString& motif, double debut, double fin) {
          const int j = ajouterEntree({QStringLiteral("-framerate"), entier(_p.cadence), QStringLiteral("-start_number"),
                                       QStringLiteral("0"), QStringLiteral("-i"), motif});
          parties.push_back({QStringLiteral("[%1:v]").arg(j) + mise, debut, fin, QStringLiteral("0"), QStringLiteral("0")});
        };
        if (images) suite(*calque->entree, e.debut, e.debut + entreeAnim);
        if (imagesSortie) suite(*calque->sortie, fin - sortieAnim, fin);
        if (parties.empty()) continue;
        for (std::size_t l = 0; l < parties.size(); ++l) {
          const Partie& partie = parties[l];
          const QString sortie = l + 1 == parties.size() ? QStringLiteral("c%1").arg(c)
                                                         : QStringLiteral("c%1_%2").arg(entier(c), entier(qint64(l)));
          superposition(partie.tete, QStringLiteral("o%1_%2").arg(entier(c), entier(qint64(l))), partie.debut,
                        partie.fin, partie.x, partie.y, sortie);
        }
        ++c;
      }
    }
    dire(QStringLiteral("[%1]format=yuv420p,setparams=%2[vout]").arg(_courant, etiquettes(_p)));
  }

  void placerSon(int j, const Element& e, const QString& etiquette) {
    dire(son(j, e, e.fonduEntree, e.fonduSortie) +
         QStringLiteral(",adelay=%1|%1[%2]").arg(ms(e.debut), etiquette));
    _sons << QLatin1Char('[') + etiquette + QLatin1Char(']');
  }

  void sons() {
    int k = 0;
    for (const auto& piste : _projet.pistes) {
      if (piste->type != TypePiste::audio || piste->muette) continue;
      for (const auto& element : piste->elements) {
        const Element& e = *element;
        if (!e.sonActif() || !e.source) continue;
        QStringList options;
        if (e.boucle) options << QStringLiteral("-stream_loop") << QStringLiteral("-1");
        options << QStringLiteral("-ss") << n(e.entree) << QStringLiteral("-t") << n(e.duree * e.vitesse);
        // Their own prefix: the overlay sounds' numbers could reach any offset given to these.
        placerSon(ajouterSource(options, *e.source), e, QStringLiteral("ma%1").arg(k++));
      }
    }
    if (_sons.isEmpty()) {
      dire(QStringLiteral("[ab]atrim=end=%1[aout]").arg(n(_fin)));
      return;
    }
    const qsizetype entrees = _sons.size() + 1;
    // The limiter keeps its ceiling: left to level itself it would scale the peaks back to full scale.
    dire(QStringLiteral("[ab]") + _sons.join(QString()) +
         somme(entrees) + QStringLiteral(",alimiter=limit=0.95:level=0[aout]"));
  }

  PlanRendu commande() const {
    PlanRendu plan;
    plan.duree = _duree;
    plan.graphe = _graphe.join(QStringLiteral(";\n")) + QLatin1Char('\n');
    QStringList& a = plan.arguments;
    a << QStringLiteral("-hide_banner") << QStringLiteral("-nostdin") << QStringLiteral("-y") << QStringLiteral("-progress")
      << QStringLiteral("pipe:1") << QStringLiteral("-nostats");
    a << _entrees;
    if (_p.fils > 0) a << QStringLiteral("-filter_complex_threads") << entier(_p.fils);
    a << QStringLiteral("-filter_complex_script") << _p.scriptGraphe;
    a << QStringLiteral("-map") << QStringLiteral("[vout]") << QStringLiteral("-map") << QStringLiteral("[aout]");
    a << optionsEncodage(_p.cadence, _p.encodeur, _p.hauteur, _p.largeur, _p.qualite, _duree);
    if (_p.fils > 0) a << QStringLiteral("-threads") << entier(_p.fils);
    // The file ends with its last frame, the one that starts before T, and so does its sound. The
    // end is written a hair early: the cut rounds it to the frames' and the samples' time bases, and
    // at or past the end it would let one more frame in.
    a << QStringLiteral("-r") << entier(_p.cadence) << QStringLiteral("-t")
      << microsecondes(_cadres * 1000000 / std::max(1, _p.cadence));
    a << _p.sortie;
    return plan;
  }

  const Projet& _projet;
  const CalquesRendu& _calques;
  const ParametresRendu& _p;
  const double _duree;
  // The frames that start before T, and where the last of them ends: where picture and sound end.
  const long long _cadres;
  const double _fin;
  const QString _fond;
  QStringList _entrees;
  QStringList _graphe;
  QStringList _sons;
  QString _courant;
  int _indice = 0;
};

}  // namespace

QString nombreGraphe(double valeur) {
  QString texte = QString::number(valeur, 'f', 4);
  if (texte.contains(QLatin1Char('.'))) {
    while (texte.endsWith(QLatin1Char('0'))) texte.chop(1);
    if (texte.endsWith(QLatin1Char('.'))) texte.chop(1);
  }
  if (texte == QLatin1String("-0")) return QStringLiteral("0");
  return texte;
}

QString couleurGraphe(qint64 argb) {
  return QStringLiteral("0x") + QStringLiteral("%1").arg(quint32(argb) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

bool animationPeinte(AnimationCalque a) {
  return a == AnimationCalque::zoomAvant || a == AnimationCalque::zoomArriere || a == AnimationCalque::rebond ||
         a == AnimationCalque::machine;
}

QStringList chaineAtempo(double vitesse) {
  QStringList chaine;
  double s = vitesse;
  if (!(s > 0) || !std::isfinite(s)) return chaine;
  while (s > 2.000000001) {
    chaine << QStringLiteral("atempo=2");
    s /= 2;
  }
  while (s < 0.499999999) {
    chaine << QStringLiteral("atempo=0.5");
    s *= 2;
  }
  if (std::abs(s - 1) > 0.000001) chaine << QStringLiteral("atempo=") + nombreGraphe(s);
  return chaine;
}

bool couvreCanevas(const Element& element, int largeur, int hauteur) {
  const QRectF r = rectMedia(element, largeur, hauteur);
  return std::llround(r.x()) == 0 && std::llround(r.y()) == 0 && pair(r.width()) == largeur &&
         pair(r.height()) == hauteur;
}

std::vector<const Element*> calquesRequis(const Projet& projet) {
  std::vector<const Element*> requis;
  for (const auto& piste : projet.pistes) {
    if (piste->masquee || piste->type == TypePiste::audio) continue;
    for (const auto& e : piste->elements)
      if (e->type == TypeElement::texte || e->type == TypeElement::image) requis.push_back(e.get());
  }
  return requis;
}

PlanRendu planifierRendu(const Projet& projet, const CalquesRendu& calques, const ParametresRendu& parametres) {
  return Construction(projet, calques, parametres).faire();
}
