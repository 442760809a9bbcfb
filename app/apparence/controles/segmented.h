#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class ChoiceButton;

struct SegmentedItem {
  QVariant value;
  QString label;
};

// A rounded strip of segments, one per item in order; the segment whose value equals the selected
// value is filled with the accent. A tap calls back with the tapped value, also when it is already
// selected; the strip shows a new selection only when it is given one.
class Segmented : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(const QVariant&)>;

  Segmented(QVariant selected, QList<SegmentedItem> items, OnChanged onChanged, QWidget* parent = nullptr);

  const QVariant& selected() const { return _selected; }
  void setSelected(QVariant selected);
  void setOnChanged(OnChanged onChanged) { _onChanged = std::move(onChanged); }
  const QList<ChoiceButton*>& segments() const { return _segments; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariant _selected;
  QList<ChoiceButton*> _segments;
  OnChanged _onChanged;
};
