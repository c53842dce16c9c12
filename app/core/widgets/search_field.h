#pragma once

#include <QLineEdit>
#include <QString>

class QAction;
class QTimer;

// The search line of a page: the search sign at its start, a clear sign at its end while it holds
// text ("clearSearch"), and searchChanged once typing rests for the debounce interval (at once
// when the interval is 0, the default). The clear sign, Enter and flush() answer at once; a field
// emptied by keys waits like any other change.
class SearchField : public QLineEdit {
  Q_OBJECT
 public:
  SearchField(const QString& name, const QString& placeholder, QWidget* parent = nullptr);

  // How long typing must rest before searchChanged; 0 answers every change at once.
  void setDebounce(int milliseconds);
  int debounce() const { return debounce_; }
  // Without the clear sign (a page that offers its own).
  void setClearable(bool clearable);
  QAction* clearAction() const { return clear_; }
  // The search sign at the field's start ("searchSign"). A page that searches only when asked
  // makes it its search button (it triggers like one), rather than adding a second magnifier.
  QAction* searchSign() const { return search_; }
  // The text last announced by searchChanged.
  const QString& query() const { return query_; }
  // Announces a change still waiting for the debounce now.
  void flush();

 signals:
  void searchChanged(const QString& text);

 private:
  void edited(const QString& text);
  void announce();

  QAction* search_;
  QAction* clear_;
  QTimer* timer_;
  QString query_;
  int debounce_ = 0;
  bool clearable_ = true;
};
