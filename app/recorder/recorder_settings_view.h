#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include <app/apparence/controles/panel.h>
#include <orvane_capture/capture_types.h>

class Hint;
class Segmented;
class SettingRow;
class SwitchRow;
class ThemedText;

// A compact drop-down painted in the palette in effect. Each item may carry an icon and a small
// label after its name; a disabled item cannot be chosen and is drawn faint. It shows the value it
// is given: a choice is asked through `chosen`, and the owner sets it.
class DropDown : public QComboBox {
  Q_OBJECT

 public:
  struct Item {
    QVariant value;
    QString name;
    char32_t icon = 0;
    QString detail;  // shown after the name in small text when not empty
    bool enabled = true;

    bool operator==(const Item&) const = default;
  };
  static constexpr int kIconRole = Qt::UserRole + 1;
  static constexpr int kDetailRole = Qt::UserRole + 2;

  explicit DropDown(QWidget* parent = nullptr);

  void setItems(const QList<Item>& items);
  // Selects the item of that value; none selected when no item has it.
  void setValue(const QVariant& value);
  QVariant value() const;
  bool itemEnabled(int index) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void showPopup() override;

 signals:
  void chosen(const QVariant& value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<Item> _items;
  QVariant _given;
};

// The capture settings of the next take, in one card: screen, frame rate, countdown, cursor,
// sound with its source, and what the take will be.
class CaptureSettings : public Panel {
  Q_OBJECT

 public:
  struct Values {
    QList<OrvaneDisplay> displays;
    std::optional<qint64> displayId;
    int fps = 60;
    bool captureCursor = true;
    int countdownSeconds = 5;
    QList<OrvaneAudioSource> audioSources;
    bool audioEnabled = false;
    std::optional<QString> audioSourceId;
  };
  struct Actions {
    std::function<void(std::optional<qint64>)> display;
    std::function<void(int)> fps;
    std::function<void(bool)> cursor;
    std::function<void(int)> countdown;
    std::function<void(bool)> audio;
    std::function<void(std::optional<QString>)> source;
  };

  static inline const QString kCountdownHint = QStringLiteral(
      "L'enregistrement démarre tout de suite ; parlez à la fin du décompte. Ces premières secondes, le temps que le "
      "micro se règle, sont coupées automatiquement.");
  static inline const QString kSystemAudioHint =
      QStringLiteral("Capte ce que jouent les haut-parleurs. Les sons d'Orvane sont exclus.");
  static inline const QString kMicrophoneHint =
      QStringLiteral("Capte votre voix. Le son des haut-parleurs n'est pas inclus.");
  static inline const QString kOutputHint = QStringLiteral(
      "La prise est enregistrée en pleine résolution. Le format vertical, le zoom et les effets se choisissent à "
      "l'export, et restent modifiables.");

  explicit CaptureSettings(Actions actions, QWidget* parent = nullptr);

  void setValues(const Values& values);

  // "W × H · H.264 · AAC" for the chosen screen's pixel size; the codecs alone without a screen.
  static QString outputLine(const std::optional<OrvaneDisplay>& display, bool audioEnabled);
  // The icon-font name of a source's icon.
  static QString sourceIconName(const OrvaneAudioSource& source);
  // The line about sources that are listed but cannot be used; none when all can.
  static std::optional<QString> unavailableHint(const QList<OrvaneAudioSource>& sources);

  DropDown* displayPicker() const { return _display; }
  Segmented* fpsChoice() const { return _fps; }
  Segmented* countdownChoice() const { return _countdown; }
  SwitchRow* cursorRow() const { return _cursor; }
  SwitchRow* audioRow() const { return _audio; }
  DropDown* sourcePicker() const { return _source; }
  // The hints of the sound section, in order, as shown.
  QStringList soundHints() const;
  bool countdownHintShown() const;
  QString outputText() const;

 private:
  Actions _actions;
  DropDown* _display;
  Segmented* _fps;
  Segmented* _countdown;
  Hint* _countdownHint;
  QWidget* _countdownBox;
  SwitchRow* _cursor;
  SwitchRow* _audio;
  QWidget* _soundBox;
  DropDown* _source;
  Hint* _connectionHint;
  Hint* _captureHint;
  Hint* _unavailableHint;
  ThemedText* _output;
};
