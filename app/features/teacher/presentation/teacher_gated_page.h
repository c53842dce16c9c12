#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class AppServices;

// A teacher page whose whole screen stands inside a subscription gate of its own that fills the
// page. The screen is made with the page, so it loads its data whether or not the gate shows it.
class TeacherGatedPage : public QWidget {
  Q_OBJECT
 protected:
  // `makeScreen` makes the screen under the parent it is given, inside the gate, where it stays.
  using ScreenMaker = std::function<QWidget*(QWidget* parent)>;
  TeacherGatedPage(AppServices& services, const QString& name, const ScreenMaker& makeScreen, QWidget* parent);
  QWidget* screenWidget() const { return screen_; }

 private:
  QWidget* screen_ = nullptr;
};

// The same page where callers reach the screen itself.
template <typename Screen>
class TeacherScreenPage : public TeacherGatedPage {
 public:
  Screen* screen() const { return static_cast<Screen*>(screenWidget()); }

 protected:
  TeacherScreenPage(AppServices& services, const QString& name, const ScreenMaker& makeScreen, QWidget* parent)
      : TeacherGatedPage(services, name, makeScreen, parent) {}
};

// The same page over one row (a course, a lesson), which it names by id and title.
class TeacherRowPage : public TeacherGatedPage {
  Q_OBJECT
 protected:
  TeacherRowPage(AppServices& services, const QString& name, QString id, QString title, const ScreenMaker& makeScreen,
                 QWidget* parent)
      : TeacherGatedPage(services, name, makeScreen, parent), id_(std::move(id)), title_(std::move(title)) {}

  QString id_;
  QString title_;
};
