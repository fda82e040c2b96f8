// Draws the 24×24 icons of resources/icons/. Run once by hand
// (QT_QPA_PLATFORM=offscreen make-icons DIR); the PNGs are committed.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Fills a rounded square one pixel in from the edges. It leaves the painter without a pen and with
// c as brush, and many icons rely on that: shapes drawn next get no outline until a pen is set.
void tile(QPainter& p, QColor c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
}

// Like tile, this changes the painter for what follows: no pen and a white brush.
void page(QPainter& p, QRectF r = QRectF(6, 4, 12, 16)) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(r);
}

void text(QPainter& p, QRectF r, const char* s, QColor c, int px, bool bold = true) {
  QFont f(QStringLiteral("DejaVu Sans"));
  // A size in pixels keeps the letters the same whatever the screen's resolution; a point size
  // would scale with it.
  f.setPixelSize(px);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, QString::fromLatin1(s));
}

bool save(const QString& dir, const char* name, const Draw& draw) {
  QImage img(24, 24, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it must be cleared before anything is drawn; the corners
  // outside the shapes stay transparent.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // The painter has to finish with the image before the image is written out.
  p.end();
  return img.save(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the icons with letters are drawn, since Qt needs the application object for
  // fonts. It also removes Qt's own options from argc, so the check below sees only what is left.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-icons DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  const QColor blue(0x2f, 0x6f, 0xd6);
  struct Icon {
    const char* name;
    Draw draw;
  };
  // Each name becomes a file name in DIR. save gives every function a fresh painter, so no pen or
  // brush carries over from one icon to the next.
  const Icon icons[] = {
      {"alltypes",
       [](QPainter& p) {
         tile(p, QColor(0xd6, 0xe8, 0xfb));
         const QColor cs[] = {QColor(0x2e, 0xa0, 0x4a), QColor(0x2f, 0x6f, 0xd6),
                              QColor(0xd9, 0x3a, 0x32), QColor(0xf0, 0x8c, 0x1c)};
         for (int i = 0; i < 4; ++i) {
           p.setBrush(cs[i]);
           // i % 2 picks the column and i / 2 the row: square 3 is at (13, 13). A step of 8 with
           // squares of 6 leaves a gap of 2.
           p.drawRoundedRect(QRectF(5 + (i % 2) * 8, 5 + (i / 2) * 8, 6, 6), 1, 1);
         }
       }},
      {"sheet",
       [](QPainter& p) {
         tile(p, QColor(0x1e, 0x8e, 0x3e));
         // tile switched the pen off, so the lines need a new one.
         p.setPen(QPen(Qt::white, 1.4));
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(5, 6, 14, 12));
         // The lines at 10 and 14 divide the height from 6 to 18 into three rows of 4.
         p.drawLine(QPointF(5, 10), QPointF(19, 10));
         p.drawLine(QPointF(5, 14), QPointF(19, 14));
         p.drawLine(QPointF(10, 6), QPointF(10, 18));
         p.drawLine(QPointF(14.5, 6), QPointF(14.5, 18));
       }},
      {"word",
       [](QPainter& p) {
         tile(p, QColor(0x1a, 0x3f, 0x8f));
         page(p);
         text(p, QRectF(6, 5, 12, 14), "W", QColor(0x1a, 0x3f, 0x8f), 11);
       }},
      {"pdf",
       [](QPainter& p) {
         tile(p, QColor(0xd3, 0x2f, 0x2f));
         // Three letters need more room than one, hence the wider page and the smaller type.
         page(p, QRectF(4, 4, 16, 16));
         text(p, QRectF(4, 5, 16, 14), "PDF", QColor(0xd3, 0x2f, 0x2f), 7);
       }},
      {"slides",
       [](QPainter& p) {
         tile(p, QColor(0xe6, 0x7e, 0x22));
         p.setBrush(Qt::white);
         // The bars share a bottom edge at 19: 12 + 7, 8 + 11 and 5 + 14. Change a top and its
         // height together.
         p.drawRect(QRectF(6, 12, 3, 7));
         p.drawRect(QRectF(10.5, 8, 3, 11));
         p.drawRect(QRectF(15, 5, 3, 14));
       }},
      {"book",
       [](QPainter& p) {
         tile(p, QColor(0x7b, 0x3f, 0xb5));
         p.setBrush(Qt::white);
         // The halves mirror each other about x = 12, so each x on the right is 24 minus the one
         // on the left: 9, 6, 4 become 15, 18, 20.
         QPainterPath left, right;
         left.moveTo(12, 7);
         left.cubicTo(9, 5, 6, 5, 4, 6);
         left.lineTo(4, 18);
         left.cubicTo(6, 17, 9, 17, 12, 19);
         left.closeSubpath();
         right.moveTo(12, 7);
         right.cubicTo(15, 5, 18, 5, 20, 6);
         right.lineTo(20, 18);
         right.cubicTo(18, 17, 15, 17, 12, 19);
         right.closeSubpath();
         p.drawPath(left);
         p.drawPath(right);
         // Drawn last, or the white halves would cover the line between them.
         p.setPen(QPen(QColor(0x7b, 0x3f, 0xb5), 1));
         p.drawLine(QPointF(12, 7), QPointF(12, 19));
       }},
      {"picture",
       [](QPainter& p) {
         tile(p, QColor(0x00, 0x89, 0x7b));
         p.setBrush(Qt::white);
         p.drawEllipse(QPointF(16, 8.5), 2.2, 2.2);
         // One polygon forms both peaks, at (9.5, 10) and (15, 12.5), on a base at 18.
         p.drawPolygon(QPolygonF({QPointF(4, 18), QPointF(9.5, 10), QPointF(13, 15), QPointF(15, 12.5),
                                  QPointF(20, 18)}));
       }},
      {"code",
       [](QPainter& p) {
         tile(p, QColor(0x37, 0x47, 0x4f));
         p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.setBrush(Qt::NoBrush);
         // The two brackets mirror each other about x = 12, and the slanted stroke is centred on
         // it.
         p.drawPolyline(QPolygonF({QPointF(8, 7), QPointF(4, 12), QPointF(8, 17)}));
         p.drawPolyline(QPolygonF({QPointF(16, 7), QPointF(20, 12), QPointF(16, 17)}));
         p.drawLine(QPointF(13.5, 6), QPointF(10.5, 18));
       }},
      {"archive",
       [](QPainter& p) {
         const QColor brown(0x8d, 0x6e, 0x3f);
         tile(p, brown);
         p.setBrush(QColor(0xf3, 0xe3, 0xc3));
         p.drawRect(QRectF(5, 5, 14, 15));
         // The zipper down the middle, and its pull.
         p.setBrush(brown);
         // Teeth alternate between x = 10 and x = 12 while y runs 5, 7, 9, 11, 13; the last ends
         // at 15, where the pull begins.
         for (int i = 0; i < 5; ++i) p.drawRect(QRectF(i % 2 ? 12 : 10, 5 + i * 2, 2, 2));
         p.drawRoundedRect(QRectF(9.5, 15, 5, 4), 1, 1);
       }},
      {"mail",
       [](QPainter& p) {
         const QColor sky(0x1e, 0x88, 0xe5);
         tile(p, sky);
         p.setBrush(Qt::white);
         p.drawRect(QRectF(4, 7, 16, 11));
         // The flap is drawn in the tile's colour, so it shows as a fold on the white envelope.
         p.setPen(QPen(sky, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF({QPointF(4.5, 7.5), QPointF(12, 13), QPointF(19.5, 7.5)}));
       }},
      {"tag",
       [blue](QPainter& p) {
         tile(p, blue);
         p.setBrush(Qt::white);
         p.drawPolygon(QPolygonF({QPointF(5, 5), QPointF(12, 5), QPointF(19, 12),
                                  QPointF(12, 19), QPointF(5, 12)}));
         // The hole is painted in the tile's blue rather than cut out, so it must follow the
         // tile's colour.
         p.setBrush(blue);
         p.drawEllipse(QPointF(8.5, 8.5), 1.6, 1.6);
       }},
      {"doclines",
       [blue](QPainter& p) {
         tile(p, blue);
         page(p);
         p.setPen(QPen(blue, 1.2));
         // The line at 17 stops at x = 13 instead of 16, like the short last line of a paragraph.
         for (int y : {8, 11, 14, 17}) p.drawLine(QPointF(8, y), QPointF(y == 17 ? 13 : 16, y));
       }},
      {"grid",
       [blue](QPainter& p) {
         tile(p, blue);
         p.setBrush(Qt::white);
         for (int i = 0; i < 4; ++i) {
           // Cells of 6 at a step of 7 leave a gap of 1 and span 5.5 to 18.5, which centres the
           // grid in the 24 pixels.
           p.drawRect(QRectF(5.5 + (i % 2) * 7, 5.5 + (i / 2) * 7, 6, 6));
         }
       }},
      {"folder",
       [](QPainter& p) {
         // There is no tile here; this pen outlines both the back and the front.
         p.setPen(QPen(QColor(0xc9, 0x8a, 0x00), 1));
         p.setBrush(QColor(0xf5, 0xb7, 0x1f));
         QPainterPath back;
         back.moveTo(2, 6);
         back.lineTo(9, 6);
         back.lineTo(11, 8);
         back.lineTo(22, 8);
         back.lineTo(22, 20);
         back.lineTo(2, 20);
         back.closeSubpath();
         p.drawPath(back);
         p.setBrush(QColor(0xff, 0xd1, 0x4f));
         // The front covers the back from y = 10 down, so only the tab and a strip above it stay
         // visible.
         p.drawRect(QRectF(2, 10, 20, 10));
       }},
      {"calendar",
       [](QPainter& p) {
         const QColor teal(0x0f, 0x8b, 0x8d);
         tile(p, teal);
         page(p, QRectF(5, 6, 14, 13));
         p.setBrush(QColor(0xe5, 0x4b, 0x4b));
         // Covers the top 4 pixels of the page, so it has to come after it.
         p.drawRect(QRectF(5, 6, 14, 4));
         p.setBrush(teal);
         // Three columns and two rows: day 5 is at (7 + 2 × 4, 12 + 3.5), that is (15, 15.5).
         for (int i = 0; i < 6; ++i) p.drawRect(QRectF(7 + (i % 3) * 4, 12 + (i / 3) * 3.5, 2, 2));
         p.setBrush(Qt::white);
         // The rings reach from 4 to 8 across the page's top edge at 6, so they are drawn over the
         // band.
         p.drawRoundedRect(QRectF(8, 4, 2, 4), 1, 1);
         p.drawRoundedRect(QRectF(14, 4, 2, 4), 1, 1);
       }},
      {"filesize",
       [](QPainter& p) {
         const QColor plum(0x7b, 0x4f, 0xb8);
         tile(p, plum);
         p.setBrush(Qt::white);
         // The bars stand on a common base at 19, as 14 + 5, 10 + 9 and 5 + 14.
         p.drawRect(QRectF(5, 14, 4, 5));
         p.drawRect(QRectF(10, 10, 4, 9));
         p.drawRect(QRectF(15, 5, 4, 14));
       }},
      {"drive",
       [](QPainter& p) {
         p.setPen(QPen(QColor(0x5f, 0x63, 0x68), 1));
         p.setBrush(QColor(0xb0, 0xb5, 0xba));
         p.drawRoundedRect(QRectF(2, 7, 20, 11), 2, 2);
         // Only the case has an outline; the bar and the lamp on it are plain fills.
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0x80, 0x86, 0x8b));
         p.drawRect(QRectF(4, 14, 10, 2));
         p.setBrush(QColor(0x34, 0xc7, 0x59));
         p.drawEllipse(QPointF(18, 15), 1.8, 1.8);
       }},
  };
  // Stops at the first icon that cannot be written; those saved before it stay in DIR. The exit
  // status is 1 then, and 2 for wrong usage.
  for (const auto& icon : icons) {
    if (!save(dir, icon.name, icon.draw)) {
      std::fprintf(stderr, "cannot write %s\n", icon.name);
      return 1;
    }
  }
  return 0;
}
