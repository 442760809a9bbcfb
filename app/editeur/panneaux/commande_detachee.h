#pragma once

#include <QCoro/QCoroTask>

// Runs a command of the controller to its end on its own, for a control that cannot wait for it;
// a failure is logged under `quoi`, never let out.
QCoro::Task<> detacher(QCoro::Task<> tache, const char* quoi);
