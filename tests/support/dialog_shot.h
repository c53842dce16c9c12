#pragma once

#include "tests/support/app_fixture.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace testing {

// Saves what the user sees while a dialog is open over a page: the page's window at 1280x800
// with the dialog drawn at its place (or centred, when it has not been placed yet).
inline bool saveDialogScreenshot(QWidget* page, QWidget* dialog, const QString& name) {
  QWidget* window = page->window();
  if (window->size() != QSize(1280, 800)) {
    window->resize(1280, 800);
    QCoreApplication::processEvents();
  }
  QPixmap shot = window->grab();
  const QPixmap over = dialog->grab();
  QPoint at = dialog->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint());
  if (!QRect(QPoint(), shot.size() / shot.devicePixelRatio())
           .contains(QRect(at, over.size() / over.devicePixelRatio())))
    at = QPoint((1280 - dialog->width()) / 2, (800 - dialog->height()) / 2);
  {
    QPainter painter(&shot);
    painter.fillRect(QRect(QPoint(), QSize(1280, 800)), QColor(0, 0, 0, 80));
    // A dialog's window has the shape of its card: the page shows through outside it.
    if (!dialog->mask().isEmpty()) painter.setClipRegion(dialog->mask().translated(at));
    painter.drawPixmap(at, over);
  }
  const QString dir =
      qEnvironmentVariable("TALVORIX_TEST_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace testing
