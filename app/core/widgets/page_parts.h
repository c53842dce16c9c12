#pragma once

#include <functional>

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class QTimer;

class QLabel;
class QToolButton;

// A row at the top of a page: back button, title and action buttons, in the page background
// colour. The back button ("backButton") stands at the start side and shows whenever the
// navigator the page is on can pop it, as the platform's app bars do; it asks the navigator to
// go back (so a page's PopGuard is heard). The title label's object name is "appBarTitle".
class AppBar : public QWidget {
  Q_OBJECT
 public:
  AppBar(const QString& title, bool centred, QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QLabel* titleLabel() const { return title_; }
  QToolButton* backButton() const { return back_; }
  void addAction(QWidget* action);
  // A heading of the page's own shown in the title's place: centred there, or filling the room up
  // to the bar's buttons with `fill`. The title label stays, hidden, with the page's title as its
  // text for whatever reads it; the back button keeps its place.
  void setHeading(QWidget* heading, bool fill = false);
  // Where going back leads from a page that is the first of its stack but still has a page it
  // belongs under (a form reached from the sign-in page by replacing it): the back button shows
  // and calls this when the navigator has nothing to pop.
  void setBackTarget(std::function<void()> goBack);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void updateBack();
  QHBoxLayout* row_;
  QLabel* title_;
  QToolButton* back_;
  std::function<void()> backTarget_;
  QPointer<QObject> watched_;
};

AppBar* makeAppBar(QWidget* page, const QString& title, bool centred, const QList<QWidget*>& actions = {});

// A white card of at most maxWidth, centred in the page below the given header (may be null),
// inside a scroll area when scrollable. Gives the card's content layout.
QVBoxLayout* makeCenteredCard(QWidget* page, QWidget* header, int maxWidth, bool scrollable);

// A label and a line edit under it, with an optional error text below (hidden while empty).
struct LabeledField {
  QWidget* box = nullptr;
  QLineEdit* edit = nullptr;
  QWidget* errorLabel = nullptr;
};
LabeledField makeLabeledField(QWidget* parent, const QString& label, const QString& objectName);

// Shows that something runs: a turning arc of the given size.
class BusyIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit BusyIndicator(int size, int stroke, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
  int stroke_;
};
