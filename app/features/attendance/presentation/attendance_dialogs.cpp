/*
 * Builds the modal dialogs of the attendance screen and hands back what the teacher chose in them.
 * The two asking functions are coroutines: they build a dialog, await tx::openDialog, and only
 * then read its fields, giving nullopt unless the answer was Accepted and the fields still exist.
 * What askMinutes shows is plain data, filled in by qrSettingsQuestion and confirmationQuestion,
 * so the wording and the choices change there and not in the dialog code. makeQrDialog only builds
 * its dialog; the caller opens it.
 */
#include "app/features/attendance/presentation/attendance_dialogs.h"

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "platform/docs/qr_code.h"
#include "platform/ui/dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace attendancedialogs {

namespace {
using P = PageKit;

// The parent owns the box, so it goes when the dialog does. askNewSession takes its attendance
// type chooser from here as well, so a change made for minutes also reaches that dialog.
QComboBox* minutesChooser(QWidget* parent, const QString& name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  return box;
}

QString minutesWord(int minutes) {
  return QString::number(minutes) + (minutes == 1 ? QStringLiteral(" دقيقة") : QStringLiteral(" دقائق"));
}
}  // namespace

// A window 200 wide gives 168; 360 gives 328, cut to 260; and 0, which makeQrDialog passes when it
// has no window, gives -32, raised to 150.
int qrSide(int windowWidth) { return std::clamp(windowWidth - 32, 150, 260); }

// The title comes by value so that the coroutine holds its own copy while it is suspended. The
// answer carries the title untrimmed and possibly empty; the caller decides what an empty one
// means.
QCoro::Task<std::optional<NewSession>> askNewSession(QWidget* parent, QString prefilledTitle) {
  // Closing it any other way (Esc, its close button) is a cancel; nothing is written while it shows.
  auto* dialog = new FormDialog(parent, QStringLiteral("createSessionDialog"), QStringLiteral("إنشاء جلسة حضور"),
                                QStringLiteral("إنشاء الجلسة"), AppIcon::Add, true, 460);
  // A QPointer turns null when its widget is destroyed, which can happen during the wait below if
  // the parent goes away with the dialog.
  QPointer<QLineEdit> title = dialog->addLine(QStringLiteral("عنوان الجلسة"), QStringLiteral("sessionTitle"),
                                              QStringLiteral("مثال: الحصة الأولى"));
  title->setText(prefilledTitle);
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("نوع الحضور"), QStringLiteral("sessionTypeLabel")));
  QPointer<QComboBox> type = minutesChooser(dialog, QStringLiteral("sessionType"));
  // The shown text is only for the reader. The second argument is the value that comes back
  // through currentData() and travels on as NewSession's type.
  type->addItem(QStringLiteral("حضوري"), QStringLiteral("onsite"));
  type->addItem(QStringLiteral("إلكتروني"), QStringLiteral("online"));
  type->setCurrentIndex(0);
  dialog->column()->addWidget(type);
  // Enter in the title moves on to the type, and creates the session from there, as in every form.
  QObject::connect(dialog, &FormDialog::saveRequested, dialog, &QDialog::accept);
  title->setFocus();
  QPointer<QDialog> handle(dialog);
  const int answer = co_await tx::openDialog(handle);
  // The dialog is deleted only once control is back in the event loop: its fields still stand.
  if (answer != QDialog::Accepted || !title || !type) co_return std::nullopt;
  co_return NewSession{title->text(), type->currentData().toString()};
}

// The question is taken by value because the coroutine must own it across the wait. The same
// layout serves any MinutesQuestion: an empty text or note adds no label, so no gap is left for
// it.
QCoro::Task<std::optional<int>> askMinutes(QWidget* parent, MinutesQuestion question) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(question.name);
  dialog->setModal(true);
  dialog->setMinimumWidth(420);
  auto* column = new QVBoxLayout(dialog);
  column->setSpacing(12);
  column->addWidget(P::label(dialog, question.title, QStringLiteral("dialogTitle"), 18, true));
  if (!question.text.isEmpty()) {
    QLabel* text = P::label(dialog, question.text, QStringLiteral("dialogText"));
    text->setWordWrap(true);
    column->addWidget(text);
  }
  column->addWidget(P::label(dialog, question.chooserLabel, QStringLiteral("minutesLabel")));
  QPointer<QComboBox> chooser = minutesChooser(dialog, QStringLiteral("minutesChooser"));
  for (const auto& [minutes, label] : question.choices) {
    chooser->addItem(label, minutes);
    // The entry just added is the last one, hence count() - 1. With choices 1, 5, 10 and 5
    // preselected, index 1 is chosen. When no choice matches, the box stays on its first entry.
    if (minutes == question.preselected) chooser->setCurrentIndex(chooser->count() - 1);
  }
  column->addWidget(chooser);
  if (!question.note.isEmpty()) {
    QLabel* note = P::label(dialog, question.note, QStringLiteral("dialogNote"), 12, false, P::grey);
    note->setWordWrap(true);
    column->addWidget(note);
  }
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* no = P::button(dialog, question.cancelText, QStringLiteral("cancelButton"), false);
  QPushButton* yes = question.confirmIcon ? P::iconButton(dialog, question.confirmText, *question.confirmIcon,
                                                          QStringLiteral("confirmButton"))
                                          : P::button(dialog, question.confirmText, QStringLiteral("confirmButton"));
  // Makes Enter confirm with the minutes that are currently chosen.
  yes->setDefault(true);
  row->addWidget(no);
  row->addWidget(yes);
  column->addLayout(row);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  const int answer = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // Esc and the cancel button both end as Rejected. The chooser is tested too, since the dialog
  // may have been destroyed with its parent while it was open.
  if (answer != QDialog::Accepted || !chooser) co_return std::nullopt;
  co_return chooser->currentData().toInt();
}

// Text, note and confirmIcon are left unset, so askMinutes shows neither extra label and uses a
// plain confirm button. The preselected value stays at the struct's default of 5, which is one of
// these choices.
MinutesQuestion qrSettingsQuestion() {
  MinutesQuestion q;
  q.name = QStringLiteral("qrSettingsDialog");
  q.title = QStringLiteral("إعداد رمز الحضور QR");
  q.chooserLabel = QStringLiteral("مدة صلاحية الرمز");
  q.choices = {{1, QStringLiteral("دقيقة واحدة")}, {5, QStringLiteral("5 دقائق")},   {10, QStringLiteral("10 دقائق")},
               {15, QStringLiteral("15 دقيقة")},   {30, QStringLiteral("30 دقيقة")}, {60, QStringLiteral("60 دقيقة")}};
  q.cancelText = QStringLiteral("إلغاء");
  q.confirmText = QStringLiteral("إنشاء الرمز");
  return q;
}

MinutesQuestion confirmationQuestion() {
  MinutesQuestion q;
  q.name = QStringLiteral("confirmationDialog");
  q.title = QStringLiteral("إرسال طلب تأكيد الحضور");
  q.text = QStringLiteral("سيصل طلب فوري إلى جميع الطلاب النشطين المسجلين في هذا المقرر.");
  q.chooserLabel = QStringLiteral("مدة صلاحية الطلب");
  // The value and its label come from the same number, so the two cannot drift apart. The default
  // 5 is in this list and so is what the dialog opens on.
  for (int minutes : {1, 3, 5, 10, 15, 30}) q.choices.append({minutes, minutesWord(minutes)});
  q.note = QStringLiteral("يستطيع الطالب تأكيد حضوره بنقرة واحدة. لا يؤدي الضغط على «إلغاء» إلى تسجيل الحضور.");
  q.cancelText = QStringLiteral("رجوع");
  q.confirmText = QStringLiteral("إرسال الطلب");
  q.confirmIcon = AppIcon::Send;
  return q;
}

// The dialog comes back unopened and belongs to the parent. An empty session title is replaced by
// a general one; the token and the expiry are shown as given, so the caller must have checked
// them.
QDialog* makeQrDialog(QWidget* parent, const QString& sessionTitle, const QByteArray& token, const QString& expiry) {
  // The sizes below come from the top-level window and not from the parent, which may be only a
  // part of it.
  QWidget* window = parent->window();
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("qrDialog"));
  dialog->setModal(true);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(0, 0, 0, 0);
  const auto [scroll, column, content] = dialogScrollColumn(dialog, QStringLiteral("qrScroll"), {16, 24, 16, 16});
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  const auto centred = [&](QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
  };
  centred(P::label(content, QStringLiteral("رمز الحضور للطلاب"), QStringLiteral("dialogTitle"), 22, true));
  centred(P::label(content, sessionTitle.isEmpty() ? QStringLiteral("جلسة الحضور") : sessionTitle,
                   QStringLiteral("qrSessionTitle"), 0, false, P::grey));
  auto* code = new tx::docs::QrView(content);
  code->setObjectName(QStringLiteral("qrCode"));
  code->setSide(qrSide(window ? window->width() : 0));
  code->setData(token);
  column->addWidget(code, 0, Qt::AlignCenter);
  centred(P::label(content, QStringLiteral("افتح ماسح QR في تطبيق Talvorix ووجّه الكاميرا نحو الرمز."),
                   QStringLiteral("qrInstruction")));
  centred(P::label(content, QStringLiteral("ينتهي الرمز: ") + expiry, QStringLiteral("qrExpiry"), 0, true));
  centred(P::label(content, QStringLiteral("إنشاء رمز جديد يلغي الرمز السابق لهذه الجلسة."), QStringLiteral("qrNote"),
                   12, false, P::grey));
  QPushButton* close = P::button(content, QStringLiteral("إغلاق"), QStringLiteral("closeQrButton"));
  close->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(close);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  outer->addWidget(scroll);

  // A window 800 high allows 752. With no window, or one of 48 or less, the difference is no
  // usable height and 400 is taken instead.
  const int height = window ? window->height() - 48 : 0;
  const int maxHeight = height > 0 ? height : 400;
  // The width is 380, or the window's own width where that is smaller: a window 360 wide gives a
  // dialog of 360.
  const int width = window && window->width() > 0 ? std::min(380, window->width()) : 380;
  dialog->setFixedWidth(width);
  dialog->setMaximumHeight(maxHeight);
  // The dialog is as tall as its content (polished, so the theme's fonts count) up to the limit;
  // beyond it the content scrolls. The allowance covers the dialog's frame and the scroll bar.
  content->ensurePolished();
  // The labels wrap, so their height depends on the width they get: at a width of 380 the content
  // is measured for 332.
  const int contentHeight = column->totalHeightForWidth(width - 48);
  // A scroll area does not grow to fit its content by itself, so the height is asked for here.
  // With a limit of 752, content of 600 gives 608 and nothing scrolls, while content of 900 gives
  // 720 and scrolls.
  scroll->setMinimumHeight(std::min(maxHeight - 32, contentHeight + 8));
  return dialog;
}

}  // namespace attendancedialogs
