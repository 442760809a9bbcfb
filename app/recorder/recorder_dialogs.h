#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// A yes-or-no question of the recorder screen: a title, a text, the refusing and the accepting
// button.
struct RecorderQuestion {
  QString title;
  QString text;
  QString refuseLabel;
  QString acceptLabel;

  // Asked before a new take would drop the unexported cuts of the take under review.
  static RecorderQuestion abandonEdits();
  // Asked before the application quits during a take or an export.
  static RecorderQuestion quit(bool recording);
};

// Who answers the recorder's questions: a dialog in the window, or a test.
class RecorderAsker {
 public:
  virtual ~RecorderAsker() = default;
  // True only when the accepting button was chosen; closing the dialog answers false.
  virtual QCoro::Task<bool> ask(QWidget* context, RecorderQuestion question) = 0;
};

// The question as a modal dialog inside the context's window, with the window's palette. Object
// names: the dialog "recorderQuestion", its buttons "recorderQuestionRefuse" and
// "recorderQuestionAccept".
class RecorderDialogAsker : public RecorderAsker {
 public:
  static inline const QString kDialogName = QStringLiteral("recorderQuestion");
  static inline const QString kRefuseName = QStringLiteral("recorderQuestionRefuse");
  static inline const QString kAcceptName = QStringLiteral("recorderQuestionAccept");

  QCoro::Task<bool> ask(QWidget* context, RecorderQuestion question) override;
};
