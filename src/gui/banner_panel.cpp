/*
 * Draws the banner picture with a line of text over it, and computes a window palette from hue,
 * saturation and brightness offsets. SetPicture only stores the pixmap and schedules a repaint;
 * the drawing happens in paintEvent.
 */
#include "gui/banner_panel.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace plexomar::ui {

BannerPanel::BannerPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bannerPanel"));
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("bannerText"));
  label_->setAttribute(Qt::WA_TranslucentBackground);
  label_->setStyleSheet(QStringLiteral("color: #16365C; background: transparent;"));
  label_->setGeometry(14, 0, 620, 38);
  label_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
}

void BannerPanel::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

// The picture is stretched to the panel without keeping its proportions. With no picture the panel
// takes the palette's window colour and so follows the skin.
void BannerPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull())
    p.fillRect(rect(), palette().window());
  else
    p.drawPixmap(rect(), picture_);
}

QPalette SkinPalette(int hue, int saturation, int brightness) {
  // The skin's own colours; the start-up adjustment (180, -14, 10) turns them
  // into a light blue.
  auto tint = [&](int h, int s, int v) {
    // % keeps the sign in C++, hence the second round: 30 with an offset of -50 gives -20, then
    // 340.
    int nh = ((h + hue) % 360 + 360) % 360;
    // Percent steps become steps of 255: -14 gives -35, so 60 becomes 25, while 25 would fall
    // below zero and stops at 0.
    int ns = std::clamp(s + saturation * 255 / 100, 0, 255);
    int nv = std::clamp(v + brightness * 255 / 100, 0, 255);
    return QColor::fromHsv(nh, ns, nv);
  };
  QPalette p;
  p.setColor(QPalette::Window, tint(30, 60, 215));
  p.setColor(QPalette::Button, tint(30, 70, 210));
  p.setColor(QPalette::Highlight, tint(30, 210, 190));
  p.setColor(QPalette::AlternateBase, tint(30, 40, 230));
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::ButtonText, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::HighlightedText, Qt::white);
  // The skin kit greyed disabled controls itself; with one colour for every
  // state a disabled button would look like one that works.
  const QColor disabledText(0x8C, 0x8C, 0x8C);
  // These must follow the calls above, which set a role for every state at once and would
  // overwrite the disabled colours.
  for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    p.setColor(QPalette::Disabled, role, disabledText);
  p.setColor(QPalette::Disabled, QPalette::Button, tint(30, 35, 225));
  p.setColor(QPalette::Disabled, QPalette::Base, tint(30, 25, 240));
  p.setColor(QPalette::Disabled, QPalette::Highlight, tint(30, 60, 200));
  return p;
}

}  // namespace plexomar::ui
