#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/write_action.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"
#include "tests/support/page_host.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

// The kit's write action, form and confirm dialogs and page load: what every page relies on when
// it changes data or loads it.
namespace {

// A change that ends when the test says so.
struct Gate {
  bool open = false;
  bool fail = false;
  QCoro::Task<> wait() {
    while (!open) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (fail) throw tx::StateError(QStringLiteral("refused"));
  }
};

QCoro::Task<> gated(Gate* gate) { co_await gate->wait(); }

QCoro::Task<int> answerAfter(Gate* gate, int value) {
  co_await gate->wait();
  co_return value;
}

QCoro::Task<int> answerAfterNoting(Gate* gate, int value, int* ended) {
  co_await gate->wait();
  ++*ended;
  co_return value;
}

bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 2000); }

// A row with a figure worked out beside it.
class CountedRow : public RowView {
 public:
  using Computed = int;
  explicit CountedRow(const tx::Json& row, int count = 0) : RowView(row), count_(count) {}
  explicit CountedRow(tx::Json&&, int = 0) = delete;
  int computed() const { return count_; }
  QString id() const { return text("id"); }

 private:
  int count_ = 0;
};

QCoro::Task<HeldRows<CountedRow>> countedAfter(Gate* gate, tx::JsonList rows, QList<int> counts) {
  co_await gate->wait();
  co_return HeldRows<CountedRow>(std::move(rows), std::move(counts));
}

// Each held row's id and figure, "id=count".
QStringList countsOf(const HeldRows<CountedRow>& rows) {
  QStringList out;
  for (const CountedRow& row : rows) out << row.id() + "=" + QString::number(row.computed());
  return out;
}

// Coroutines are free functions taking their arguments by value, and each spec is a named value
// before it reaches a co_await: GCC 12 corrupts a braced temporary inside a co_await expression.
QCoro::Task<> writeInto(std::optional<bool>* outcome, QWidget* page, Gate* gate, WriteSpec spec) {
  QCoro::Task<> change = gated(gate);
  const bool ok = co_await runWrite(page, std::move(change), std::move(spec));
  *outcome = ok;
}

QCoro::Task<> shownInto(std::optional<bool>* outcome, QWidget* page, Gate* gate, PageLoad* load, WriteSpec spec) {
  std::function<QCoro::Task<>()> change = [gate] { return gated(gate); };
  const bool ok = co_await runWriteShown(page, std::move(change), std::move(spec), load);
  *outcome = ok;
}

QCoro::Task<> shownInto(std::optional<bool>* heard, PageLoad* load) {
  const bool shown = co_await load->shown();
  *heard = shown;
}

QCoro::Task<> changeInto(std::optional<bool>* outcome, QWidget* page, QCoro::Task<> change, WriteSpec spec) {
  const bool ok = co_await runWrite(page, std::move(change), std::move(spec));
  *outcome = ok;
}

// The factory form: `starts` counts the changes the action actually began.
QCoro::Task<> keyedWriteInto(std::optional<bool>* outcome, QWidget* page, Gate* gate, int* starts, WriteSpec spec) {
  std::function<QCoro::Task<>()> change = [gate, starts] {
    ++*starts;
    return gated(gate);
  };
  const bool ok = co_await runWrite(page, std::move(change), std::move(spec));
  *outcome = ok;
}

// A failure of the given kind: a refused connection or a backend's own refusal.
QCoro::Task<> failingWith(bool network) {
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  if (network) throw tx::SocketException(QStringLiteral("Connection refused"));
  throw tx::PostgrestException(QStringLiteral("denied"), QStringLiteral("42501"), nullptr, nullptr, 403);
}

QCoro::Task<> failInto(std::optional<bool>* outcome, QWidget* page, bool network, WriteSpec spec) {
  QCoro::Task<> change = failingWith(network);
  const bool ok = co_await runWrite(page, std::move(change), std::move(spec));
  *outcome = ok;
}

QCoro::Task<> saveInto(std::optional<bool>* saved, QPointer<FormDialog> dialog, Gate* gate) {
  std::function<QCoro::Task<>()> write = [gate] { return gated(gate); };
  const bool ok =
      co_await saveWithin(dialog, std::move(write), QStringLiteral("جارٍ الحفظ..."), QStringLiteral("تعذر الحفظ: "));
  *saved = ok;
}

// What a dialog needs, read behind the busy dialog: `done` turns true when the read has answered.
QCoro::Task<> readInto(std::optional<int>* value, bool* done, QWidget* page, Gate* gate,
                       std::function<void(const std::exception&)> fail) {
  QCoro::Task<int> read = answerAfter(gate, 7);
  const std::optional<int> answer =
      co_await readBeforeDialog(page, std::move(read), QStringLiteral("waitDialog"), std::move(fail));
  *value = answer;
  *done = true;
}

QCoro::Task<> askInto(std::optional<bool>* answer, QWidget* page, ConfirmSpec spec) {
  const bool yes = co_await askConfirm(page, std::move(spec));
  *answer = yes;
}

// The page's own showing of an outcome, which ends when the test says so.
QCoro::Task<> seenAfter(Gate* gate, std::optional<bool>* told, std::exception_ptr failure) {
  *told = !failure;
  co_await gate->wait();
}

}  // namespace

class TstKitActions : public QObject {
  Q_OBJECT

 private slots:
  void init() { tx::SnackBar::clearHistory(); }

  // The control is busy while the change runs; the outcome is told and, on success only, the
  // page reloads.
  void writeAction_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<int>("reloads");
    QTest::addRow("went through") << false << QStringLiteral("تم الحفظ") << 1;
    QTest::addRow("refused") << true << QStringLiteral("تعذر الحفظ: ") << 0;
  }
  void writeAction() {
    QFETCH(bool, fails);
    QFETCH(QString, snack);
    QFETCH(int, reloads);
    QWidget page;
    page.resize(400, 300);
    page.show();
    auto* button = new IconButton(QStringLiteral("حفظ"), AppIcon::Save, QStringLiteral("saveButton"), &page);
    Gate gate;
    gate.fail = fails;
    int reloaded = 0;
    std::optional<bool> outcome;
    // What the page is told, in order: the form follows the change, and it is back before a reload.
    QStringList told;
    WriteSpec spec{button, QStringLiteral("جارٍ الحفظ..."), QStringLiteral("تم الحفظ"), QStringLiteral("تعذر الحفظ: "),
                   [&] {
                     ++reloaded;
                     told << QStringLiteral("reload");
                   }};
    spec.running = [&](bool running) {
      told << (running ? QStringLiteral("running") : QStringLiteral("ended"));
      QCOMPARE(isWriting(button), running);
    };
    auto task = writeInto(&outcome, &page, &gate, std::move(spec));
    QVERIFY(button->isBusy());
    QVERIFY(!button->isEnabled());
    QCOMPARE(told, QStringList{QStringLiteral("running")});
    gate.open = true;
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QCOMPARE(*outcome, !fails);
    QVERIFY(!button->isBusy());
    QCOMPARE(reloaded, reloads);
    QStringList expected{QStringLiteral("running"), QStringLiteral("ended")};
    if (reloads) expected << QStringLiteral("reload");
    QCOMPARE(told, expected);
    QVERIFY(!tx::SnackBar::history().isEmpty());
    QVERIFY2(tx::SnackBar::history().last().startsWith(snack), qPrintable(tx::SnackBar::history().last()));
  }

  // A page that goes while its change runs is not touched; the change still completes.
  void writeActionOutlivesItsPage() {
    auto* page = new QWidget;
    auto* control = new QLineEdit(page);
    Gate gate;
    int reloaded = 0;
    int toldEnded = 0;
    std::optional<bool> outcome;
    WriteSpec spec{control, {}, QStringLiteral("تم"), {}, [&] { ++reloaded; }};
    spec.running = [&](bool running) { toldEnded += running ? 0 : 1; };
    auto task = writeInto(&outcome, page, &gate, std::move(spec));
    QVERIFY(!control->isEnabled());
    delete page;
    gate.open = true;
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QVERIFY(*outcome);
    QCOMPARE(reloaded, 0);
    QCOMPARE(toldEnded, 0);
    QVERIFY(tx::SnackBar::history().isEmpty());
  }

  // The answer of a change reaches the page's reload, which takes it; a refused change leaves none.
  void keptResultReachesReload_data() {
    QTest::addColumn<bool>("fails");
    QTest::addRow("went through") << false;
    QTest::addRow("refused") << true;
  }
  void keptResultReachesReload() {
    QFETCH(bool, fails);
    QWidget page;
    Gate gate;
    gate.fail = fails;
    auto answer = std::make_shared<std::optional<int>>();
    std::optional<int> taken;
    std::optional<bool> outcome;
    WriteSpec spec;
    spec.reload = [&] { taken = *answer; };
    QCoro::Task<> change = keepResult(answer, answerAfter(&gate, 7));
    auto task = changeInto(&outcome, &page, std::move(change), std::move(spec));
    gate.open = true;
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QCOMPARE(*outcome, !fails);
    QCOMPARE(taken, fails ? std::nullopt : std::optional<int>(7));
    QCOMPARE(answer->has_value(), !fails);
  }

  // A change keyed to a row holds the row busy (and its control) until it has answered; a second
  // start of the same row, from the same control or while the dialog saves is refused without
  // running, while another row's change runs beside it.
  void secondStartRefused_data() {
    QTest::addColumn<QString>("by");
    QTest::addRow("row key") << "row";
    QTest::addRow("control") << "control";
    QTest::addRow("dialog") << "dialog";
  }
  void secondStartRefused() {
    QFETCH(QString, by);
    QWidget page;
    page.resize(800, 600);
    page.show();
    BusyKeys rows;
    QStringList changedKeys;
    connect(&rows, &BusyKeys::changed, this, [&](const QString& key) { changedKeys << key; });
    auto* button = new IconButton(QStringLiteral("موافقة"), AppIcon::Check, QStringLiteral("approveButton"), &page);
    QPointer<FormDialog> dialog = new FormDialog(&page, QStringLiteral("editDialog"), QStringLiteral("تعديل"),
                                                 QStringLiteral("حفظ"), AppIcon::Save);
    const auto specFor = [&](const QString& key) {
      WriteSpec spec;
      if (by == QLatin1String("row")) {
        spec.row = {&rows, key};
      } else if (by == QLatin1String("control")) {
        spec.control = button;
      } else {
        spec.dialog = dialog;
      }
      spec.busyText = QStringLiteral("جارٍ التنفيذ...");
      return spec;
    };
    if (by == QLatin1String("dialog")) dialog->open();
    Gate gate, other;
    int starts = 0, otherStarts = 0;
    std::optional<bool> first, second, beside;
    auto running = keyedWriteInto(&first, &page, &gate, &starts, specFor(QStringLiteral("r1")));
    if (by == QLatin1String("row")) {
      QVERIFY(rows.isBusy(QStringLiteral("r1")));
      QCOMPARE(changedKeys, QStringList{QStringLiteral("r1")});
    } else if (by == QLatin1String("control")) {
      QVERIFY(button->isBusy() && isWriting(button));
    } else {
      QVERIFY(dialog->isSaving());
    }
    auto refused = keyedWriteInto(&second, &page, &gate, &starts, specFor(QStringLiteral("r1")));
    QVERIFY(second.has_value());
    QVERIFY(!*second);
    QCOMPARE(starts, 1);
    if (by == QLatin1String("row")) {
      auto otherRow = keyedWriteInto(&beside, &page, &other, &otherStarts, specFor(QStringLiteral("r2")));
      QCOMPARE(otherStarts, 1);
      QVERIFY(rows.isBusy(QStringLiteral("r2")));
      other.open = true;
      QVERIFY(waitFor([&] { return beside.has_value(); }));
      QVERIFY(rows.isBusy(QStringLiteral("r1")));
    }
    gate.open = true;
    QVERIFY(waitFor([&] { return first.has_value(); }));
    QVERIFY(*first);
    QVERIFY(rows.isEmpty());
    QVERIFY(!button->isBusy() && !isWriting(button));
    if (by == QLatin1String("dialog")) QCOMPARE(dialog->result(), int(QDialog::Accepted));
  }

  // The question comes first: declined, nothing runs and nothing is told; confirmed, the change
  // runs with its row held.
  void confirmBeforeChange_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("starts");
    QTest::addRow("declined") << "cancelButton" << 0;
    QTest::addRow("confirmed") << "confirmButton" << 1;
  }
  void confirmBeforeChange() {
    QFETCH(QString, answer);
    QFETCH(int, starts);
    QWidget page;
    page.resize(800, 600);
    page.show();
    BusyKeys rows;
    WriteSpec spec;
    spec.row = {&rows, QStringLiteral("r1")};
    spec.confirm = ConfirmSpec{QStringLiteral("deleteDialog"), QStringLiteral("حذف"), QStringLiteral("هل تريد الحذف؟"), {},
                               QStringLiteral("حذف")};
    spec.successText = QStringLiteral("تم الحذف");
    int started = 0, reloaded = 0;
    spec.reload = [&] { ++reloaded; };
    Gate gate;
    gate.open = true;
    std::optional<bool> outcome;
    auto task = keyedWriteInto(&outcome, &page, &gate, &started, std::move(spec));
    QDialog* question = nullptr;
    QVERIFY(waitFor([&] { return (question = page.findChild<QDialog*>(QStringLiteral("deleteDialog"))) != nullptr; }));
    // Nothing runs, and the row is not held, while the question is open.
    QCOMPARE(started, 0);
    QVERIFY(rows.isEmpty());
    question->findChild<QPushButton*>(answer)->click();
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QCOMPARE(started, starts);
    QCOMPARE(*outcome, starts == 1);
    QCOMPARE(reloaded, starts);
    QCOMPARE(tx::SnackBar::history().size(), starts);
  }

  // A row's change outlives the page: the row is released, the page is not touched.
  void keyedChangeOutlivesItsPage() {
    auto* page = new QWidget;
    BusyKeys rows;
    WriteSpec spec;
    spec.row = {&rows, QStringLiteral("r1")};
    spec.successText = QStringLiteral("تم");
    int reloaded = 0, started = 0;
    spec.reload = [&] { ++reloaded; };
    Gate gate;
    std::optional<bool> outcome;
    auto task = keyedWriteInto(&outcome, page, &gate, &started, std::move(spec));
    QVERIFY(rows.isBusy(QStringLiteral("r1")));
    delete page;
    gate.open = true;
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QVERIFY(*outcome);
    QVERIFY(rows.isEmpty());
    QCOMPARE(reloaded, 0);
    QVERIFY(tx::SnackBar::history().isEmpty());
  }

  // A change that went through holds its row and the page's own busy look until the reload it
  // started has shown (its word first); a refused one lets go at once, and a page gone meanwhile
  // is not told.
  void heldUntilReloaded_data() {
    QTest::addColumn<bool>("fails");
    QTest::addRow("went through") << false;
    QTest::addRow("refused") << true;
  }
  void heldUntilReloaded() {
    QFETCH(bool, fails);
    QWidget page;
    auto* load = new PageLoad(&page);
    BusyKeys rows;
    QList<bool> running;
    Gate change, reloading;
    change.fail = fails;
    WriteSpec spec;
    spec.row = {&rows, QStringLiteral("r1")};
    spec.running = [&](bool on) { running << on; };
    std::optional<bool> outcome;
    QCoro::Task<> write = thenReloaded(gated(&change), load, [&] {
      tx::SnackBar::show(&page, QStringLiteral("تم"));
      load->start<int>(
          answerAfter(&reloading, 1), [](int) {}, [](const std::exception&) {});
    });
    auto task = changeInto(&outcome, &page, std::move(write), std::move(spec));
    QCOMPARE(running, QList<bool>{true});
    change.open = true;
    if (!fails) {
      QVERIFY(waitFor([&] { return load->isBusy(); }));
      QCOMPARE(tx::SnackBar::history(), QStringList{QStringLiteral("تم")});
      QVERIFY(rows.isBusy(QStringLiteral("r1")));
      QVERIFY(!outcome.has_value());
      QCOMPARE(running, QList<bool>{true});
      reloading.open = true;
    }
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QCOMPARE(*outcome, !fails);
    QVERIFY(!load->isBusy());
    QVERIFY(rows.isEmpty());
    QCOMPARE(running, (QList<bool>{true, false}));

    // Gone before the change answered: the row is let go, the page is not told.
    auto* gone = new QWidget;
    Gate late;
    QList<bool> told;
    int after = 0;
    WriteSpec other;
    other.row = {&rows, QStringLiteral("r2")};
    other.running = [&](bool on) { told << on; };
    std::optional<bool> lateOutcome;
    QCoro::Task<> lateWrite = thenReloaded(gated(&late), new PageLoad(gone), [&] { ++after; });
    auto lateTask = changeInto(&lateOutcome, gone, std::move(lateWrite), std::move(other));
    delete gone;
    late.open = true;
    QVERIFY(waitFor([&] { return lateOutcome.has_value(); }));
    QVERIFY(rows.isEmpty());
    QCOMPARE(told, QList<bool>{true});
    QCOMPARE(after, 0);
  }

  // A failure is worded by its kind, after the lead, in the snack bar or by the page its own way.
  void failureWording_data() {
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("inlineOutcome");
    QTest::addColumn<QString>("told");
    const QString network = AppErrorMessage::networkMessage;
    const QString other = QStringLiteral("تعذر الحذف: تحقق من الصلاحيات.");
    QTest::addRow("network, snack") << true << false << QStringLiteral("تعذر: ") + network;
    QTest::addRow("refused, snack") << false << false << QStringLiteral("تعذر: ") + other;
    QTest::addRow("network, told by the page")
        << true << true << QStringLiteral("تعذر: ") + AppErrorMessage::networkMessage;
    QTest::addRow("refused, told by the page")
        << false << true << QStringLiteral("تعذر: ") + AppErrorMessage::refusedMessage;
  }
  void failureWording() {
    QFETCH(bool, network);
    QFETCH(bool, inlineOutcome);
    QFETCH(QString, told);
    QWidget page;
    page.resize(400, 300);
    page.show();
    auto* line = new QLabel(&page);
    WriteSpec spec;
    spec.failureLead = QStringLiteral("تعذر: ");
    spec.failureText = byFailureKind({}, QStringLiteral("تعذر الحذف: تحقق من الصلاحيات."));
    if (inlineOutcome) {
      spec.failureLead = {};
      spec.failureText = toldBy(QStringLiteral("تعذر: "), [line](const QString& text) {
        line->setText(text);
        line->show();
      });
    }
    std::optional<bool> outcome;
    auto task = failInto(&outcome, &page, network, std::move(spec));
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QVERIFY(!*outcome);
    if (inlineOutcome) {
      QCOMPARE(line->text(), told);
      QVERIFY(line->isVisibleTo(&page));
      QVERIFY(tx::SnackBar::history().isEmpty());
    } else {
      QCOMPARE(tx::SnackBar::history(), QStringList{told});
    }
  }

  // While it saves, the form refuses Esc, its close button and a second submit; a failed save
  // keeps what was typed and lets it be sent again.
  void formDialogWhileSaving() {
    QWidget page;
    page.resize(800, 600);
    page.show();
    QPointer<FormDialog> dialog = new FormDialog(&page, QStringLiteral("editDialog"), QStringLiteral("تعديل"),
                                                 QStringLiteral("حفظ"), AppIcon::Save);
    QLineEdit* field = dialog->addLine(QStringLiteral("العنوان"), QStringLiteral("titleField"));
    int submits = 0;
    Gate gate;
    gate.fail = true;
    std::optional<bool> saved;
    std::optional<QCoro::Task<>> running;
    connect(dialog, &FormDialog::saveRequested, this, [&] {
      ++submits;
      running.emplace(saveInto(&saved, dialog, &gate));
    });
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    field->setText(QStringLiteral("الوحدة الأولى"));
    dialog->saveButton()->click();
    QVERIFY(dialog->isSaving());
    dialog->saveButton()->click();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->close());
    QVERIFY(dialog->isVisible());
    QCOMPARE(submits, 1);
    QVERIFY(!field->isEnabled());

    gate.open = true;
    QVERIFY(waitFor([&] { return saved.has_value(); }));
    QVERIFY(!*saved);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->isSaving());
    QCOMPARE(field->text(), QStringLiteral("الوحدة الأولى"));
    QVERIFY(field->isEnabled());
    QVERIFY(tx::SnackBar::history().last().startsWith(QStringLiteral("تعذر الحفظ: ")));

    gate.fail = false;
    saved.reset();
    dialog->saveButton()->click();
    QVERIFY(waitFor([&] { return saved.has_value(); }));
    QVERIFY(*saved);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
  }

  // A page that shows the outcome in a dialog it waits on (the write, then its showing, as one
  // change) keeps its control busy until that has been seen; it is handed the failure, and
  // nothing else tells the outcome.
  void outcomeSeenByThePage_data() {
    QTest::addColumn<bool>("fails");
    QTest::addRow("went through") << false;
    QTest::addRow("refused") << true;
  }
  void outcomeSeenByThePage() {
    QFETCH(bool, fails);
    QWidget page;
    page.resize(400, 300);
    page.show();
    auto* button = new IconButton(QStringLiteral("إرسال"), AppIcon::Send, QStringLiteral("sendButton"), &page);
    Gate change, seen;
    change.fail = fails;
    std::optional<bool> toldOk;
    int reloaded = 0, starts = 0;
    WriteSpec spec;
    spec.control = button;
    spec.reload = [&] { ++reloaded; };
    std::optional<bool> outcome, second;
    QCoro::Task<> write =
        thenSeen(&page, gated(&change), [&](std::exception_ptr failure) { return seenAfter(&seen, &toldOk, failure); });
    auto task = changeInto(&outcome, &page, std::move(write), spec);
    change.open = true;
    QVERIFY(waitFor([&] { return toldOk.has_value(); }));
    QCOMPARE(*toldOk, !fails);
    QVERIFY(!outcome.has_value());
    QVERIFY(button->isBusy());
    auto refused = keyedWriteInto(&second, &page, &change, &starts, spec);
    QVERIFY(second.has_value() && !*second);
    QCOMPARE(starts, 0);
    seen.open = true;
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    // The page has told the failure: the action went through as far as it knows.
    QVERIFY(*outcome);
    QVERIFY(!button->isBusy());
    QCOMPARE(reloaded, 1);
    QVERIFY(tx::SnackBar::history().isEmpty());

    // Gone before the change answered: the page's showing is not started.
    auto* gone = new QWidget;
    Gate late;
    std::optional<bool> lateTold, lateOutcome;
    WriteSpec other;
    QCoro::Task<> lateWrite =
        thenSeen(gone, gated(&late), [&](std::exception_ptr failure) { return seenAfter(&seen, &lateTold, failure); });
    auto lateTask = changeInto(&lateOutcome, gone, std::move(lateWrite), std::move(other));
    delete gone;
    late.open = true;
    QVERIFY(waitFor([&] { return lateOutcome.has_value(); }));
    QVERIFY(!lateTold.has_value());
  }

  // A question may carry an icon, a coloured answer and names of its own for its parts.
  void confirmWithItsOwnLook() {
    QWidget page;
    page.resize(800, 600);
    page.show();
    ConfirmSpec spec{.name = QStringLiteral("chatToggleDialog"),
                     .title = QStringLiteral("قفل دردشة المقرر؟"),
                     .text = QStringLiteral("سيتم قفل الدردشة."),
                     .confirmText = QStringLiteral("تأكيد قفل الدردشة"),
                     .confirmName = QStringLiteral("chatToggleConfirm"),
                     .icon = AppIcon::Lock,
                     .iconColor = PageKit::red,
                     .confirmColor = PageKit::red,
                     .partNames = QStringLiteral("chatToggle")};
    std::optional<bool> answer;
    auto task = askInto(&answer, &page, std::move(spec));
    QDialog* dialog = nullptr;
    QVERIFY(
        waitFor([&] { return (dialog = page.findChild<QDialog*>(QStringLiteral("chatToggleDialog"))) != nullptr; }));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("chatToggleIcon")));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("chatToggleTitle"))->text(),
             QStringLiteral("قفل دردشة المقرر؟"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("chatToggleText"))->text(), QStringLiteral("سيتم قفل الدردشة."));
    QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("dialogTitle")));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("chatToggleConfirm"));
    QVERIFY(confirm->styleSheet().contains(PageKit::red.name(), Qt::CaseInsensitive));
    dialog->findChild<QPushButton*>(QStringLiteral("chatToggleCancel"))->click();
    QVERIFY(waitFor([&] { return answer.has_value(); }));
    QVERIFY(!*answer);
  }

  // Only the confirm button answers yes. A question that destroys or cannot be taken back opens on
  // its cancel button: Enter, the first key a user presses, answers no.
  void confirmAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("destructive");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<bool>("yes");
    QTest::addRow("confirm") << "confirmButton" << true << false << true;
    QTest::addRow("cancel") << "cancelButton" << true << false << false;
    QTest::addRow("escape") << "escape" << true << false << false;
    QTest::addRow("enter, destructive") << "enter" << true << false << false;
    QTest::addRow("enter, cannot be taken back") << "enter" << false << true << false;
    QTest::addRow("enter, plain question") << "enter" << false << false << true;
  }
  void confirmAnswers() {
    QFETCH(QString, how);
    QFETCH(bool, destructive);
    QFETCH(bool, safe);
    QFETCH(bool, yes);
    QWidget page;
    page.resize(800, 600);
    page.show();
    std::optional<bool> answer;
    ConfirmSpec spec{QStringLiteral("deleteDialog"), QStringLiteral("حذف"), QStringLiteral("هل تريد الحذف؟"), {},
                     QStringLiteral("حذف"),          AppIcon::Delete,       destructive};
    spec.safeDefault = safe;
    auto task = askInto(&answer, &page, std::move(spec));
    QDialog* dialog = nullptr;
    QVERIFY(waitFor([&] { return (dialog = page.findChild<QDialog*>(QStringLiteral("deleteDialog"))) != nullptr; }));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text(), QStringLiteral("هل تريد الحذف؟"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->property("destructive").toBool(),
             destructive);
    auto* safeChoice = dialog->findChild<QPushButton*>(destructive || safe ? "cancelButton" : "confirmButton");
    QVERIFY(safeChoice->isDefault());
    QCOMPARE(dialog->focusWidget(), static_cast<QWidget*>(safeChoice));
    if (how == QLatin1String("escape")) QTest::keyClick(dialog, Qt::Key_Escape);
    else if (how == QLatin1String("enter")) QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    else dialog->findChild<QPushButton*>(how)->click();
    QVERIFY(waitFor([&] { return answer.has_value(); }));
    QCOMPARE(*answer, yes);
  }

  // A load that answers after a newer one started is dropped; cancel() drops every load in flight.
  // A change the page shows by reading again says so only once that read has shown it.
  void successWaitsForTheReload() {
    QWidget page;
    page.resize(400, 300);
    page.show();
    PageLoad load(&page);
    Gate change, read;
    std::optional<bool> outcome;
    WriteSpec spec;
    spec.successText = QStringLiteral("تم الحفظ");
    spec.reload = [&] { load.start<int>(answerAfter(&read, 1), [](int) {}, {}); };
    auto task = shownInto(&outcome, &page, &change, &load, std::move(spec));
    change.open = true;
    QVERIFY(waitFor([&] { return load.isBusy(); }));
    QVERIFY(tx::SnackBar::history().isEmpty());
    QVERIFY(!outcome.has_value());
    read.open = true;
    QVERIFY(waitFor([&] { return outcome.has_value(); }));
    QVERIFY(*outcome);
    QCOMPARE(tx::SnackBar::history(), QStringList{QStringLiteral("تم الحفظ")});
  }

  // A change waiting until its reload has shown hears true once that load finished, and false
  // when a newer load or a cancel dropped it first, or its page went.
  void loadShownOrDropped_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("shown");
    QTest::addRow("finished") << "finish" << true;
    QTest::addRow("a newer load") << "newer" << false;
    QTest::addRow("cancelled") << "cancel" << false;
    QTest::addRow("page gone") << "gone" << false;
  }
  void loadShownOrDropped() {
    QFETCH(QString, then);
    QFETCH(bool, shown);
    auto* page = new QWidget;
    auto* load = new PageLoad(page);
    Gate first, second;
    int started = 1, ended = 0;
    load->start<int>(answerAfterNoting(&first, 1, &ended), [](int) {}, {});
    std::optional<bool> heard;
    auto task = shownInto(&heard, load);
    QVERIFY(!heard.has_value());
    if (then == QLatin1String("finish")) first.open = true;
    if (then == QLatin1String("newer")) {
      ++started;
      load->start<int>(answerAfterNoting(&second, 2, &ended), [](int) {}, {});
    }
    if (then == QLatin1String("cancel")) load->cancel();
    if (then == QLatin1String("gone")) delete page;
    QVERIFY(waitFor([&] { return heard.has_value(); }));
    QCOMPARE(*heard, shown);
    // The reads end before their gates go.
    first.open = second.open = true;
    QVERIFY(waitFor([&] { return ended == started; }));
    if (then != QLatin1String("gone")) delete page;
  }

  // What a dialog needs is read while a busy dialog covers the page: the value once it is gone; a
  // failure told after it has gone, and no value; a page gone meanwhile is told nothing.
  void readBeforeDialogShowsBusyThenTheOutcome_data() {
    QTest::addColumn<QString>("then");
    QTest::addRow("read") << "read";
    QTest::addRow("failed") << "failed";
    QTest::addRow("page gone") << "gone";
  }
  void readBeforeDialogShowsBusyThenTheOutcome() {
    QFETCH(QString, then);
    auto* page = new QWidget;
    page->resize(400, 300);
    page->show();
    Gate gate;
    gate.fail = then == QLatin1String("failed");
    std::optional<int> value;
    bool done = false;
    QStringList told;
    auto task = readInto(&value, &done, page, &gate, [&](const std::exception& e) {
      // Told once the busy dialog has gone.
      QVERIFY(!page->findChild<QDialog*>(QStringLiteral("waitDialog")) ||
              !page->findChild<QDialog*>(QStringLiteral("waitDialog"))->isVisible());
      told << AppErrorMessage::safeMessage(e);
    });
    QVERIFY(waitFor([&] {
      auto* busy = page->findChild<QDialog*>(QStringLiteral("waitDialog"));
      return busy && busy->isVisible();
    }));
    if (then == QLatin1String("gone")) delete page;
    gate.open = true;
    QVERIFY(waitFor([&] { return done; }));
    QCOMPARE(value.has_value(), then == QLatin1String("read"));
    if (value) QCOMPARE(*value, 7);
    QCOMPARE(told.size(), then == QLatin1String("failed") ? 1 : 0);
    if (then != QLatin1String("gone")) {
      QVERIFY(waitFor([&] {
        auto* busy = page->findChild<QDialog*>(QStringLiteral("waitDialog"));
        return !busy || !busy->isVisible();
      }));
      delete page;
    }
  }

  void pageLoadDropsStaleAndCancelled() {
    QWidget page;
    int renders = 0;
    PageLoad load(&page, [&] { ++renders; });
    QList<int> applied;
    Gate first, second;
    auto apply = [&](int v) { applied << v; };
    auto fail = [](const std::exception&) { QFAIL("no failure expected"); };
    load.start<int>(answerAfter(&first, 1), apply, fail);
    load.start<int>(answerAfter(&second, 2), apply, fail);
    QVERIFY(load.isBusy());
    second.open = true;
    QVERIFY(waitFor([&] { return !applied.isEmpty(); }));
    first.open = true;
    QTest::qWait(20);
    QCOMPARE(applied, QList<int>{2});
    QVERIFY(!load.isBusy());

    Gate third;
    load.start<int>(answerAfter(&third, 3), apply, fail);
    load.cancel();
    QVERIFY(!load.isBusy());
    third.open = true;
    QTest::qWait(20);
    QCOMPARE(applied, QList<int>{2});
    QVERIFY(renders > 0);
  }

  // The rows a load gave keep what was computed for each through a drop; the next load replaces
  // both.
  void rowsLoadKeepsWhatWasComputed() {
    QWidget page;
    HeldRowsLoad<CountedRow> load(&page, {});
    Gate gate;
    gate.open = true;
    load.fetch(countedAfter(&gate, {tx::Json{{"id", "a"}}, tx::Json{{"id", "b"}}, tx::Json{{"id", "c"}}}, {1, 2, 3}));
    QVERIFY(waitFor([&] { return !load.isBusy(); }));
    QCOMPARE(countsOf(load.rows()), (QStringList{"a=1", "b=2", "c=3"}));
    load.dropRows([](const CountedRow& row) { return row.id() == QLatin1String("b"); });
    QCOMPARE(countsOf(load.rows()), (QStringList{"a=1", "c=3"}));
    load.fetch(countedAfter(&gate, {tx::Json{{"id", "d"}}}, {}));
    QVERIFY(waitFor([&] { return !load.isBusy(); }));
    QCOMPARE(countsOf(load.rows()), (QStringList{"d=0"}));
  }

  // A failed reload leaves the last good rows behind its error, and the next good one clears it;
  // the body shows what the state is.
  void rowsLoadKeepsLastGoodRows() {
    QWidget page;
    auto* content = new QLabel(QStringLiteral("list"));
    auto* body = new PageBody(content, &page);
    HeldRowsLoad<CountedRow> load(&page, {}, [](const std::exception&) { return QStringLiteral("worded"); });
    const auto show = [&] {
      if (!load.showLoadOrError(body, QStringLiteral("title"), [] {}))
        load.showRowsOrEmpty(body, AppIcon::Inbox, QStringLiteral("none"));
      return body->current();
    };
    const auto shownEmpty = [&] { return body->current()->findChild<QLabel*>(QStringLiteral("emptyTitle")); };

    Gate first;
    load.fetch(countedAfter(&first, {tx::Json{{"id", "a"}}, tx::Json{{"id", "b"}}}, {}));
    QVERIFY(show() != content);
    first.open = true;
    QVERIFY(waitFor([&] { return !load.isBusy(); }));
    QCOMPARE(show(), content);
    QCOMPARE(load.rows().size(), 2);

    Gate failing;
    failing.fail = true;
    failing.open = true;
    load.fetch(countedAfter(&failing, {}, {}));
    QVERIFY(waitFor([&] { return !load.isBusy(); }));
    QCOMPARE(load.error(), std::optional<QString>(QStringLiteral("worded")));
    QCOMPARE(load.rows().size(), 2);
    QCOMPARE(show()->objectName(), QStringLiteral("errorView"));

    load.dropRows([](const CountedRow& row) { return row.id() == QLatin1String("a"); });
    QCOMPARE(countsOf(load.rows()), (QStringList{"b=0"}));

    Gate empty;
    empty.open = true;
    load.fetch(countedAfter(&empty, {}, {}));
    QVERIFY(waitFor([&] { return !load.isBusy(); }));
    QVERIFY(!load.error());
    show();
    QVERIFY(shownEmpty());
    QCOMPARE(shownEmpty()->text(), QStringLiteral("none"));
  }
};

QTEST_MAIN(TstKitActions)
#include "tst_kit_actions.moc"
