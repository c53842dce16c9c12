/*
 * Builds a modal sheet from one enrollment row and turns its edit button into a yes-or-no answer
 * for the caller. The constructor fills the widgets once and keeps no reference to the row.
 * askEdit creates the sheet, opens it and waits until it has finished. A click on the button first
 * emits editRequested, which sets a flag, and then accepts the dialog; this order matters, since
 * the flag is read as soon as the wait ends.
 */
#include "app/features/teacher/presentation/student_details_sheet.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/value_text.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/part_look.h"
#include "platform/ui/dialogs.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

StudentDetailsSheet::StudentDetailsSheet(QWidget* page, const RosterRow& enrollment) : QDialog(page) {
  using P = PageKit;
  setObjectName(QStringLiteral("studentDetailsSheet"));
  setModal(true);
  setMinimumWidth(460);
  // The limit is the window's height at the moment of opening. Details that need more room scroll
  // inside the column below.
  setMaximumHeight(page->window()->height());
  auto* outer = new QVBoxLayout(this);
  auto* handle = new QFrame(this);
  handle->setFixedSize(40, 4);
  setPartLook(handle, PartLook::SheetHandle);
  outer->addWidget(handle, 0, Qt::AlignHCenter);
  const ScrollColumn scroll = scrollColumn(this, QStringLiteral("detailsScroll"));
  QVBoxLayout* col = scroll.column;
  // Only the scroll area stretches, so the handle above and the edit button below stay in view
  // while the details scroll.
  outer->addWidget(scroll.scroll, 1);

  const StudentRow student = enrollment.student();
  const ProfileRow profile = student.profile();
  col->addWidget(appIconLabel(AppIcon::Person, 56, P::blue, this), 0, Qt::AlignHCenter);
  const QString name = profile.fullName();
  QLabel* nameLabel =
      P::label(this, name.isEmpty() ? QStringLiteral("طالب") : name, QStringLiteral("detailsName"), 22, true);
  nameLabel->setAlignment(Qt::AlignCenter);
  col->addWidget(nameLabel);
  col->addWidget(P::divider(this));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  // Counts the lines really added, so one left out makes no gap: without a phone the course moves
  // up from grid row 4 to row 3.
  int line = 0;
  // A line is left out when it has nothing to say.
  const auto detailRow = [&](const QString& label, const QString& value, const QString& valueName) {
    if (value.isEmpty()) return;
    grid->addWidget(P::label(this, label, {}, 0, true, P::grey), line, 0);
    QLabel* v = P::label(this, value, valueName);
    // AlignAbsolute stops Qt from mirroring AlignRight to the left in a right-to-left layout.
    v->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(v, line, 1);
    ++line;
  };
  detailRow(QStringLiteral("رقم الطالب"), student.studentNumber(), QStringLiteral("detailNumber"));
  detailRow(QStringLiteral("الصف"), student.grade(), QStringLiteral("detailGrade"));
  detailRow(QStringLiteral("المدرسة"), student.schoolName(), QStringLiteral("detailSchool"));
  detailRow(QStringLiteral("الهاتف"), profile.phone(), QStringLiteral("detailPhone"));
  detailRow(QStringLiteral("المقرر"), enrollment.course().title(), QStringLiteral("detailCourse"));
  const double fee = enrollment.feeAmount();
  const double paid = enrollment.paidAmount();
  detailRow(QStringLiteral("الرسوم"), ValueText::shekelText(fee), QStringLiteral("detailFee"));
  detailRow(QStringLiteral("المدفوع"), ValueText::shekelText(paid), QStringLiteral("detailPaid"));
  // Never below zero: a fee of 300 with 120 paid leaves 180, and with 350 paid it shows 0 instead
  // of -50.
  detailRow(QStringLiteral("المتبقي"), ValueText::shekelText(std::max(0.0, fee - paid)),
            QStringLiteral("detailRemaining"));
  grid->setColumnStretch(1, 1);
  col->addLayout(grid);
  col->addStretch();
  auto* edit =
      new IconButton(QStringLiteral("تعديل الاشتراك"), AppIcon::Edit, QStringLiteral("editEnrollmentButton"), this);
  outer->addWidget(edit);
  // The signal goes out before accept, so the flag in askEdit is already set when the dialog
  // finishes.
  connect(edit, &QPushButton::clicked, this, [this] {
    emit editRequested();
    accept();
  });
}

QCoro::Task<bool> StudentDetailsSheet::askEdit(QWidget* page, Held<RosterRow> enrollment) {
  auto* sheet = new StudentDetailsSheet(page, enrollment);
  // Kept apart from the sheet, which is deleted once it has finished.
  auto wantsEdit = std::make_shared<bool>(false);
  // The lambda shares ownership of the flag, so the flag stays valid for whichever of the sheet
  // and this coroutine ends last.
  connect(sheet, &StudentDetailsSheet::editRequested, sheet, [wantsEdit] { *wantsEdit = true; });
  const int answer = co_await tx::openDialog(QPointer<QDialog>(sheet));
  // Both are needed: closing the sheet in another way gives false, and so would an accept that did
  // not come with an edit request.
  co_return answer == QDialog::Accepted&&* wantsEdit;
}
