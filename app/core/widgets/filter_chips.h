#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QPushButton;

// A row of filter chips that scrolls sideways when the page is narrow. Single choice (one chip is
// always chosen; pressing it again keeps it) or several at once. Each chip is a checkable button
// named prefix + key ("filter_all"), a Tab stop of its own worked by Space or Enter.
class FilterChips : public QScrollArea {
  Q_OBJECT
 public:
  struct Chip {
    QString key{};
    QString text{};
  };
  enum class Choice { Single, Multiple };

  FilterChips(const QString& name, const QList<Chip>& chips, QWidget* parent = nullptr, Choice choice = Choice::Single,
              const QString& prefix = QStringLiteral("filter_"));

  // The chosen key (single choice: the one; several: the first in row order, or empty).
  QString current() const;
  QStringList chosen() const;
  // Chooses without announcing it.
  void setCurrent(const QString& key);
  void setChosen(const QStringList& keys);
  QPushButton* chip(const QString& key) const;

 signals:
  // The user changed the choice.
  void chosenChanged();

 private:
  QList<QPair<QString, QPushButton*>> chips_;
  bool single_;
};
