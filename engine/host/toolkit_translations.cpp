#include "engine/host/toolkit_translations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <memory>

namespace orvane::engine {
namespace {

// The toolkit's French catalogue lacks the kinds that the file dialogs list.
class FileKindTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    static const struct {
      const char* source;
      const char* french;
    } kinds[] = {{"Folder", "Dossier"}, {"File Folder", "Dossier"}, {"Drive", "Lecteur"}, {"File", "Fichier"},
                 {"Shortcut", "Raccourci"}, {"Alias", "Alias"}, {"Unknown", "Inconnu"}};
    for (const auto& kind : kinds) {
      if (qstrcmp(source, kind.source) == 0) return QString::fromUtf8(kind.french);
    }
    return {};
  }
};

// The dialogs' file list writes sizes and dates in the system's locale, whatever the program's:
// here they are written in the program's own.
class FileListingInFrench : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr || role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale locale;
    switch (index.column()) {
      case 1:
        if (files->isDir(source)) break;
        return locale.formattedDataSize(files->size(source));
      case 3:
        return locale.toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// The detail view opens with the toolkit's column widths, or those it saved last time, which cut the
// French sizes, kinds and dates: each time a folder is listed, a column narrower than its texts (and
// its heading) is widened to them, and the names give back what then passes the view's width, as long
// as they still read whole. No column is narrowed below its texts.
void WidenColumnsToTheirTexts(QTreeView& view) {
  QHeaderView* header = view.header();
  // Nothing listed yet: the headings alone would narrow the names.
  if (header == nullptr || view.model() == nullptr || view.model()->rowCount(view.rootIndex()) == 0) return;
  // Through the base class, where the view's own size hint is public.
  const auto wanted = [&](int column) {
    return std::max(static_cast<const QAbstractItemView&>(view).sizeHintForColumn(column), header->sectionSizeHint(column));
  };
  int others = 0;
  for (int column = 1; column < view.model()->columnCount(); ++column) {
    if (header->isSectionHidden(column)) continue;
    if (header->sectionSize(column) < wanted(column)) header->resizeSection(column, wanted(column));
    others += header->sectionSize(column);
  }
  if (header->isSectionHidden(0)) return;
  const int room = view.viewport()->width() - others;
  const int names = std::max(wanted(0), std::min(header->sectionSize(0), room));
  if (names != header->sectionSize(0)) header->resizeSection(0, names);
}

void FitColumnsOnEveryListing(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* files = dialog.findChild<QFileSystemModel*>();
  if (view == nullptr || files == nullptr) return;
  const QPointer<QTreeView> guarded(view);
  const auto widen = [guarded] {
    // After the listing's own sorting and layout, which come from the event loop.
    QTimer::singleShot(0, guarded, [guarded] {
      if (guarded) WidenColumnsToTheirTexts(*guarded);
    });
  };
  QObject::connect(files, &QFileSystemModel::directoryLoaded, view, widen);
  // The folder may have been listed already.
  widen();
}

// Gives every file dialog of the toolkit its French listing, and columns that show it, as it first
// shows.
class FileDialogWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* dialog = qobject_cast<QFileDialog*>(watched);
      if (dialog != nullptr && dialog->proxyModel() == nullptr) {
        dialog->setProxyModel(new FileListingInFrench(dialog));
        FitColumnsOnEveryListing(*dialog);
      }
    }
    return false;
  }
};

const QString kFileKindTextsName = QStringLiteral("orvaneFileKindTexts");
const QString kFileDialogWatcherName = QStringLiteral("orvaneFileDialogWatcher");

}  // namespace

bool InstallFrenchToolkitTexts(QCoreApplication& application) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  auto translator = std::make_unique<QTranslator>();
  // "qt_fr" gathers the catalogues of every toolkit module installed.
  if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  translator.release()->setParent(&application);  // lives as long as the application
  // Once for the application, found again by name (these helpers have no meta-object of their own).
  if (application.findChild<QObject*>(kFileKindTextsName, Qt::FindDirectChildrenOnly) == nullptr) {
    auto kinds = std::make_unique<FileKindTexts>();
    kinds->setObjectName(kFileKindTextsName);
    if (QCoreApplication::installTranslator(kinds.get())) kinds.release()->setParent(&application);
  }
  if (application.findChild<QObject*>(kFileDialogWatcherName, Qt::FindDirectChildrenOnly) == nullptr) {
    auto* watcher = new FileDialogWatcher(&application);
    watcher->setObjectName(kFileDialogWatcherName);
    application.installEventFilter(watcher);
  }
  return true;
}

}  // namespace orvane::engine
