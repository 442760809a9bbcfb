#include "toolkit_translations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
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

// The detail view's columns, in every folder the dialog lists and at every width: the sizes, kinds
// and dates as wide as their texts and headings, the names in what is left, cut in their middle. The
// toolkit keeps the widths of its first listing (or those saved last time), and lists anew no folder
// it has already read, so the columns are fitted again after every change of folder or width.
class ColumnFitter : public QObject {
 public:
  ColumnFitter(QFileDialog& dialog, QTreeView& view, QFileSystemModel& files)
      : QObject(&view), _view(view), _viewport(view.viewport()) {
    view.setTextElideMode(Qt::ElideMiddle);
    _viewport->installEventFilter(this);
    _later.setSingleShot(true);
    _later.setInterval(0);
    // After the listing's own sorting and layout, which come from the event loop.
    connect(&_later, &QTimer::timeout, this, &ColumnFitter::_fit);
    const auto soon = [this] { _later.start(); };
    connect(&files, &QFileSystemModel::directoryLoaded, this, soon);
    connect(&files, &QAbstractItemModel::rowsInserted, this, soon);
    connect(&files, &QAbstractItemModel::dataChanged, this, soon);
    connect(&files, &QAbstractItemModel::layoutChanged, this, soon);
    connect(&dialog, &QFileDialog::directoryEntered, this, soon);
    // The folder may have been listed already.
    soon();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Compared with the viewport kept at the start: while the view is destroyed, its viewport, going
    // first, still sends events here, and the view is no longer one to ask.
    if (watched == _viewport && event->type() == QEvent::Resize) _later.start();
    return false;
  }

 private:
  void _fit() {
    QHeaderView* header = _view.header();
    // Nothing listed yet: the headings alone would narrow the columns.
    if (header == nullptr || _view.model() == nullptr || _view.model()->rowCount(_view.rootIndex()) == 0) return;
    // Through the base class, where the view's own size hint is public.
    const auto wanted = [&](int column) {
      return std::max(static_cast<const QAbstractItemView&>(_view).sizeHintForColumn(column),
                      header->sectionSizeHint(column));
    };
    int others = 0;
    for (int column = 1; column < _view.model()->columnCount(); ++column) {
      if (header->isSectionHidden(column)) continue;
      const int width = wanted(column);
      if (header->sectionSize(column) != width) header->resizeSection(column, width);
      others += width;
    }
    if (header->isSectionHidden(0)) return;
    // The names give way down to their heading.
    const int names = std::max(header->sectionSizeHint(0), _view.viewport()->width() - others);
    if (names != header->sectionSize(0)) header->resizeSection(0, names);
  }

  QTreeView& _view;
  QWidget* const _viewport;
  QTimer _later;
};

void FitColumnsOnEveryListing(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* files = dialog.findChild<QFileSystemModel*>();
  if (view != nullptr && files != nullptr) new ColumnFitter(dialog, *view, *files);  // owned by the view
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
