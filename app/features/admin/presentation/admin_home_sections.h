#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QFrame>
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

enum class AppIcon;
class BadgeToolButton;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ShapeGrid;

// The parts the administrator home is made of, from top to bottom: the app bar, the view of a
// refused account, the welcome banner, the platform's figures, the management tiles and the
// system tools. Each part lays itself out once and is brought in line with the home's state by
// its own show call; what a part asks for (a route, a refresh, the support page) it asks the page
// for by a signal.
namespace adminhome {

// A section's heading: its icon tile beside the title over the subtitle; the labels are named
// `name` + "Title" and `name` + "Subtitle".
QWidget* sectionHeading(QWidget* parent, const QString& name, AppIcon icon, const QColor& color, const QString& title,
                        const QString& subtitle);

// The app bar: the support button with its unread badge (for whoever may work support), the
// title, refresh and sign-out (a turning indicator while the sign-out runs).
class AdminHomeBar : public QWidget {
  Q_OBJECT
 public:
  explicit AdminHomeBar(QWidget* parent);
  void showState(bool mayWorkSupport, int unreadSupport, bool loading, bool signingOut);

 signals:
  void supportRequested();
  void refreshRequested();
  void signOutRequested();

 private:
  BadgeToolButton* support_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QToolButton* signOut_ = nullptr;
  QWidget* signOutBusy_ = nullptr;
};

// What an account that may not enter sees: why, and the way out.
class AdminRefusedView : public QWidget {
  Q_OBJECT
 public:
  explicit AdminRefusedView(QWidget* parent);
  void setReason(const QString& text);

 signals:
  void signOutRequested();

 private:
  QLabel* reason_ = nullptr;
};

// The welcome banner with the two shortcuts the role may open; its title and emblem follow the
// width.
class AdminWelcomeSection : public QFrame {
  Q_OBJECT
 public:
  explicit AdminWelcomeSection(QWidget* parent);
  void showFor(bool primary, const QSet<QString>& keys);
  void fitTo(int bodyWidth);

 signals:
  void routeRequested(const QString& route);

 private:
  QLabel* title_ = nullptr;
  QLabel* emblem_ = nullptr;
  QWidget* teachers_ = nullptr;
  QWidget* students_ = nullptr;
};

// The platform's figures: a loading card until the first ones are in, the kit's error view when
// they could not be read, else the cards with a bar over them when a later read failed.
class AdminStatisticsSection : public QWidget {
  Q_OBJECT
 public:
  AdminStatisticsSection(QWidget* parent, std::function<int()> bodyWidth);
  void showState(const QMap<QString, int>& figures, bool loading, const std::optional<QString>& error);

 signals:
  void retryRequested();
  void routeRequested(const QString& route);

 private:
  QWidget* buildFigures();
  void bringToFront(QWidget* view);

  std::function<int()> bodyWidth_;
  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* failed_ = nullptr;
  QString failedText_;
  QWidget* shown_ = nullptr;
  QWidget* errorBar_ = nullptr;
  QLabel* errorBarText_ = nullptr;
  QToolButton* errorBarRetry_ = nullptr;
  QMap<QString, QLabel*> values_;
};

// The management tiles the role may open, under their heading.
class AdminManagementSection : public QWidget {
  Q_OBJECT
 public:
  AdminManagementSection(QWidget* parent, std::function<int()> bodyWidth);
  void showFor(bool primary, const QSet<QString>& keys);

 signals:
  // An empty route is the support tile's.
  void routeRequested(const QString& route);

 private:
  TapCard* tileCard(int index);

  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  // Said to an assistant whose keys open none of the sections.
  QWidget* noSections_ = nullptr;
  ShapeGrid* grid_ = nullptr;
  QMap<QString, TapCard*> tiles_;
};

// The system tools: the check of the legacy teacher account.
class AdminToolsSection : public QWidget {
  Q_OBJECT
 public:
  explicit AdminToolsSection(QWidget* parent);
  void showChecking(bool checking);

 signals:
  void checkRequested();

 private:
  IconButton* check_ = nullptr;
};

// The footer under the sections.
QWidget* homeFooter(QWidget* parent);

}  // namespace adminhome
