/*
 * Puts a read-only address line above a page made by the browser engine. The page's events update
 * the line and are passed on as signals. Without an engine a label with the reason takes the
 * page's place, and page_ stays empty, which Load() and address() check before calling into it.
 */
#include "gui/web_view_frame.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "gui/browser_engine.h"

namespace plexomar::ui {
namespace {

QIcon PadlockIcon() {
  QPixmap picture(64, 64);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor green(0x2E, 0x7D, 0x32);
  p.setPen(QPen(green, 7));
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. It ends at
  // (18, 23) and (46, 23), where the two straight sides begin; they run to y 30, into the body
  // that starts at 28.
  p.drawArc(QRectF(18, 6, 28, 34), 0, 180 * 16);  // the shackle
  p.drawLine(QPointF(18, 23), QPointF(18, 30));
  p.drawLine(QPointF(46, 23), QPointF(46, 30));
  p.setPen(Qt::NoPen);
  p.setBrush(green);
  p.drawRoundedRect(QRectF(10, 28, 44, 32), 5, 5);  // the body
  return QIcon(picture);
}

}  // namespace

WebViewFrame::WebViewFrame(const QString& viewName, QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(4);
  addressLine_ = new QLineEdit(this);
  addressLine_->setObjectName(QStringLiteral("addressLine"));
  addressLine_->setReadOnly(true);
  addressLine_->setAccessibleName(QStringLiteral("网页地址"));
  padlock_ = addressLine_->addAction(PadlockIcon(), QLineEdit::LeadingPosition);
  padlock_->setToolTip(QStringLiteral("安全连接（https）"));
  padlock_->setVisible(false);
  layout_->addWidget(addressLine_);

  browser::BrowserModule* engine = BrowserEngine();
  if (!engine) {
    auto* why = new QLabel(QStringLiteral("浏览器组件无法加载：") + BrowserEngineError(), this);
    why->setObjectName(viewName);
    why->setWordWrap(true);
    layout_->addWidget(why, 1);
    return;
  }
  // The handlers are filled in first because NewPageView takes them over by move.
  browser::PageEvents events;
  events.addressChanged = [this](const QUrl& address) {
    ShowAddress(address);
    emit AddressChanged(address);
  };
  events.loadFinished = [this](bool ok) { emit LoadFinished(ok); };
  page_ = engine->NewPageView(this, std::move(events));
  page_.widget->setObjectName(viewName);
  layout_->addWidget(page_.widget, 1);
}

// The page goes first, so none of its events reaches a frame half gone.
WebViewFrame::~WebViewFrame() { delete page_.widget; }

// Index 0 is the address line, so the widget lands right below it; a second call puts its widget
// above the first.
void WebViewFrame::AddLineUnderAddress(QWidget* line) { layout_->insertWidget(1, line); }

void WebViewFrame::Load(const QUrl& address) {
  // Shown at once, before the page reports an address, and even when there is no engine.
  ShowAddress(address);
  if (page_.load) page_.load(address);
}

QUrl WebViewFrame::address() const { return page_.address ? page_.address() : QUrl(); }

void WebViewFrame::ShowAddress(const QUrl& address) {
  addressLine_->setText(address.toDisplayString());
  // Keeps the scheme and host in sight when a long address does not fit.
  addressLine_->setCursorPosition(0);
  const bool secure = address.scheme() == QStringLiteral("https");
  padlock_->setVisible(secure);
  addressLine_->setToolTip(secure ? QStringLiteral("安全连接（https）")
                                  : QStringLiteral("未加密的连接"));
}

}  // namespace plexomar::ui
