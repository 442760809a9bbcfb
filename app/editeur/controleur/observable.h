#pragma once

#include <QObject>

#include <utility>

// The signal half of an observable value: views connect to `change` and read the value again.
// Kept apart because a class template cannot declare signals.
class SignalObservable : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void change();
};

// A value that tells its listeners when it is set to a different value; setting the value it
// already holds says nothing.
template <class T>
class Observable : public SignalObservable {
 public:
  explicit Observable(T initiale = T{}) : _valeur(std::move(initiale)) {}

  const T& valeur() const { return _valeur; }
  // True when the value changed (and the listeners were told).
  bool fixer(T nouvelle) {
    if (nouvelle == _valeur) return false;
    _valeur = std::move(nouvelle);
    emit change();
    return true;
  }

 private:
  T _valeur;
};
