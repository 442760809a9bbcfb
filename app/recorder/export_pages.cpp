/*
 * Remembers pushed pages through guarded pointers and, on destruction, deletes those still alive,
 * first popping the one its navigator currently shows.
 */
#include "export_pages.h"

#include <QWidget>
#include <memory>

#include <app/navigation/navigateur.h>

ExportPages::~ExportPages() {
  for (const QPointer<QWidget>& vue : std::as_const(_pages)) {
    if (!vue) continue;
    std::unique_ptr<QWidget> page(vue.data());
    Navigateur* navigator = Navigateur::de(page.get());
    if (navigator != nullptr && navigator->pageCourante() == page.get()) {
      // The pop comes before `page` deletes the widget.
      navigator->pop();
    }
  }
}

void ExportPages::keep(QWidget* page) {
  _pages.removeIf([](const QPointer<QWidget>& vue) { return vue.isNull(); });
  _pages.append(page);
}
