// Small files made at test time for the pages that show stored files, and the reader's way out of
// the picture viewer.
#pragma once

#include "tests/support/widget_finders.h"

#include <QBuffer>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>

namespace testing {

// A PNG picture of the given size, one colour.
inline QByteArray pngBytes(QSize size = QSize(64, 40)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

// A one-page PDF with a word on it.
inline QByteArray pdfBytes() {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("test"));
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("page"));
  }
  return buffer.data();
}

// Waits for the kit's picture viewer and closes it by its button; false when none opened.
inline bool closePictureViewer(const QWidget* within = nullptr) {
  QDialog* viewer = waitForDialog(QStringLiteral("pictureViewer"), within);
  if (!viewer) return false;
  auto* close = viewer->findChild<QPushButton*>(QStringLiteral("closeButton"));
  if (!close) return false;
  close->click();
  return true;
}

}  // namespace testing
