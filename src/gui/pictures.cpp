/*
 * Draws the program's icons, banner and splash picture in code, so no image files are loaded here.
 * DrawGlyph holds the line art in a 100 x 100 box; its callers scale the painter to the wanted
 * size and set the pen first, because the glyphs take colour and line width from it. Canvas
 * supplies transparent pixmaps that are sharp on scaled screens, while ProgramIcon makes plain
 * ones at fixed pixel sizes. Nothing is cached: each call paints anew, as the main window does for
 * the banner at every layout.
 */
#include "gui/pictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace plexomar::ui {
namespace {

// QColor takes red, green, blue; MainWindow::BuildBar passes the same three bytes in reverse
// order, as 0x1847B3, so change both together.
const QColor kBrand(0xB3, 0x47, 0x18);  // the bar's colour
const QColor kDeep(0x1F, 0x4E, 0x8C);

// Line-art glyphs in a 100 x 100 box, drawn with the painter's pen.
void DrawGlyph(QPainter& p, int index) {
  // The numbers are the glyph values of kBarItems and of BannerPicture, so renumbering a case
  // changes the bar and the banner together. An unknown number draws nothing.
  switch (index) {
    case 1: {  // house
      QPainterPath roof;
      roof.moveTo(12, 50);
      roof.lineTo(50, 14);
      roof.lineTo(88, 50);
      p.drawPath(roof);
      p.drawRect(QRectF(24, 46, 52, 42));
      p.drawRect(QRectF(43, 62, 14, 26));
      break;
    }
    case 2: {  // one parcel
      p.drawRect(QRectF(20, 30, 60, 52));
      p.drawLine(QPointF(20, 46), QPointF(80, 46));
      p.drawLine(QPointF(50, 30), QPointF(50, 46));
      p.drawLine(QPointF(30, 14), QPointF(20, 30));
      p.drawLine(QPointF(70, 14), QPointF(80, 30));
      p.drawLine(QPointF(30, 14), QPointF(70, 14));
      break;
    }
    case 3:  // list
      for (int i = 0; i < 4; ++i) {
        qreal y = 20 + i * 20;
        p.drawEllipse(QPointF(20, y), 4, 4);
        p.drawLine(QPointF(34, y), QPointF(86, y));
      }
      break;
    case 4: {  // shop front with awning
      QPainterPath awning;
      awning.moveTo(14, 36);
      awning.lineTo(22, 14);
      awning.lineTo(78, 14);
      awning.lineTo(86, 36);
      awning.closeSubpath();
      p.drawPath(awning);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
      // this is the lower half of each ellipse. Four scallops 18 wide run from x = 14 to 86,
      // exactly the awning's lower edge.
      for (int i = 0; i < 4; ++i) p.drawArc(QRectF(14 + i * 18, 28, 18, 16), 180 * 16, 180 * 16);
      p.drawRect(QRectF(20, 44, 60, 42));
      p.drawRect(QRectF(30, 58, 16, 28));
      p.drawRect(QRectF(54, 56, 18, 14));
      break;
    }
    case 5: {  // gear
      p.drawEllipse(QPointF(50, 50), 14, 14);
      QPainterPath teeth;
      for (int i = 0; i < 8; ++i) {
        // Save and restore keep the turns from adding up. Each tooth ends at radius 28, where it
        // meets the outer circle drawn below.
        p.save();
        p.translate(50, 50);
        p.rotate(i * 45);
        p.drawRect(QRectF(-7, -40, 14, 12));
        p.restore();
      }
      p.drawEllipse(QPointF(50, 50), 28, 28);
      break;
    }
    case 6: {  // question in a circle
      p.drawEllipse(QPointF(50, 50), 38, 38);
      QPainterPath q;
      q.moveTo(36, 40);
      q.cubicTo(36, 22, 64, 22, 64, 40);
      q.cubicTo(64, 52, 50, 50, 50, 64);
      p.drawPath(q);
      // A point is as large as the pen is wide, and the callers' round caps make it a round dot.
      p.drawPoint(QPointF(50, 76));
      break;
    }
    case 7:  // power
      // Starts at 120 degrees and sweeps 300, ending at 60, which leaves a gap at the top for the
      // stroke below.
      p.drawArc(QRectF(18, 20, 64, 64), 120 * 16, 300 * 16);
      p.drawLine(QPointF(50, 12), QPointF(50, 50));
      break;
    case 8:  // magnifier over a price line: watching the source
      p.drawEllipse(QPointF(42, 42), 24, 24);
      p.drawLine(QPointF(59, 59), QPointF(82, 82));
      p.drawLine(QPointF(30, 48), QPointF(38, 38));
      p.drawLine(QPointF(38, 38), QPointF(46, 44));
      p.drawLine(QPointF(46, 44), QPointF(54, 34));
      break;
    default:
      break;
  }
}

// Painted in logical units at the screens' highest pixel ratio, so that a
// window enlarged to 150 % shows sharp lines instead of stretched pixels.
QPixmap Canvas(QSize logical) {
  // Without an application object there is no ratio to ask for, so 1.0 is used. At 1.5 a 64 x 64
  // canvas gets 96 x 96 pixels, yet painters still work in 64 x 64 units.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pix(logical * ratio);
  pix.setDevicePixelRatio(ratio);
  pix.fill(Qt::transparent);
  return pix;
}

}  // namespace

QPixmap PaintBarIcon(int index, int side) {
  QPixmap pix = Canvas(QSize(side, side));
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  // The scale applies to the pen too: at side 64 the width of 7 becomes about 4.5 units.
  p.scale(side / 100.0, side / 100.0);
  p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  DrawGlyph(p, index);
  return pix;
}

QPixmap PaintBanner(BannerPicture which, QSize size) {
  QPixmap pix = Canvas(size);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  const int hues[] = {205, 200, 190, 215, 175, 230};
  // Pictures count from 1, so a value of 0 would index before the array. Past 6 the hues repeat:
  // picture 8 gives 7 % 6 = 1, hue 200, the same as picture 2.
  int hue = hues[(static_cast<int>(which) - 1) % 6];
  QLinearGradient g(0, 0, size.width(), 0);
  g.setColorAt(0, QColor::fromHsv(hue, 18, 255));
  g.setColorAt(0.65, QColor::fromHsv(hue, 40, 250));
  g.setColorAt(1, QColor::fromHsv(hue, 110, 225));
  p.fillRect(QRect(QPoint(), size), g);
  // A soft wave along the bottom and the mode's glyph at the right end.
  QPainterPath wave;
  wave.moveTo(0, size.height());
  // The crest stays 2 to 10 units above the bottom edge. Adding the hue shifts the phase, so
  // banners of different hues get different waves.
  for (int x = 0; x <= size.width(); x += 8)
    wave.lineTo(x, size.height() - 6 - 4 * std::sin(x / 60.0 + hue));
  wave.lineTo(size.width(), size.height());
  p.fillPath(wave, QColor::fromHsv(hue, 70, 235, 120));
  p.setPen(QPen(QColor::fromHsv(hue, 150, 170), 2));
  p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
  // Leaves 4 units free above and below and 14 at the right: a banner 704 x 38 gets a glyph of 30
  // at x = 660.
  qreal glyph = size.height() - 8;
  p.save();
  p.translate(size.width() - glyph - 14, 4);
  p.scale(glyph / 100.0, glyph / 100.0);
  p.setPen(QPen(QColor(255, 255, 255, 230), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  DrawGlyph(p, static_cast<int>(which));
  p.restore();
  return pix;
}

QPixmap PaintSplash() {
  const QRect area(0, 0, 460, 280);
  QPixmap pix = Canvas(area.size());
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 460, 280);
  g.setColorAt(0, kDeep);
  g.setColorAt(1, QColor(0x3F, 0x8F, 0xD2));
  p.fillRect(area, g);
  QRadialGradient glow(360, 60, 200);
  glow.setColorAt(0, QColor(255, 255, 255, 70));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(area, glow);
  // Parcels flowing from a shop into a package.
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The shop comes first, then two parcels, each half size, 70 further right and 10 higher than
  // the one before.
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(40 + i * 70, 150 - i * 10);
    p.scale(0.5, 0.5);
    DrawGlyph(p, i == 0 ? 4 : 2);
    p.restore();
  }
  QFont title = p.font();
  title.setPixelSize(44);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(30, 40, 400, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Plexomar"));
  QFont sub = p.font();
  // This font is copied from the title's, so bold has to be switched off again.
  sub.setPixelSize(16);
  sub.setBold(false);
  p.setFont(sub);
  p.drawText(QRect(32, 96, 400, 30), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("1688 宝贝一键复制 · 生成数据包"));
  p.setPen(QColor(255, 255, 255, 180));
  p.drawText(QRect(0, 240, 440, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("V2.19"));
  return pix;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pix(side, side);  // one pixmap per size: the icon picks the nearest
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.2, side * 0.2);
    // The tile above is measured in pixels, so scaling must wait until it is drawn; only the glyph
    // uses the 100-unit box.
    p.scale(side / 100.0, side / 100.0);
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawGlyph(p, 2);
    icon.addPixmap(pix);
  }
  return icon;
}

QPixmap PaintQuestion(int side) {
  QPixmap pix = Canvas(QSize(side, side));
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kDeep);
  // Inset by one unit so that the smoothed edge is not cut off at the pixmap's border.
  p.drawEllipse(QRectF(1, 1, side - 2, side - 2));
  p.scale(side / 100.0, side / 100.0);
  p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath q;
  q.moveTo(34, 38);
  q.cubicTo(34, 16, 66, 16, 66, 38);
  q.cubicTo(66, 52, 50, 50, 50, 64);
  p.drawPath(q);
  p.drawPoint(QPointF(50, 80));
  return pix;
}

}  // namespace plexomar::ui
