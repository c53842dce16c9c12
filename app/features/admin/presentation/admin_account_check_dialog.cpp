/*
 * Builds the modal that reports an account check and returns it to the caller. The icon, title and
 * close button sit in the dialog's own column, while the message and the two groups of rows go
 * into a scroll area between them, so a long reply cannot push the button out of view. profileRows
 * and authRows turn the check into rows, and one local lambda draws both groups alike.
 */
#include "app/features/admin/presentation/admin_account_check_dialog.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace adminhome {

namespace {
const QColor kAdminMuted{0xFF6B6880};
}  // namespace

QDialog* makeAccountCheckDialog(QWidget* over, const AccountCheck& check) {
  QDialog* dialog = modalDialog(over->window(), QStringLiteral("accountCheckDialog"));
  dialog->setMinimumWidth(440);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 22, 24, 16);
  column->setSpacing(10);
  const tx::ColorScheme scheme = AppTheme::light().scheme;
  column->addWidget(check.success ? PageKit::icon(dialog, QStringLiteral("verified"), AppIcon::CheckCircle,
                                                  PageKit::green, 42, QStringLiteral("accountCheckIcon"))
                                  : PageKit::icon(dialog, QStringLiteral("info"), AppIcon::Info, scheme.primary, 42,
                                                  QStringLiteral("accountCheckIcon")),
                    0, Qt::AlignCenter);
  auto* title = PageKit::label(dialog, QStringLiteral("نتيجة فحص حساب المعلم"),
                               QStringLiteral("accountCheckDialogTitle"), 18, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);

  const auto [scroll, body, content] = dialogScrollColumn(dialog, QString(), {}, 8);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // An empty message adds neither the label nor its spacing, so the first group moves up to the
  // top.
  if (!check.message.isEmpty()) {
    auto* message = PageKit::label(content, check.message, QStringLiteral("accountCheckMessage"), 14);
    // QLabel guesses the format by default; plain text makes markup in the reply show as typed
    // characters.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    QFont f = message->font();
    f.setWeight(QFont::DemiBold);
    message->setFont(f);
    body->addWidget(message);
    body->addSpacing(6);
  }
  // The name is also the prefix for the parts' object names: "profileGroup" gives
  // "profileGroupIcon", "profileGroupTitle" and, with no rows, "profileGroupEmpty".
  auto group = [&](const QString& name, AppIcon icon, const QString& heading, const QList<InfoRow>& rows) {
    const auto [box, boxColumn] = PageKit::cardColumn(content, name, {14, 12, 14, 12}, 6);
    auto* head = new QHBoxLayout;
    head->addWidget(PageKit::icon(box, name + QStringLiteral("Icon"), icon, scheme.primary, 20));
    head->addWidget(PageKit::label(box, heading, name + QStringLiteral("Title"), 14, true), 1);
    boxColumn->addLayout(head);
    if (rows.isEmpty()) {
      boxColumn->addWidget(PageKit::label(box, QStringLiteral("لا توجد بيانات متاحة."), name + QStringLiteral("Empty"),
                                          13, false, kAdminMuted));
    }
    for (const InfoRow& row : rows) {
      auto* line = new QHBoxLayout;
      auto* label = PageKit::label(box, row.label, QStringLiteral("infoLabel"), 12, false, kAdminMuted);
      label->setWordWrap(true);
      auto* value = PageKit::label(box, row.value, QStringLiteral("infoValue"), 13);
      value->setTextFormat(Qt::PlainText);
      value->setWordWrap(true);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      QFont f = value->font();
      f.setWeight(QFont::DemiBold);
      value->setFont(f);
      // Stretches of 2 and 3 share the line's width as two fifths for the label and three fifths
      // for the value.
      line->addWidget(label, 2);
      line->addWidget(value, 3);
      boxColumn->addLayout(line);
    }
    body->addWidget(box);
  };
  group(QStringLiteral("profileGroup"), AppIcon::Badge, QStringLiteral("بيانات الملف الشخصي"), profileRows(check));
  body->addSpacing(4);
  group(QStringLiteral("authGroup"), AppIcon::Lock, QStringLiteral("بيانات المصادقة"), authRows(check));
  // Takes up spare height, so short groups stay at the top instead of spreading apart.
  body->addStretch();
  // As tall as its content while that fits; a long reply scrolls.
  scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, 440));
  column->addWidget(scroll, 1);
  PageKit::addCloseButton(dialog, column, QStringLiteral("accountCheckCloseButton"));
  return dialog;
}

}  // namespace adminhome
