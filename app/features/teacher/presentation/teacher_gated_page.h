#pragma once

#include <QString>
#include <QWidget>

class AppServices;

// A teacher page whose whole screen stands inside a subscription gate of its own that fills the
// page. The screen is made with the page, so it loads its data whether or not the gate shows it.
class TeacherGatedPage : public QWidget {
  Q_OBJECT
 protected:
  TeacherGatedPage(AppServices& services, const QString& name, QWidget* screen, QWidget* parent);
};

// The same page where callers reach the screen itself.
template <typename Screen>
class TeacherScreenPage : public TeacherGatedPage {
 public:
  Screen* screen() const { return screen_; }

 protected:
  TeacherScreenPage(AppServices& services, const QString& name, Screen* screen, QWidget* parent)
      : TeacherGatedPage(services, name, screen, parent), screen_(screen) {}

 private:
  Screen* screen_;
};

// The same page over one row (a course, a lesson), which it names by id and title.
class TeacherRowPage : public TeacherGatedPage {
  Q_OBJECT
 protected:
  TeacherRowPage(AppServices& services, const QString& name, QString id, QString title, QWidget* screen,
                 QWidget* parent)
      : TeacherGatedPage(services, name, screen, parent), id_(std::move(id)), title_(std::move(title)) {}

  QString id_;
  QString title_;
};
