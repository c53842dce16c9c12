#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The kit's form dialog as a user meets it from the keyboard and on a small window: Enter never
// throws the form away, a submit's message is where the user looks, and the fields scroll in one place.
namespace {

// A window the size of a small screen, the dialog opened over it.
struct FormWindow {
  QWidget window;
  explicit FormWindow(int height = 700) {
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1024, height);
    window.show();
  }
};

bool openAndActive(FormDialog* dialog) {
  dialog->open();
  return QTest::qWaitForWindowExposed(dialog) && QTest::qWaitForWindowActive(dialog);
}

// Where a widget shows inside the scrolling fields of its dialog: wholly in sight or not.
bool wholeInSight(QWidget* widget) {
  if (!widget->isVisible()) return false;
  for (QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
      if (!area->viewport()->rect().contains(shown)) return false;
    }
  const QRect inDialog(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return widget->window()->rect().contains(inDialog);
}

int shownVerticalBars(QWidget* dialog) {
  int shown = 0;
  for (QScrollArea* area : dialog->findChildren<QScrollArea*>())
    if (area->verticalScrollBar()->isVisible()) ++shown;
  return shown;
}

}  // namespace

class TstFormDialog : public QObject {
  Q_OBJECT

 private slots:
  // Enter moves from field to field in the order they stand (a drop-down and a text area among
  // them), keeps a text area's new line, leaves a field that answers Enter itself alone, and
  // submits from the last field: the dialog never closes and nothing typed is lost.
  void enterMovesOnAndSubmitsFromTheLast() {
    FormWindow host;
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("إضافة معلم جديد"),
                                  QStringLiteral("إنشاء المعلم"), AppIcon::PersonAdd);
    QLineEdit* name = dialog->addLine(QStringLiteral("الاسم"), QStringLiteral("name"));
    auto* quota = new QComboBox(dialog);
    quota->addItems({QStringLiteral("20 ميجابايت"), QStringLiteral("50 ميجابايت")});
    dialog->column()->addWidget(quota);
    QPlainTextEdit* notes = dialog->addArea(QStringLiteral("ملاحظات"), QStringLiteral("notes"), 3);
    notes->setTabChangesFocus(true);
    QLineEdit* search = dialog->addLine(QStringLiteral("بحث"), QStringLiteral("search"));
    int searched = 0;
    connect(search, &QLineEdit::returnPressed, dialog, [&searched] { ++searched; });
    QLineEdit* confirm = dialog->addLine(QStringLiteral("تأكيد"), QStringLiteral("confirm"));
    QSignalSpy saves(dialog, &FormDialog::saveRequested);
    QSignalSpy closed(dialog, &QDialog::finished);
    QVERIFY(openAndActive(dialog));

    name->setFocus();
    name->setText(QStringLiteral("سارة"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), quota);
    QTest::keyClick(quota, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), notes);
    notes->insertPlainText(QStringLiteral("سطر"));
    QTest::keyClick(notes, Qt::Key_Return);
    notes->insertPlainText(QStringLiteral("آخر"));
    QCOMPARE(notes->toPlainText(), QStringLiteral("سطر\nآخر"));
    QCOMPARE(QApplication::focusWidget(), notes);
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(searched, 1);
    QCOMPARE(QApplication::focusWidget(), search);
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Return);
    QCOMPARE(saves.size(), 1);
    QVERIFY(dialog->isVisible());
    QCOMPARE(closed.size(), 0);
    QCOMPARE(name->text(), QStringLiteral("سارة"));
    // While it saves, Enter does nothing at all.
    dialog->setSaving(true, QStringLiteral("جارٍ الحفظ..."));
    QTest::keyClick(dialog, Qt::Key_Return);
    QCOMPARE(saves.size(), 1);
    QVERIFY(dialog->isVisible());
    dialog->setSaving(false, {});
    delete dialog;
  }

  // A message a submit shows under a field out of sight is scrolled to, and its field takes the
  // focus, on a window too small for the whole form: the first field's message while the user is
  // at the last field, and the last field's message while the fields show their top.
  void messageOfASubmitComesIntoSight_data() {
    QTest::addColumn<int>("wrong");
    QTest::addColumn<bool>("fromTheTop");
    QTest::addRow("the last field, from the top") << 19 << true;
    QTest::addRow("the first field, from the bottom") << 0 << false;
  }
  void messageOfASubmitComesIntoSight() {
    QFETCH(int, wrong);
    QFETCH(bool, fromTheTop);
    FormWindow host;
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("إضافة مقرر جديد"),
                                  QStringLiteral("حفظ المقرر"), AppIcon::Save);
    QList<QLineEdit*> lines;
    QList<QLabel*> errors;
    for (int i = 0; i < 20; ++i) {
      lines << dialog->addLine(QStringLiteral("حقل %1").arg(i), QStringLiteral("field%1").arg(i));
      errors << dialog->addErrorLine(QStringLiteral("field%1Error").arg(i));
    }
    connect(dialog, &FormDialog::saveRequested, dialog, [&] {
      errors[wrong]->setText(QStringLiteral("وقت النهاية يجب أن يكون بعد وقت البداية."));
      errors[wrong]->show();
    });
    QVERIFY(openAndActive(dialog));
    auto* fields = dialog->findChild<QScrollArea*>(QStringLiteral("dialogFieldsArea"));
    QTRY_VERIFY(fields->verticalScrollBar()->maximum() > 0);
    QWidget* start = fromTheTop ? lines.first() : lines.last();
    start->setFocus();
    fields->ensureWidgetVisible(start);
    QVERIFY(!wholeInSight(lines[wrong]));

    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(wholeInSight(errors[wrong]));
    QCOMPARE(QApplication::focusWidget(), lines[wrong]);
    QVERIFY(wholeInSight(lines[wrong]));
    delete dialog;
  }

  // A message under a field's count of characters (the share's "اكتب محتوى المشاركة" under
  // "0/12000") speaks of that field: after the save button is clicked, the field takes the keyboard.
  void messageUnderACountFocusesItsField() {
    FormWindow host;
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("إضافة مشاركة"),
                                  QStringLiteral("إرسال المشاركة"), AppIcon::Send);
    QLineEdit* title = dialog->addLine(QStringLiteral("عنوان المشاركة"), QStringLiteral("titleField"));
    QPlainTextEdit* content = dialog->addArea(QStringLiteral("محتوى المشاركة"), QStringLiteral("contentField"), 6);
    dialog->column()->addWidget(PageKit::label(dialog, QStringLiteral("0/12000"), QStringLiteral("contentCount")));
    QLabel* error = dialog->addErrorLine(QStringLiteral("contentError"));
    connect(dialog, &FormDialog::saveRequested, dialog, [&] {
      if (!content->toPlainText().isEmpty()) return;
      error->setText(QStringLiteral("اكتب محتوى المشاركة"));
      error->show();
    });
    QVERIFY(openAndActive(dialog));
    title->setText(QStringLiteral("سؤال"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(content));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q);
    QCOMPARE(content->toPlainText(), QStringLiteral("q"));
    QTRY_VERIFY(wholeInSight(error));
    delete dialog;
  }

  // A form whose fields hold a column that scrolls of its own (the add-student form) scrolls in
  // that column alone, and a message under it, outside the column, shows after a submit.
  void fieldsScrollInOnePlace() {
    FormWindow host;
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("إضافة طالب جديد"),
                                  QStringLiteral("إنشاء الحساب"), AppIcon::PersonAdd, false, 440);
    QVBoxLayout* form = nullptr;
    QScrollArea* inner = PageKit::scrollList(dialog, QStringLiteral("innerForm"), form);
    inner->setMinimumHeight(560);
    dialog->column()->addWidget(inner, 1);
    QList<QLineEdit*> lines;
    for (int i = 0; i < 14; ++i) {
      form->addWidget(PageKit::label(dialog, QStringLiteral("حقل %1").arg(i)));
      auto* edit = new QLineEdit(dialog);
      form->addWidget(edit);
      dialog->addInput(edit);
      lines << edit;
    }
    QLabel* panel = PageKit::label(dialog, {}, QStringLiteral("formError"), 13, false, PageKit::red);
    panel->hide();
    dialog->column()->addWidget(panel);
    connect(dialog, &FormDialog::saveRequested, dialog, [panel] {
      panel->setText(QStringLiteral("يرجى إدخال البريد الإلكتروني."));
      panel->show();
    });
    QVERIFY(openAndActive(dialog));
    auto* fields = dialog->findChild<QScrollArea*>(QStringLiteral("dialogFieldsArea"));
    QTRY_VERIFY(fields->verticalScrollBar()->isVisible());
    QCOMPARE(shownVerticalBars(dialog), 1);
    // Enter walks down to the last field, each brought into sight in turn.
    lines.first()->setFocus();
    for (int i = 1; i < lines.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QCOMPARE(QApplication::focusWidget(), lines[i]);
      QVERIFY(wholeInSight(lines[i]));
    }
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(wholeInSight(panel));
    QCOMPARE(shownVerticalBars(dialog), 1);
    delete dialog;
  }

  // A form opens ready for typing in its first field (the grade dialog opened with its column
  // focused, and a "7" typed went nowhere), unless the page focused another.
  void opensWithAFieldFocused() {
    FormWindow host;
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("تصحيح إجابة الطالب"),
                                  QStringLiteral("حفظ التصحيح"), AppIcon::Save);
    QLineEdit* score = dialog->addLine(QStringLiteral("الدرجة"), QStringLiteral("score"));
    dialog->addArea(QStringLiteral("ملاحظات المعلم"), QStringLiteral("notes"), 5);
    QVERIFY(openAndActive(dialog));
    QTRY_COMPARE(QApplication::focusWidget(), score);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    QCOMPARE(score->text(), QStringLiteral("7"));
    delete dialog;

    dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("تصحيح إجابة الطالب"),
                            QStringLiteral("حفظ التصحيح"), AppIcon::Save);
    dialog->addLine(QStringLiteral("الدرجة"), QStringLiteral("score"));
    QPlainTextEdit* notes = dialog->addArea(QStringLiteral("ملاحظات المعلم"), QStringLiteral("notes"), 5);
    notes->setFocus();
    QVERIFY(openAndActive(dialog));
    QTest::qWait(0);
    QCOMPARE(QApplication::focusWidget(), notes);
    delete dialog;
  }

  // The field the page focuses on a failed check (the wrong "إلى" time) stays in sight, though the
  // message that speaks of it shows far below it: the field wins when both do not fit.
  void theFocusedFieldWinsOverItsMessage() {
    FormWindow host;
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("إضافة موعد"),
                                  QStringLiteral("حفظ الموعد"), AppIcon::Save);
    QList<QLineEdit*> lines;
    for (int i = 0; i < 24; ++i) lines << dialog->addLine(QStringLiteral("حقل %1").arg(i), QStringLiteral("f%1").arg(i));
    QLabel* cross = dialog->addErrorLine(QStringLiteral("crossCheckError"));
    connect(dialog, &FormDialog::saveRequested, dialog, [&] {
      cross->setText(QStringLiteral("وقت النهاية يجب أن يكون بعد وقت البداية."));
      cross->show();
      lines[1]->setFocus(Qt::OtherFocusReason);
    });
    QVERIFY(openAndActive(dialog));
    auto* fields = dialog->findChild<QScrollArea*>(QStringLiteral("dialogFieldsArea"));
    QTRY_VERIFY(fields->verticalScrollBar()->maximum() > 0);
    lines.last()->setFocus();
    QTest::keyClick(lines.last(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), lines[1]);
    QTest::qWait(0);
    QTRY_VERIFY(wholeInSight(lines[1]));
    QTest::qWait(20);
    QVERIFY(wholeInSight(lines[1]));
    delete dialog;
  }

  // A message goes once its field is put right (typed or chosen), the others stay until theirs is.
  void messagesGoWhenTheirFieldIsRight() {
    FormWindow host;
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("إضافة مقرر جديد"),
                                  QStringLiteral("حفظ المقرر"), AppIcon::Save);
    QLineEdit* title = dialog->addLine(QStringLiteral("اسم المقرر"), QStringLiteral("title"));
    QLabel* titleError = dialog->addErrorLine(QStringLiteral("titleError"));
    auto* teacher = new QComboBox(dialog);
    teacher->addItems({QString(), QStringLiteral("منى")});
    dialog->column()->addWidget(teacher);
    QLabel* teacherError = dialog->addErrorLine(QStringLiteral("teacherError"));
    const auto wrong = [=] {
      QList<QLabel*> out;
      if (title->text().trimmed().isEmpty()) out << titleError;
      if (teacher->currentIndex() < 1) out << teacherError;
      return out;
    };
    dialog->clearMessagesWhenRight({titleError, teacherError}, wrong);
    connect(dialog, &FormDialog::saveRequested, dialog, [=] {
      for (QLabel* message : wrong()) {
        message->setText(QStringLiteral("مطلوب"));
        message->show();
      }
    });
    QVERIFY(openAndActive(dialog));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    QVERIFY(titleError->isVisible() && teacherError->isVisible());
    title->insert(QStringLiteral(" "));
    QTest::qWait(0);
    QVERIFY(titleError->isVisible());
    title->insert(QStringLiteral("جبر"));
    QTRY_VERIFY(!titleError->isVisible());
    QVERIFY(teacherError->isVisible());
    teacher->setCurrentIndex(1);
    QTRY_VERIFY(!teacherError->isVisible());
    // Emptied again, the field waits for the next save to be told.
    title->clear();
    QTest::qWait(0);
    QVERIFY(!titleError->isVisible());
    delete dialog;
  }

  // Messages shown under two fields of a short form leave the note after them in sight: the
  // dialog grows for them.
  void messagesLeaveTheNoteInSight() {
    FormWindow host(720);
    auto* dialog = new FormDialog(&host.window, QStringLiteral("form"), QStringLiteral("تغيير كلمة المرور"),
                                  QStringLiteral("حفظ كلمة المرور"), AppIcon::Key, false, 440);
    QLineEdit* password = dialog->addLine(QStringLiteral("كلمة المرور الجديدة"), QStringLiteral("password"));
    QLabel* passwordError = dialog->addErrorLine(QStringLiteral("passwordError"));
    dialog->addLine(QStringLiteral("تأكيد كلمة المرور"), QStringLiteral("confirm"));
    QLabel* confirmError = dialog->addErrorLine(QStringLiteral("confirmError"));
    QLabel* note = PageKit::label(
        dialog, QStringLiteral("سيحتاج المعلم إلى استخدام كلمة المرور الجديدة في تسجيل الدخول التالي."));
    note->setWordWrap(true);
    dialog->column()->addWidget(note);
    connect(dialog, &FormDialog::saveRequested, dialog, [&] {
      passwordError->setText(QStringLiteral("أدخل 8 أحرف على الأقل."));
      passwordError->show();
      confirmError->setText(QStringLiteral("كلمتا المرور غير متطابقتين."));
      confirmError->show();
    });
    QVERIFY(openAndActive(dialog));
    QTRY_VERIFY(wholeInSight(note));
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(wholeInSight(confirmError));
    QTRY_VERIFY(wholeInSight(note));
    QVERIFY(wholeInSight(passwordError));
    QCOMPARE(QApplication::focusWidget(), password);
    delete dialog;
  }
};

QTEST_MAIN(TstFormDialog)
#include "tst_form_dialog.moc"
