#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

// Where the main window first opens: 1280x720 at (10, 10) on a desktop with room for it. On a
// smaller screen (a 1024x700 netbook, a kiosk display without a window manager to move it) the
// window takes the room there is, so no part of a page starts off-screen.
inline QRect firstWindowFrame(const QScreen* screen) {
  QRect frame(10, 10, 1280, 720);
  if (!screen) return frame;
  const QRect room = screen->availableGeometry();
  if (room.isEmpty()) return frame;
  frame.setSize(frame.size().boundedTo(room.size()));
  frame.moveTopLeft(room.topLeft() + QPoint(std::min(10, room.width() - frame.width()),
                                            std::min(10, room.height() - frame.height())));
  return frame;
}

// A later start of the client handed its links over: the user started it to get the window, so
// the running one comes back out of the task bar as it was left (a maximised window stays
// maximised) and to the front.
inline void bringWindowBack(QWidget* window) {
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}
