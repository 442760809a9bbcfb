#pragma once

#include <QObject>
#include <optional>

class QDBusVariant;

namespace orvane::engine {

// Whether the desktop prefers dark windows: the desktop portal's "color-scheme" when it states a
// preference, else the lightness of the application's palette. Never blocks on D-Bus.
class ColourScheme : public QObject {
  Q_OBJECT
 public:
  explicit ColourScheme(QObject* parent = nullptr);

  bool prefersDark() const { return prefers_dark_; }

  // The portal's values: 0 no preference, 1 dark, 2 light.
  static bool PrefersDark(std::optional<uint> portal_value, bool palette_is_dark);

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void update();

  std::optional<uint> portal_value_;
  bool prefers_dark_ = false;
};

}  // namespace orvane::engine
