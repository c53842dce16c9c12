/*
 * Builds the two dialogs that stand before an account deletion: the preview of what would go, then
 * the final confirmation with a typed word. Neither dialog deletes anything or calls the backend.
 * Each one only ends accepted or rejected, and the caller shows them in turn and starts the
 * deletion after the second is accepted. Both share the closing row from addDeletionButtons, which
 * wires the way back itself and leaves the onward button to each dialog.
 */
#include "app/features/admin/presentation/account_deletion_dialog.h"
#include "app/features/admin/presentation/account_roles.h"

#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/modal_dialog.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/text_line.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/docs/bidi_text.h"
#include "platform/failures/failures.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// What the user types, and what the field shows as its placeholder; the server function gets a
// different word from AdminUsersRepository.
const QString kAccountDeletionWord = QStringLiteral("حذف");

// A line of a lead and its value in bold.
QWidget* deletionPair(QWidget* parent, const QString& lead, const QString& value, const QString& name) {
  // The value is escaped because the label is rich text: a name such as "<i>A" must appear as
  // written. The lead is not escaped, so it has to be a fixed text without markup.
  QLabel* label =
      wrappedLine(parent, lead + QStringLiteral("<b>") + value.toHtmlEscaped() + QStringLiteral("</b>"), name);
  label->setTextFormat(Qt::RichText);
  // Keeps the line without tags or escapes, for readers that need the plain wording.
  label->setProperty("plainText", lead + value);
  return label;
}

QPushButton* deletionDangerButton(QWidget* parent, const QString& text, const QString& name) {
  QPushButton* button = P::iconButton(parent, text, AppIcon::Delete, name);
  button->setProperty("destructive", true);
  // Replaces the icon that iconButton set with a white one of 18 pixels.
  button->setIcon(appIcon(AppIcon::Delete, Qt::white, 18));
  return button;
}

// A deletion dialog's closing row at the end of its column: the plain way back, which rejects the
// dialog, then the danger button that goes on with the deletion, given to the caller to wire.
QPushButton* addDeletionButtons(QDialog* dialog, QVBoxLayout* column, const QString& backText, const QString& backName,
                                const QString& onwardText, const QString& onwardName) {
  auto* buttons = new QHBoxLayout;
  // The stretch comes first, so both buttons gather at the far end of the row.
  buttons->addStretch();
  QPushButton* back = P::button(dialog, backText, backName, false);
  QPushButton* onward = deletionDangerButton(dialog, onwardText, onwardName);
  buttons->addWidget(back);
  buttons->addWidget(onward);
  column->addLayout(buttons);
  QObject::connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
  return onward;
}

}  // namespace

QString accountRoleLabel(const std::optional<QString>& role) {
  return role ? accountRoleLabel(*role) : QStringLiteral("—");
}

// Only the test trims; a value that is not blank is returned with its spaces as they are.
QString accountDisplayValue(const QString& value) {
  return value.trimmed().isEmpty() ? QStringLiteral("—") : value;
}

// Returns the dialog without showing it. Accepted means the user wants to go on to the
// confirmation, rejected means they closed it; the preview is read while building and not kept.
QDialog* makeDeletionPreviewDialog(QWidget* parent, const DeletionPreviewRow& preview, const QString& accountId) {
  QDialog* dialog = modalDialog(parent, QStringLiteral("accountDeletionPreviewDialog"));
  dialog->setFixedWidth(560);
  auto* outer = new QVBoxLayout(dialog);
  outer->setSpacing(12);
  outer->addWidget(
      wrappedLine(dialog, QStringLiteral("معاينة أثر حذف الحساب"), QStringLiteral("dialogTitle"), 18, true));
  const auto [scroll, column, content] =
      dialogScrollColumn(dialog, QStringLiteral("deletionPreviewScroll"), {4, 0, 12, 0}, 8);
  // The scroll area's minimum follows the window, less 200 for the rest of the dialog, held
  // between 240 and 560. A window 600 high gives 400, one of 1000 gives 560 and one of 400 gives
  // 240; without a parent it is 560.
  const int room = parent && parent->window() ? parent->window()->height() - 200 : 560;
  scroll->setMinimumHeight(std::clamp(room, 240, 560));
  outer->addWidget(scroll, 1);

  auto* warning = new QFrame(dialog);
  warning->setObjectName(QStringLiteral("deletionWarning"));
  P::tintPanel(warning, P::red, 40);
  auto* warningRow = new QHBoxLayout(warning);
  QLabel* warningText = wrappedLine(
      warning,
      QStringLiteral(
          "هذه معاينة قبل الحذف. راجع الحساب والارتباطات والملفات بعناية؛ لن يبدأ الحذف إلا بعد تأكيد إضافي."),
      QStringLiteral("deletionWarningText"), 0, true);
  warningRow->addWidget(warningText);
  column->addWidget(warning);

  column->addWidget(deletionPair(dialog, QStringLiteral("الحساب: "),
                                 accountDisplayValue(preview.accountFullName()),
                                 QStringLiteral("previewAccountName")));
  column->addWidget(
      wrappedLine(dialog, QStringLiteral("النوع: ") + accountRoleLabel(preview.accountRole()),
                  QStringLiteral("previewAccountRole")));
  // The id is isolated as left-to-right text, otherwise the Arabic around it could reorder its
  // parts on screen.
  column->addWidget(
      wrappedLine(dialog, QStringLiteral("المعرّف: ") + tx::docs::isolateLtr(accountId),
                  QStringLiteral("previewAccountId"), 12));

  column->addWidget(P::divider(dialog));
  column->addWidget(
      deletionPair(dialog, QStringLiteral("مراجع مباشرة: "), preview.directRows(), QStringLiteral("previewDirectRows")));
  const QList<DeletionDependency> dependencies = preview.dependencies();
  // An empty list is stated in words, so that it does not look like a section that failed to load.
  if (dependencies.isEmpty()) {
    column->addWidget(wrappedLine(dialog,
                                  QStringLiteral("لم يتم العثور على مراجع مباشرة ذات مفاتيح أجنبية أحادية العمود."),
                                  QStringLiteral("previewNoDependencies")));
  }
  // One card for each reference, so a table that refers to the account through two columns appears
  // twice.
  for (const DeletionDependency& dependency : dependencies) {
    QFrame* card = P::card(dialog, QStringLiteral("dependencyCard"));
    auto* lines = new QVBoxLayout(card);
    lines->setSpacing(2);
    lines->addWidget(wrappedLine(card, dependency.schema + QStringLiteral(".") + dependency.table,
                                 QStringLiteral("dependencyTable"), 0, true));
    lines->addWidget(wrappedLine(
        card, QStringLiteral("العمود: ") + dependency.column + QStringLiteral("  •  السجلات: ") + dependency.rows,
        QStringLiteral("dependencyColumn"), 13));
    lines->addWidget(wrappedLine(card, QStringLiteral("قاعدة الحذف في FK: ") + dependency.deleteRule,
                                 QStringLiteral("dependencyRule"), 12, false, P::grey));
    lines->addWidget(wrappedLine(card, QStringLiteral("القيد: ") + dependency.constraint,
                                 QStringLiteral("dependencyConstraint"), 12, false, P::grey));
    column->addWidget(card);
  }

  column->addWidget(P::divider(dialog));
  column->addWidget(deletionPair(dialog, QStringLiteral("ملفات التخزين المرصودة: "), preview.totalObjects(),
                                 QStringLiteral("previewStorageTotal")));
  // With no buckets the loop adds nothing, and the total above stands alone.
  for (const auto& [bucket, files] : preview.byBucket())
    column->addWidget(wrappedLine(dialog, bucket + QStringLiteral(": ") + files + QStringLiteral(" ملف"),
                                  QStringLiteral("previewBucket")));

  column->addWidget(P::divider(dialog));
  column->addWidget(
      wrappedLine(dialog, QStringLiteral("حدود المعاينة"), QStringLiteral("previewLimitsTitle"), 0, true));
  for (const QString& limitation : preview.limitations())
    column->addWidget(wrappedLine(dialog, QStringLiteral("•  ") + limitation, QStringLiteral("previewLimitation"), 12));
  // Takes up the spare height, so a short preview stays at the top instead of being spread out.
  column->addStretch();

  // The row goes into the outer column and not the scrolled one, so both buttons stay in view
  // however long the preview is.
  QPushButton* next =
      addDeletionButtons(dialog, outer, QStringLiteral("إغلاق"), QStringLiteral("closeButton"),
                         QStringLiteral("متابعة إلى تأكيد الحذف"), QStringLiteral("continueDeletionButton"));
  QObject::connect(next, &QPushButton::clicked, dialog, &QDialog::accept);
  return dialog;
}

// Returns the dialog without showing it. It can be accepted only through the delete button, by a
// click or by Enter, and only while the field holds the word.
QDialog* makeDeletionConfirmDialog(QWidget* parent, const QString& displayName, const QString& accountId) {
  QDialog* dialog = modalDialog(parent, QStringLiteral("accountDeletionConfirmDialog"));
  dialog->setFixedWidth(440);
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(10);
  column->addWidget(appIconLabel(AppIcon::Warning, 40, P::red, dialog), 0, Qt::AlignHCenter);
  QLabel* title = P::label(dialog, QStringLiteral("تأكيد الحذف النهائي"), QStringLiteral("dialogTitle"), 18, true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* text =
      wrappedLine(dialog,
                  QStringLiteral("سيتم حذف حساب ") + displayName +
                      QStringLiteral(" وجميع بياناته التعليمية وملفاته المرتبطة. لا يمكن التراجع عن هذه العملية."),
                  QStringLiteral("dialogText"));
  // A wrapped text in a dialog of fixed width is laid for the width it gets, not the one it asks.
  text->setFixedWidth(440 - 2 * 40);
  // 440 less 40 on each side leaves 360 for the text. AlignAbsolute keeps it on the right, since
  // Qt would otherwise mirror AlignRight to the left in a right-to-left layout.
  column->addWidget(text, 0, Qt::AlignRight | Qt::AlignAbsolute);
  column->addWidget(
      wrappedLine(dialog, QStringLiteral("اكتب كلمة حذف للمتابعة:"), QStringLiteral("deletionWordPrompt")));
  auto* word = new QLineEdit(dialog);
  word->setObjectName(QStringLiteral("deletionWordField"));
  word->setPlaceholderText(kAccountDeletionWord);
  column->addWidget(word);
  // Starts empty and hidden; it is filled only when Enter is pressed without the right word.
  QLabel* missing = P::label(dialog, {}, QStringLiteral("deletionWordError"), 12, false, P::red);
  missing->setWordWrap(true);
  missing->hide();
  column->addWidget(missing);
  column->addWidget(
      deletionPair(dialog, QStringLiteral("الحساب: "), displayName, QStringLiteral("confirmAccountName")));
  QLabel* id = wrappedLine(dialog, tx::docs::isolateLtr(accountId), QStringLiteral("confirmAccountId"), 12, false, P::grey);
  // Lets the user select the id with the mouse, to copy it or compare it.
  id->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(id);

  QPushButton* remove = addDeletionButtons(dialog, column, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"),
                                           QStringLiteral("حذف نهائي"), QStringLiteral("deleteAccountButton"));
  // Must be set here, because textChanged does not fire for a field that simply starts empty.
  remove->setEnabled(false);
  QObject::connect(word, &QLineEdit::textChanged, remove, [remove, missing](const QString& text) {
    // Spaces around the word are forgiven, but the word itself must match whole. Changing it
    // afterwards disables the button again.
    remove->setEnabled(text.trimmed() == kAccountDeletionWord);
    if (remove->isEnabled()) missing->hide();
  });
  // The word is tested again at the click, so acceptance rests on the field's content and not only
  // on the button's state.
  QObject::connect(remove, &QPushButton::clicked, dialog, [dialog, word] {
    if (word->text().trimmed() == kAccountDeletionWord) dialog->accept();
  });
  // Enter in the field confirms once the word is there and otherwise says what is missing; it
  // never closes the dialog without an answer.
  enterMovesThroughFields(dialog, [remove, missing, word] {
    if (remove->isEnabled()) {
      // Goes through the button's own handler, so Enter and the mouse share one path to
      // acceptance.
      remove->click();
      return;
    }
    missing->setText(QStringLiteral("اكتب كلمة حذف كما هي لتأكيد الحذف النهائي."));
    missing->show();
    // Puts the cursor back in the field, so the user can correct the word at once.
    word->setFocus(Qt::OtherFocusReason);
  });
  // The dialog opens with the cursor in the word field, not on a button.
  word->setFocus();
  return dialog;
}
