/*
 * Builds small widget groups for progress cards and hands back pointers to the parts. Labels and
 * bars start empty or at zero, and the caller fills them in later through those pointers. The
 * widgets are created with the given card or parent, so the pointers must not be used after it is
 * destroyed.
 */
#include "app/features/students/presentation/progress_parts.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ProgressHead addProgressHead(QWidget* card, QVBoxLayout* column, const QString& title, const QString& percentName,
                             int percentSize, const QString& barName) {
  ProgressHead head;
  auto* top = new QHBoxLayout;
  top->addWidget(PageKit::label(card, title, {}, 0, true));
  // The stretch takes the spare width between title and percent, which pushes the percent to the
  // far end.
  top->addStretch();
  head.percent = PageKit::label(card, {}, percentName, percentSize, true);
  // Keeps the percent on one line when a long title competes for the width.
  head.percent->setWordWrap(false);
  top->addWidget(head.percent);
  // The line was made without a parent, and adding it to the column hands it over.
  column->addLayout(top);
  head.bar = PageKit::progressBar(card, 0, barName);
  column->addWidget(head.bar);
  return head;
}

QWidget* completeMark(QWidget* parent, const QString& text, const QString& name, bool bold) {
  auto* mark = new QWidget(parent);
  auto* row = new QHBoxLayout(mark);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(PageKit::icon(mark, QStringLiteral("check"), AppIcon::Check, PageKit::green, 16));
  row->addWidget(PageKit::label(mark, text, name, 0, bold, PageKit::green));
  return mark;
}

std::pair<QLabel*, QLabel*> addChipPair(QWidget* parent, QVBoxLayout* column, const QColor& firstColor,
                                        const QString& firstName, const QColor& secondColor,
                                        const QString& secondName) {
  std::pair<QLabel*, QLabel*> chips;
  auto* line = new QHBoxLayout;
  chips.first = PageKit::chip(parent, {}, firstColor, firstName);
  line->addWidget(chips.first);
  chips.second = PageKit::chip(parent, {}, secondColor, secondName);
  line->addWidget(chips.second);
  // Added after both chips so that the spare width falls behind them; without it they would spread
  // over the line.
  line->addStretch();
  column->addLayout(line);
  return chips;
}
