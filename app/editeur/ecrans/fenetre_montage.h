#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

// How the editor reaches the main window's size: through the capture plugin, or a test's.
struct FenetreMontage {
  std::function<QCoro::Task<bool>()> estMaximisee;
  std::function<QCoro::Task<bool>()> basculer;  // maximised <-> restored; answers the new state
  // The window manager maximises in its own time: how long the window's state is watched for it.
  std::chrono::milliseconds attente{1000};

  static FenetreMontage plugin();
};

// Maximises the window unless it already is; answers whether this call maximised it. Never fails.
QCoro::Task<bool> agrandirFenetre(FenetreMontage fenetre);
// Restores a window that `agrandie` says was maximised for the editor and that is still maximised (a
// window the user restored meanwhile is left alone). Never fails.
QCoro::Task<> restaurerFenetre(FenetreMontage fenetre, bool agrandie);
