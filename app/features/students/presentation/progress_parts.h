#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QString>
#include <utility>

class QColor;

// The head of a student's progress card, the same for a course and a lesson: the bold title with
// the percent at the line's far end, and the bar under them.
struct ProgressHead {
  QLabel* percent = nullptr;
  QProgressBar* bar = nullptr;
};
ProgressHead addProgressHead(QWidget* card, QVBoxLayout* column, const QString& title, const QString& percentName,
                             int percentSize, const QString& barName);

// The green tick with its text that says a course or a lesson is complete; its row has no margins.
QWidget* completeMark(QWidget* parent, const QString& text, const QString& name, bool bold);

// Two chips at the start of a line of their own, added to `column`: the first, then the second.
std::pair<QLabel*, QLabel*> addChipPair(QWidget* parent, QVBoxLayout* column, const QColor& firstColor,
                                        const QString& firstName, const QColor& secondColor, const QString& secondName);
