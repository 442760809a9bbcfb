#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class ChoiceButton;

struct ChipItem {
  QVariant value;
  QString label;
  QString subLabel;  // none when empty
};

// A wrapping row of chips spaced 6 pixels both ways; the chip whose value equals the selected
// value is filled with the accent. A tap calls back with the tapped value, also when it is already
// selected; the row shows a new selection only when it is given one.
class ChipChoice : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(const QVariant&)>;

  ChipChoice(QVariant selected, QList<ChipItem> items, OnChanged onChanged, QWidget* parent = nullptr);

  const QVariant& selected() const { return _selected; }
  void setSelected(QVariant selected);
  void setOnChanged(OnChanged onChanged) { _onChanged = std::move(onChanged); }
  const QList<ChoiceButton*>& chips() const { return _chips; }

 private:
  QVariant _selected;
  QList<ChoiceButton*> _chips;
  OnChanged _onChanged;
};
