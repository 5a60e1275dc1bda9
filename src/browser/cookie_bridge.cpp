/*
 * Converts cookies field by field between the program's stored form and Qt's, so that the leading
 * dot of a domain becomes a flag and back.
 */
#include "browser/cookie_bridge.h"

#include <QDateTime>


namespace plexomar::browser {

QNetworkCookie ToNetworkCookie(const StoredCookie& c) {
  QNetworkCookie cookie(QByteArray::fromStdString(c.name), QByteArray::fromStdString(c.value));
  QString domain = QString::fromStdString(c.domain);
  // "shop.test" with includeSubdomains becomes ".shop.test"; FromNetworkCookie strips the dot
  // again and sets the flag from it.
  cookie.setDomain(c.includeSubdomains ? QStringLiteral(".") + domain : domain);
  cookie.setPath(QString::fromStdString(c.path.empty() ? std::string("/") : c.path));
  cookie.setSecure(c.secure);
  cookie.setHttpOnly(c.httpOnly);
  // Without an expiration date Qt treats it as a session cookie, which comes back as expires 0.
  if (c.expires > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.expires));
  return cookie;
}

StoredCookie FromNetworkCookie(const QNetworkCookie& cookie) {
  StoredCookie c;
  QString domain = cookie.domain();
  c.includeSubdomains = domain.startsWith('.');
  if (c.includeSubdomains) domain.remove(0, 1);
  c.domain = domain.toStdString();
  c.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
  c.secure = cookie.isSecure();
  c.httpOnly = cookie.isHttpOnly();
  c.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
  c.name = cookie.name().toStdString();
  c.value = cookie.value().toStdString();
  return c;
}

}  // namespace plexomar::browser
