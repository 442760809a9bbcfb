#pragma once

#include <QList>
#include <QPointer>

class QWidget;

// The export settings pages still alive, the one shown and those popped that wait for their
// deferred deletion: each holds the capture client and the export choices of its owner, so none may
// outlive them, not even one popped whose estimate may still be due. They go with this.
class ExportPages {
 public:
  ExportPages() = default;
  ~ExportPages();
  ExportPages(const ExportPages&) = delete;
  ExportPages& operator=(const ExportPages&) = delete;

  // A page about to be pushed; those already deleted are forgotten.
  void keep(QWidget* page);

 private:
  QList<QPointer<QWidget>> _pages;
};
