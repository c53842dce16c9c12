/*
 * Builds a titled block with a row count in its header and switches between a note and the cards.
 * The count starts at 0; each setRows fills the cards first and then hands the number of rows to
 * counted, which sets the number and both visibilities together.
 */
#include "app/core/widgets/list_section.h"

#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ListSection::ListSection(QWidget* parent, const QString& title, const QString& name, const QString& emptyText,
                         const QString& emptyName, KeyedColumn::Make make, KeyedColumn::Fill fill)
    : QWidget(parent) {
  setObjectName(name + QStringLiteral("Section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->addWidget(PageKit::label(this, title, name, 18, true));
  header->addStretch();
  count_ = PageKit::label(this, QStringLiteral("0"), name + QStringLiteral("Count"), 14, false, PageKit::grey);
  // PageKit::label turns wrapping on, and the number has to stay on one line.
  count_->setWordWrap(false);
  header->addWidget(count_);
  column->addLayout(header);
  empty_ = CardParts::noteCard(this, emptyText, emptyName);
  column->addWidget(empty_);
  cards_ = new KeyedColumn(std::move(make), std::move(fill), this);
  cards_->setSpacing(10);
  column->addWidget(cards_);
}

void ListSection::counted(int rows) {
  count_->setText(QString::number(rows));
  empty_->setVisible(rows == 0);
  // Hidden while empty, so that it adds no gap under the note.
  cards_->setVisible(rows > 0);
}
