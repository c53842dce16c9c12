#include "app/core/widgets/length_limit.h"

#include "app/core/widgets/page_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

QLabel* lengthCounter(QWidget* parent, const QString& name) {
  QLabel* counter = PageKit::label(parent, {}, name, 12, false, PageKit::grey);
  // The count stands at the end side, under the end of the field, as the platform's counters do.
  counter->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return counter;
}

QString countText(int length, int max) { return QString::number(length) + QLatin1Char('/') + QString::number(max); }

}  // namespace

QLabel* limitLength(QLineEdit* field, int max, QWidget* parent, const QString& counterName) {
  field->setMaxLength(max);
  QLabel* counter = lengthCounter(parent, counterName);
  const auto update = [field, counter, max] { counter->setText(countText(int(field->text().size()), max)); };
  QObject::connect(field, &QLineEdit::textChanged, counter, update);
  update();
  return counter;
}

QLabel* limitLength(QPlainTextEdit* field, int max, QWidget* parent, const QString& counterName) {
  QLabel* counter = lengthCounter(parent, counterName);
  const auto update = [field, counter, max] {
    const QString text = field->toPlainText();
    if (text.size() > max) {
      // What went past the limit is dropped at once; the caret stays where the user typed, or at
      // the end when that place is gone.
      const int caret = field->textCursor().position();
      const QSignalBlocker quiet(field);
      field->setPlainText(text.left(max));
      QTextCursor cursor = field->textCursor();
      cursor.setPosition(qMin(caret, max));
      field->setTextCursor(cursor);
    }
    counter->setText(countText(int(qMin<qsizetype>(text.size(), max)), max));
  };
  QObject::connect(field, &QPlainTextEdit::textChanged, counter, update);
  update();
  return counter;
}
