#pragma once

// Pages as pictures, for tests that hold what the print preview shows against the saved PDF: the
// preview's own pages (its page items painted as it paints them), a PDF's page by poppler, and the
// share of ink two pictures have in common.

#include "docs_test_util.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QStyleOptionGraphicsItem>
#include <algorithm>

namespace docs_test {

// The preview's pages, in order, each `width` pixels wide.
inline QList<QImage> previewPictures(QPrintPreviewWidget* preview, int width) {
  QList<QImage> pictures;
  auto* view = preview->findChild<QGraphicsView*>();
  if (!view || !view->scene()) return pictures;
  QList<QGraphicsItem*> pages = view->scene()->items();
  std::sort(pages.begin(), pages.end(), [](QGraphicsItem* a, QGraphicsItem* b) { return a->pos().y() < b->pos().y(); });
  for (QGraphicsItem* page : pages) {
    // An item's bounds hold its paper, from (0, 0), and a border around it of a 25th of the
    // paper's longer side.
    const QRectF bounds = page->boundingRect();
    const qreal border = std::max(bounds.width(), bounds.height()) / 27;
    const qreal paperWidth = bounds.width() - 2 * border;
    const qreal paperHeight = bounds.height() - 2 * border;
    const qreal scale = width / paperWidth;
    QImage picture(width, qRound(paperHeight * scale), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    QStyleOptionGraphicsItem option;
    option.exposedRect = bounds;
    page->paint(&painter, &option, nullptr);
    painter.end();
    pictures << picture.convertToFormat(QImage::Format_Grayscale8);
  }
  return pictures;
}

// Page `page` (from 1) of a PDF, `width` pixels wide, in grey; written beside `stem`.
inline QImage pdfPicture(const QString& pdf, int page, int width, const QString& stem) {
  run(QStringLiteral("pdftoppm"),
      {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
       QStringLiteral("-scale-to-x"), QString::number(width), QStringLiteral("-scale-to-y"), QStringLiteral("-1"),
       QStringLiteral("-gray"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
  return QImage(stem + QStringLiteral(".png"));
}

// The share of ink that has ink of the other picture within `reach` pixels, over both pictures:
// two renderers' letters differ by a pixel at their edges (and a grey hairline is one dark pixel
// from poppler, two lighter ones from Qt), a letter out of place does not match.
inline double matchingInk(const QImage& a, const QImage& b, int reach = 1) {
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  const auto ink = [](const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 200; };
  const auto near = [&](const QImage& image, int x, int y) {
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < w && ny < h && ink(image, nx, ny)) return true;
      }
    return false;
  };
  int matched = 0, all = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (ink(a, x, y)) {
        ++all;
        matched += near(b, x, y);
      }
      if (ink(b, x, y)) {
        ++all;
        matched += near(a, x, y);
      }
    }
  return all ? double(matched) / all : 0.0;
}

inline double sharedInk(const QImage& a, const QImage& b) {
  int both = 0, either = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      const bool inkA = qGray(a.pixel(x, y)) < 160, inkB = qGray(b.pixel(x, y)) < 160;
      both += inkA && inkB;
      either += inkA || inkB;
    }
  return either ? double(both) / either : 0.0;
}

}  // namespace docs_test
