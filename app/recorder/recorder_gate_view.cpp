/*
 * Lays out the page that stands in for the recorder when capture is not permitted, and hands
 * clicks on its one button to the retry function. It holds no permission state and does not hide
 * itself: its owner must do so once a retry succeeds.
 */
#include "recorder_gate_view.h"

#include <QVBoxLayout>

#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include "recorder_widgets.h"

PermissionGate::PermissionGate(std::function<void()> retry, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 40, 24, 24);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(makeGlyph(Icones::code(u"lock"), 40, [] { return RecorderColours::secondary(); }, this), 0,
                    Qt::AlignHCenter);
  column->addSpacing(20);
  auto* title =
      new ThemedText(kTitle, Polices::texte(17, QFont::DemiBold), [] { return RecorderColours::text(); }, this);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addSpacing(10);
  auto* text = new ThemedText(kText, Polices::texte(13), [] { return RecorderColours::secondary(); }, this);
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  text->setWrapped(1.45);
  text->setMaximumWidth(440);
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  column->addSpacing(4);
  _retry = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Vérifier à nouveau"), Icones::code(u"refresh"),
                              [] { return RecorderColours::accent(); }, this);
  connect(_retry, &QAbstractButton::clicked, this, [retry = std::move(retry)] {
    // A gate built with an empty function keeps a button that does nothing instead of throwing.
    if (retry) retry();
  });
  column->addWidget(_retry, 0, Qt::AlignHCenter);
  // Twice the stretch of the top: of 300 spare pixels, 100 go above and 200 below, which sets the
  // block a little higher than the middle.
  column->addStretch(2);
}
