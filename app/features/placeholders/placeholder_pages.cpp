#include "app/features/placeholders/placeholder_pages.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& className, const QStringList& arguments, QWidget* parent)
    : QWidget(parent), arguments_(arguments) {
  setObjectName(className);
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  QString text = className;
  if (!arguments.isEmpty()) {
    QStringList quoted;
    for (const QString& a : arguments) quoted << QLatin1Char('"') + a + QLatin1Char('"');
    text += QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("placeholderText"));
  label->setAlignment(Qt::AlignCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label);
}

TeacherSubscriptionGate::TeacherSubscriptionGate(QWidget* child, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TeacherSubscriptionGate"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(QStringLiteral("TeacherSubscriptionGate"), this);
  label->setObjectName(QStringLiteral("gatePlaceholderText"));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  child->setParent(this);
  layout->addWidget(child, 1);
}
