/*
 * Combines two sources into one dark-or-light answer: the portal's setting, read once
 * asynchronously and then followed through its change signal, and the application's palette,
 * followed through an event filter. Both lead to update(), which recomputes the answer and signals
 * only a real change. The palette alone decides until the portal answers, and for good when there
 * is no session bus.
 */
#include "colour_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace orvane::engine {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourSchemeKey = QStringLiteral("color-scheme");

bool PaletteIsDark() {
  const QPalette palette = QGuiApplication::palette();
  // Light text on a darker window means dark: window 40 and text 230 give true, equal lightness
  // gives false.
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> Unwrap(QVariant value) {
  // Each pass strips one layer, so any depth of nesting ends at the plain value.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  bool ok = false;
  const uint number = value.toUInt(&ok);
  return ok ? std::optional<uint>(number) : std::nullopt;
}

}  // namespace

bool ColourScheme::PrefersDark(std::optional<uint> portal_value, bool palette_is_dark) {
  if (portal_value == 1u) return true;
  if (portal_value == 2u) return false;
  // No answer, 0 and values above 2 end here.
  return palette_is_dark;
}

ColourScheme::ColourScheme(QObject* parent) : QObject(parent) {
  if (qApp != nullptr) qApp->installEventFilter(this);
  prefers_dark_ = PrefersDark(std::nullopt, PaletteIsDark());

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Subscribed before the read, so that a change made in between is not missed.
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  auto request = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
  request << kAppearance << kColourSchemeKey;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QVariant> reply = *call;
    if (!reply.isError()) {
      portal_value_ = Unwrap(reply.value());
      update();
    }
    // Deleted later because its own signal is still being delivered.
    call->deleteLater();
  });
}

bool ColourScheme::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) update();
  return QObject::eventFilter(watched, event);
}

void ColourScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  // The signal is sent for other settings as well.
  if (group != kAppearance || key != kColourSchemeKey) return;
  portal_value_ = Unwrap(value.variant());
  update();
}

void ColourScheme::update() {
  const bool dark = PrefersDark(portal_value_, PaletteIsDark());
  // With the portal at 1, a palette turning light leaves the answer dark and emits nothing.
  if (dark == prefers_dark_) return;
  prefers_dark_ = dark;
  emit changed();
}

}  // namespace orvane::engine
