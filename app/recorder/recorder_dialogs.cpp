/*
 * Words the recorder's questions and asks them in a dialog whose answer a coroutine awaits. ask()
 * has makeDialog() build the dialog, links both of its ends, being closed and being destroyed, to
 * one RecorderOnce, opens it and suspends, so the event loop keeps running meanwhile. The delicate
 * part is lifetime: the dialog may belong to a window that disappears during the wait.
 */
#include "recorder_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include <app/apparence/controles/feuille_dialogue.h>
#include <app/apparence/controles/themed_text.h>
#include "recorder_once.h"
#include <app/apparence/theme_orvane.h>

RecorderQuestion RecorderQuestion::abandonEdits() {
  return {
      QStringLiteral("Abandonner le montage ?"),
      QStringLiteral("Les coupes de cette prise ne sont pas encore exportées. La prise reste sur le disque, mais le "
                     "montage sera perdu."),
      QStringLiteral("Garder"), QStringLiteral("Nouvelle prise")};
}

// With `recording` false the text speaks of an export, so that value is meant for a quit during an
// export. When both run, true announces the take alone.
RecorderQuestion RecorderQuestion::quit(bool recording) {
  return {QStringLiteral("Quitter Orvane ?"),
          recording ? QStringLiteral("Un enregistrement est en cours. Il sera arrêté et la prise sera enregistrée.")
                    : QStringLiteral("Un export est en cours. Il sera annulé."),
          QStringLiteral("Rester"), QStringLiteral("Quitter")};
}

namespace {

// The dialog's parent is the top-level window of `context`, not `context` itself. The caller gets
// a unique_ptr even when that parent exists and must then release it, or two owners would delete
// the same dialog.
std::unique_ptr<QDialog> makeDialog(QWidget* context, const RecorderQuestion& question) {
  QWidget* window = context != nullptr ? context->window() : nullptr;
  auto dialog = std::make_unique<QDialog>(window);
  dialog->setObjectName(RecorderDialogAsker::kDialogName);
  // A dialog is a window of its own: the root's palette, set on the root's widget, does not reach
  // it, so it takes the palette in effect.
  QPalette palette = orvaneTheme();
  // Both groups are set so that the background stays the same when the dialog loses the focus.
  for (const auto groupe : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(groupe, QPalette::Window, PaletteOrvane::courante().dialogue);
  }
  dialog->setPalette(palette);
  dialog->setWindowTitle(question.title);
  // Blocks the window the question belongs to, not the whole application.
  dialog->setWindowModality(Qt::WindowModal);

  auto* column = new QVBoxLayout(dialog.get());
  column->setContentsMargins(22, 20, 22, 18);
  column->setSpacing(10);
  auto* title = new QLabel(question.title, dialog.get());
  QFont bold = title->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  column->addWidget(title);
  auto* text = new QLabel(frenchNoBreakSpaces(question.text), dialog.get());
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  column->addWidget(text);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* refuse = new QPushButton(question.refuseLabel, dialog.get());
  refuse->setObjectName(RecorderDialogAsker::kRefuseName);
  auto* accept = new QPushButton(question.acceptLabel, dialog.get());
  accept->setObjectName(RecorderDialogAsker::kAcceptName);
  accept->setProperty("principal", true);
  // The safe answer is the one Enter gives.
  refuse->setDefault(true);
  buttons->addWidget(refuse);
  buttons->addWidget(accept);
  column->addSpacing(6);
  column->addLayout(buttons);

  const PaletteOrvane& couleurs = PaletteOrvane::courante();
  dialog->setStyleSheet(feuilleDialogue({couleurs.dialogue, couleurs.texte, couleurs.separateur, couleurs.separateur, couleurs.accent}));

  QObject::connect(refuse, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog.get(), &QDialog::accept);
  return dialog;
}

}  // namespace

QCoro::Task<bool> RecorderDialogAsker::ask(QWidget* context, RecorderQuestion question) {
  std::unique_ptr<QDialog> owned = makeDialog(context, question);
  // Turns null by itself if the window deletes the dialog during the wait, which the test after
  // the await relies on.
  QPointer<QDialog> dialog = owned.get();
  // The window owns the dialog from now on when there is one; without a window, this frame does.
  if (dialog->parent() != nullptr) owned.release();

  // The answer, also when the dialog goes away unanswered (its window closed).
  RecorderOnce answer;
  // `answer` is also the receiver of both connections, so they end with this frame and a later
  // destruction of the dialog cannot reach a dead local. Closing emits finished first; the false
  // sent on destruction is then ignored.
  QObject::connect(dialog, &QDialog::finished, &answer,
                   [&answer](int result) { answer.fire(result == QDialog::Accepted); });
  QObject::connect(dialog, &QObject::destroyed, &answer, [&answer] { answer.fire(false); });
  dialog->open();
  // open() returns at once and the user's answer comes through the event loop, so the wait is in
  // place before the signal can fire.
  const bool accepted = co_await qCoro(&answer, &RecorderOnce::fired);
  // Without this, a dialog owned by its window would stay in memory, hidden, until the window
  // goes.
  if (dialog) dialog->deleteLater();
  co_return accepted;
}
