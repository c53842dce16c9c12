/*
 * Shows one assignment to a student and lets them write, attach and hand in an answer until it is
 * graded. Loading reads the assignment and then the student's submission into page state, and
 * render() copies that state into widgets that buildContent() made once beforehand. Picking a
 * file, opening the stored one and submitting are coroutines, each with its own flag that blocks a
 * second run and that renderControls() turns into enabled or busy controls. A successful save puts
 * the returned row into the state and renders again, without another load.
 */
#include "app/features/students/presentation/student_assignment_page.h"

#include "app/core/data/course_rows.h"
#include "app/core/format/byte_text.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/column_card.h"
#include "app/core/widgets/file_viewer.h"
#include "app/core/widgets/growing_text.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/part_look.h"
#include "app/features/students/data/assignment_repository.h"
#include "platform/failures/failures.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/url_launcher.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QTextOption>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
using P = PageKit;

// Lower-case spellings that feed the file dialog's filter. The bytes and name of a chosen file are
// checked separately by the repository's validateFile().
const QStringList kExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("pdf"), QStringLiteral("doc"),  QStringLiteral("docx")};

// An icon beside a bold heading, the two at the start side.
QHBoxLayout* heading(QWidget* parent, QLabel*& icon, QLabel*& text, AppIcon glyph, const QColor& color,
                     const QString& title, const QString& name) {
  // The icon and text labels come back through the reference parameters, so the caller can keep
  // them or drop them. The returned row has no parent yet, and the caller has to add it to a
  // layout.
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  icon = P::icon(parent, QStringLiteral("heading"), glyph, color, 22);
  row->addWidget(icon);
  text = CardParts::startAligned(P::label(parent, title, name, 17, true));
  row->addWidget(text, 1);
  return row;
}
}  // namespace

// The order matters: render() writes to widgets that buildContent() creates, so the content is
// built before the PageLoad that calls render() exists, and loading starts last.
StudentAssignmentPage::StudentAssignmentPage(AppServices& services, QString assignmentId, QWidget* parent)
    : QWidget(parent),
      services_(services),
      assignmentId_(std::move(assignmentId)),
      repository(services.get<AssignmentRepository>()) {
  const PageFrame frame =
      framePage(this, {.name = QStringLiteral("StudentAssignmentPage"), .title = QStringLiteral("الواجب")});
  appBarTitle = frame.bar->titleLabel();
  body = new PageBody(frame.host);
  const ScrollColumn list = scrollColumn(body->contentParent(), QStringLiteral("assignmentScroll"));
  body->setContent(list.scroll);
  buildContent(list.content);
  list.column->addStretch();
  load_ = new PageLoad(this, [this] { render(); });
  loadAssignment();
}

QString StudentAssignmentPage::formatDate(const std::optional<QDateTime>& at) {
  return at ? ValueText::dayFirstStampText(*at, QStringLiteral(" - ")) : QStringLiteral("غير محدد");
}

QString StudentAssignmentPage::formatFileSize(qint64 bytes) {
  // KB values get one decimal and MB values two: 12,800 bytes give "12.5 KB" and 1,572,864 bytes
  // give "1.50 MB". The table is static, so it is built on the first call and then reused.
  static const ByteText::Units units{{}, QStringLiteral("KB"), 1, QStringLiteral("MB"), 2, {}, 0};
  return ByteText::sizeText(bytes, units);
}

bool StudentAssignmentPage::isGraded() const {
  // Either sign is enough, so a submission with a grading time but no score is already locked. A
  // true result also implies that submission holds a value, which render() relies on when it
  // dereferences it for the grade card.
  return submission && (submission->hasGradedAt() || submission->hasScore());
}

bool StudentAssignmentPage::submissionHasFile() const {
  // An empty storage path stands for a text-only submission, so a submission may exist while this
  // is false.
  return submission && !submission->storagePath().isEmpty();
}

void StudentAssignmentPage::showMessage(const QString& text) { tx::SnackBar::show(this, text, tx::milliseconds(4000)); }

// ---- load ---------------------------------------------------------------------------------------

QCoro::Task<StudentAssignmentPage::Loaded> StudentAssignmentPage::readAssignment(
    std::shared_ptr<AssignmentRepository> repository, QString assignmentId) {
  // The repository and the id are by-value parameters, so the coroutine frame owns them and the
  // reads don't depend on the page's members while suspended.
  std::optional<Held<StudentAssignmentRow>> row = co_await repository->getAssignmentById(assignmentId);
  // A missing assignment is turned into a failure, so it reaches the same error callback as a
  // failed read. A missing submission is no error: it stays an empty optional, and the page then
  // offers a first hand-in.
  if (!row) throw tx::OperationFailure(QStringLiteral("الواجب غير موجود."));
  std::optional<Held<StudentSubmissionRow>> mine = co_await repository->getMySubmission(assignmentId);
  co_return Loaded{std::move(*row), std::move(mine)};
}

void StudentAssignmentPage::loadAssignment() {
  // Clears the error of an earlier attempt, so that a retry doesn't go on showing it while the new
  // load runs.
  errorText.reset();
  // On success the result is moved into the page; on failure the message is kept in errorText,
  // from which render() builds the error view.
  load_->start<Loaded>(
      readAssignment(repository, assignmentId_), [this](Loaded loaded) { applyLoaded(std::move(loaded)); },
      [this](const std::exception& e) { errorText = AppErrorMessage::safeMessage(e); });
}

void StudentAssignmentPage::applyLoaded(Loaded loaded) {
  assignment = std::move(loaded.assignment);
  submission = std::move(loaded.submission);
  // The editor's text is replaced here and nowhere else. The reload step after a save leaves it
  // alone, so what the student typed stays in place.
  answerEditor->setPlainText(submission ? submission->textAnswer() : QString());
}

// ---- file ---------------------------------------------------------------------------------------

QCoro::Task<> StudentAssignmentPage::pickFile() {
  // Refused while another pick or a save is running, because the result would change pickedFile
  // under it, and refused after grading, when nothing can be changed any more.
  if (picking || submitting || isGraded()) co_return;
  // Taken before the first suspension. The page may be destroyed while the dialog is open, so the
  // guard is tested after the await, and in the handler, before any member is touched.
  auto guard = alive.guard();
  picking = true;
  renderControls();
  try {
    tx::FilePickOptions options;
    options.allowMultiple = false;
    // Both spellings, so that the dialog also offers files named in capitals (REPORT.PDF).
    for (const QString& extension : kExtensions) options.allowedExtensions << extension << extension.toUpper();
    options.title = QStringLiteral("اختيار ملف");
    // Anything larger is refused by its size, so it is not read at all.
    options.readLimit = maxFileBytes;
    // A missing or empty result falls through without a message, and an earlier choice in
    // pickedFile stays as it was.
    const std::optional<QList<tx::PickedFile>> picked = co_await services_.filePicker().pickFiles(options);
    if (!guard) co_return;
    if (picked && !picked->isEmpty()) {
      const tx::PickedFile& file = picked->first();
      // The size tests come before the test for empty bytes. A file over the read limit arrives
      // without its content, so testing the bytes first would report it as unreadable rather than
      // too large. Exactly 10,485,760 bytes still pass; one byte more is refused.
      const qint64 size = file.sizeInBytes();
      if (size < 1) {
        showMessage(QStringLiteral("تعذرت قراءة الملف المحدد أو أن الملف فارغ."));
      } else if (size > maxFileBytes) {
        showMessage(QStringLiteral("حجم الملف يتجاوز الحد المسموح (10 MB)."));
      } else if (file.bytes.isEmpty()) {
        showMessage(QStringLiteral("تعذرت قراءة محتوى الملف. حاول اختياره مرة أخرى."));
      } else if (const std::optional<QString> refusal = AssignmentRepository::validateFile(file.bytes, file.name)) {
        showMessage(*refusal);
      } else {
        // Reached when every check has passed, so a refused file never replaces a good one chosen
        // earlier.
        pickedFile = file;
      }
    }
  } catch (const std::exception& e) {
    if (!guard) co_return;
    showMessage(QStringLiteral("تعذر اختيار الملف: ") + AppErrorMessage::safeMessage(e));
  }
  if (!guard) co_return;
  // Success, refusal, a closed dialog and an exception all arrive here while the page lives.
  // Leaving the flag set would block the pick button for good.
  picking = false;
  renderControls();
}

void StudentAssignmentPage::removeSelectedFile() {
  // Drops just the local choice. A file already stored with the submission is untouched, and the
  // note about keeping it shows again.
  if (submitting || isGraded()) return;
  pickedFile.reset();
  renderControls();
}

QCoro::Task<> StudentAssignmentPage::openSubmittedFile() {
  if (openingFile || !submissionHasFile()) co_return;
  auto guard = alive.guard();
  openingFile = true;
  renderControls();
  try {
    // A local shared pointer keeps the repository alive across the await even if the page, and its
    // own pointer with it, goes away.
    const auto files = repository;
    const QString link = co_await files->createSubmissionFileUrl(submission->storagePath());
    if (!guard) co_return;
    // The last part of the storage path becomes the viewer's file name: "a/b/report.pdf" gives
    // "report.pdf". A path ending in a slash has no such part, hence the fallback name.
    QString name = QFileInfo(submission->storagePath()).fileName();
    if (name.isEmpty()) name = QStringLiteral("attachment");
    const FileViewer::Outcome outcome = co_await FileViewer::open(this, services_.documentOutput(), link, name);
    if (!guard) co_return;
    // Other outcomes pass silently; a failure that is returned rather than thrown would otherwise
    // leave the student without any sign.
    if (outcome == FileViewer::Outcome::Failed) showMessage(QStringLiteral("تعذر فتح الملف المرفق."));
  } catch (const std::exception& e) {
    if (!guard) co_return;
    showMessage(QStringLiteral("تعذر فتح الملف المرفق: ") + AppErrorMessage::safeMessage(e));
  }
  openingFile = false;
  renderControls();
}

// ---- submission ---------------------------------------------------------------------------------

QCoro::Task<> StudentAssignmentPage::submitAnswer() {
  // Besides the repeated click and the graded state, this stops a hand-in before the assignment
  // has loaded, when it isn't yet known whether a submission exists.
  if (submitting || isGraded() || !assignment) co_return;
  // Trimming makes an answer of nothing but spaces or line breaks count as empty, and the trimmed
  // text is also what gets saved.
  const QString text = answerEditor->toPlainText().trimmed();
  const bool hasPickedBytes = pickedFile && !pickedFile->bytes.isEmpty();
  // One of three things is enough: some text, a newly chosen file, or a file stored earlier. A
  // student may therefore clear the text of a submission that still has its attachment.
  if (text.isEmpty() && !hasPickedBytes && !submissionHasFile()) {
    showMessage(QStringLiteral("اكتب إجابتك أو أرفق ملفًا قبل الإرسال."));
    // The next key typed goes into the answer the message asks for.
    answerEditor->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  // The file was checked when it was picked; the same check runs again right before the bytes are
  // handed over for saving.
  if (hasPickedBytes) {
    if (const std::optional<QString> refusal =
            AssignmentRepository::validateFile(pickedFile->bytes, pickedFile->name)) {
      showMessage(*refusal);
      co_return;
    }
  }
  // Decides between creating and updating. It is fixed before the write starts, so the operation
  // and its success message always agree.
  const bool first = !submission.has_value();
  // Both stay empty when no new file was chosen. In an update that is the case in which the page
  // tells the student that the former attachment is kept.
  std::optional<QByteArray> bytes;
  std::optional<QString> name;
  if (pickedFile) {
    bytes = pickedFile->bytes;
    name = pickedFile->name;
  }
  WriteSpec spec;
  spec.control = submitButton;
  // Matches the caption renderControls() chooses from the same condition, so the button's wording
  // doesn't change as the save begins.
  spec.busyText = submission ? QStringLiteral("حفظ الإجابة") : QStringLiteral("إرسال الواجب");
  spec.successText = first ? QStringLiteral("تم إرسال الواجب بنجاح.") : QStringLiteral("تم حفظ التعديلات بنجاح.");
  spec.failureLead = QStringLiteral("تعذر حفظ التسليم: ");
  // Setting submitting makes isEditable() false, which locks the editor and the pick and remove
  // buttons for the length of the write.
  spec.running = [this](bool running) {
    submitting = running;
    renderControls();
  };
  // Carries the saved row from the write to the reload step. It is shared because the two closures
  // are separate objects and either may outlive this scope.
  auto saved = std::make_shared<std::optional<Held<StudentSubmissionRow>>>();
  // Needs the write to have filled the holder, since the double dereference goes through the
  // pointer and then the optional. The chosen file is cleared because it now belongs to the
  // submission; otherwise the next save would send it again.
  spec.reload = [this, saved] {
    submission = std::move(**saved);
    pickedFile.reset();
    render();
  };
  // Everything is captured by value and the page itself isn't, so the write doesn't depend on the
  // page staying alive. The submission id is read only for an update, because on a first hand-in
  // there is no submission to dereference.
  std::function<QCoro::Task<>()> change = [files = repository, id = assignmentId_, bytes, name, text, first,
                                           submissionId = first ? QString() : submission->id(), saved] {
    if (first) return keepResult(saved, keepAlive(files, files->submitAssignment(id, bytes, name, text)));
    return keepResult(saved, keepAlive(files, files->updateAssignmentSubmission(id, bytes, name, submissionId, text)));
  };
  // The closures are moved into the runner, so neither change nor spec may be used after this
  // call.
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- view ---------------------------------------------------------------------------------------

void StudentAssignmentPage::buildContent(QWidget* content) {
  // The cast isn't checked at run time, so the content widget must already carry a QVBoxLayout, as
  // the one from scrollColumn() is expected to.
  auto* col = static_cast<QVBoxLayout*>(content->layout());
  // A throwaway target for heading(): most cards never change their icon, so each call simply
  // overwrites the pointer. The labels themselves belong to their cards.
  QLabel* icon = nullptr;

  QVBoxLayout* headerCol = nullptr;
  QFrame* header = columnCard(content, QStringLiteral("assignmentHeaderCard"), headerCol);
  headerCol->addLayout(
      heading(header, icon, titleLabel, AppIcon::Assignment, P::deepPurple, {}, QStringLiteral("assignmentTitle")));
  // heading() makes every title 17 pixels high. The font is copied, enlarged and set back, which
  // keeps its bold weight.
  QFont titleFont = titleLabel->font();
  titleFont.setPixelSize(22);
  titleLabel->setFont(titleFont);
  maxScoreLabel = CardParts::startAligned(P::label(header, {}, QStringLiteral("assignmentMaxScore")));
  headerCol->addWidget(maxScoreLabel);
  dueLabel = CardParts::startAligned(P::label(header, {}, QStringLiteral("assignmentDue")));
  headerCol->addWidget(dueLabel);
  col->addWidget(header);

  QVBoxLayout* instructionsCol = nullptr;
  QFrame* instructions = columnCard(content, QStringLiteral("instructionsCard"), instructionsCol);
  QLabel* instructionsTitle = nullptr;
  instructionsCol->addLayout(heading(instructions, icon, instructionsTitle, AppIcon::Notes, P::blue,
                                     QStringLiteral("تعليمات الواجب"), QStringLiteral("instructionsTitle")));
  instructionsLabel = CardParts::startAligned(P::label(instructions, {}, QStringLiteral("assignmentInstructions")));
  instructionsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  instructionsCol->addWidget(instructionsLabel);
  col->addWidget(instructions);

  QVBoxLayout* statusCol = nullptr;
  statusCard = columnCard(content, QStringLiteral("submissionStatusCard"), statusCol);
  // This heading's icon and title go into members, because render() switches both between the
  // handed-in and the graded state.
  statusCol->addLayout(heading(statusCard, statusIcon, statusTitle, AppIcon::CheckCircle, P::green, {},
                               QStringLiteral("submissionStatusTitle")));
  submittedAtLabel = CardParts::startAligned(P::label(statusCard, {}, QStringLiteral("submittedAt")));
  statusCol->addWidget(submittedAtLabel);
  // A widget rather than a bare layout, so that the icon, note and button can be hidden together
  // with one call.
  attachedRow = new QWidget(statusCard);
  auto* attached = new QHBoxLayout(attachedRow);
  attached->setContentsMargins(0, 0, 0, 0);
  attached->setSpacing(6);
  attached->addWidget(P::icon(attachedRow, QStringLiteral("attach"), AppIcon::Attach, P::grey, 18));
  attached->addWidget(
      P::label(attachedRow, QStringLiteral("يوجد ملف مرفق مع التسليم."), QStringLiteral("attachedNote")), 1);
  openFileButton = P::iconButton(attachedRow, QStringLiteral("فتح الملف"), AppIcon::File,
                                 QStringLiteral("openSubmittedFileButton"), false);
  // The slot can't await the coroutine, so the task is detached and runs on by itself. Naming the
  // page as context ends the connection along with it.
  connect(openFileButton, &QPushButton::clicked, this,
          [this] { tx::detach(openSubmittedFile(), "open submitted file"); });
  attached->addWidget(openFileButton);
  statusCol->addWidget(attachedRow);
  statusScore = CardParts::startAligned(P::label(statusCard, {}, QStringLiteral("statusScore"), 0, true));
  statusCol->addWidget(statusScore);
  col->addWidget(statusCard);

  QVBoxLayout* answerCol = nullptr;
  QFrame* answer = columnCard(content, QStringLiteral("answerCard"), answerCol);
  QLabel* answerTitle = nullptr;
  answerCol->addLayout(heading(answer, icon, answerTitle, AppIcon::Edit, P::blue, QStringLiteral("إجابتك"),
                               QStringLiteral("answerTitle")));
  answerEditor = new QPlainTextEdit(answer);
  answerEditor->setObjectName(QStringLiteral("answerEditor"));
  answerEditor->setPlaceholderText(QStringLiteral("اكتب إجابتك هنا..."));
  // Every paragraph starts at the page's start side, whatever its script (its own direction stays).
  QTextOption paragraphs = answerEditor->document()->defaultTextOption();
  // Without AlignAbsolute Qt mirrors AlignRight in right-to-left paragraphs, which would push
  // Arabic text to the left edge. With it, Arabic and Latin paragraphs both begin at the right.
  paragraphs.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
  // defaultTextOption() returned a copy, so the change takes effect only once it is set back.
  answerEditor->document()->setDefaultTextOption(paragraphs);
  // Eight lines tall at first, growing with the text up to fifteen, then it scrolls.
  growWithLines(answerEditor, 8, 15);
  answerCol->addWidget(answerEditor);

  QLabel* attachTitle = nullptr;
  answerCol->addLayout(heading(answer, icon, attachTitle, AppIcon::Attach, P::blue, QStringLiteral("إرفاق ملف"),
                               QStringLiteral("attachTitle")));
  // The types and the limit are written out as text here, so this note has to be changed along
  // with kExtensions, maxFileBytes and the size message in pickFile().
  answerCol->addWidget(CardParts::startAligned(
      P::label(answer, QStringLiteral("الأنواع المسموحة: JPG، PNG، PDF، DOC، DOCX. الحد الأقصى 10 ميغابايت."),
               QStringLiteral("allowedTypesNote"), 0, false, P::grey)));
  pickButton =
      new IconButton(QStringLiteral("اختيار ملف"), AppIcon::Attach, QStringLiteral("pickFileButton"), answer, false);
  connect(pickButton, &QPushButton::clicked, this, [this] { tx::detach(pickFile(), "pick file"); });
  auto* pickRow = new QHBoxLayout;
  pickRow->addWidget(pickButton);
  pickRow->addStretch();
  answerCol->addLayout(pickRow);

  // Built once and empty; renderControls() fills in the name and size and shows the tile while a
  // file is chosen.
  fileTile = new QFrame(answer);
  fileTile->setObjectName(QStringLiteral("pickedFileTile"));
  setPartLook(fileTile, PartLook::OutlinedTile);
  auto* tileRow = new QHBoxLayout(fileTile);
  tileRow->setSpacing(10);
  tileRow->addWidget(P::icon(fileTile, QStringLiteral("file"), AppIcon::File, P::blue, 24));
  auto* tileTexts = new QVBoxLayout;
  tileTexts->setSpacing(2);
  fileName = CardParts::startAligned(P::label(fileTile, {}, QStringLiteral("pickedFileName"), 0, true));
  P::limitLines(fileName, 2);
  tileTexts->addWidget(fileName);
  fileSize = CardParts::startAligned(P::label(fileTile, {}, QStringLiteral("pickedFileSize"), 0, false, P::grey));
  tileTexts->addWidget(fileSize);
  tileRow->addLayout(tileTexts, 1);
  removeFileButton = new QToolButton(fileTile);
  removeFileButton->setObjectName(QStringLiteral("removeFileButton"));
  removeFileButton->setToolTip(QStringLiteral("إزالة الملف"));
  removeFileButton->setIcon(appIcon(AppIcon::Close, P::grey, 20));
  removeFileButton->setAutoRaise(true);
  removeFileButton->setCursor(Qt::PointingHandCursor);
  connect(removeFileButton, &QToolButton::clicked, this, [this] { removeSelectedFile(); });
  tileRow->addWidget(removeFileButton);
  answerCol->addWidget(fileTile);

  keepFileNote =
      CardParts::startAligned(P::label(answer, QStringLiteral("سيتم الاحتفاظ بالمرفق السابق ما لم تختر ملفًا جديدًا."),
                                       QStringLiteral("keepFileNote"), 0, false, P::grey));
  answerCol->addWidget(keepFileNote);
  col->addWidget(answer);

  // The caption is just a starting value, since renderControls() switches it to the wording for
  // saving changes once a submission exists.
  submitButton = new IconButton(QStringLiteral("إرسال الواجب"), AppIcon::Send, QStringLiteral("submitButton"), content);
  submitButton->setFixedHeight(48);
  connect(submitButton, &QPushButton::clicked, this, [this] { tx::detach(submitAnswer(), "submit assignment"); });
  col->addWidget(submitButton);

  QVBoxLayout* gradeCol = nullptr;
  // Sits below the submit button, and the two never show together: render() shows this card when
  // graded, and renderControls() hides the button then.
  gradeCard = columnCard(content, QStringLiteral("gradeCard"), gradeCol);
  QLabel* gradeTitle = nullptr;
  gradeCol->addLayout(heading(gradeCard, icon, gradeTitle, AppIcon::Grade, P::green, QStringLiteral("نتيجة الواجب"),
                              QStringLiteral("gradeTitle")));
  gradeScore = CardParts::startAligned(P::label(gradeCard, {}, QStringLiteral("gradeScore"), 18, true, P::green));
  gradeCol->addWidget(gradeScore);
  gradeCol->addWidget(CardParts::startAligned(
      P::label(gradeCard, QStringLiteral("ملاحظات المعلم"), QStringLiteral("feedbackTitle"), 0, true)));
  feedbackLabel = CardParts::startAligned(P::label(gradeCard, {}, QStringLiteral("teacherFeedback")));
  feedbackLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  gradeCol->addWidget(feedbackLabel);
  col->addWidget(gradeCard);
}

void StudentAssignmentPage::render() {
  const QString title = assignment ? assignment->title() : QString();
  // Set before the early return below, so the app bar has a title during loading and after an
  // error too.
  appBarTitle->setText(title.isEmpty() ? QStringLiteral("الواجب") : title);
  // A true result means the loading or error view is on screen, so the content is left as it is.
  // The closure is the retry action.
  if (showLoadOrError(body, *load_, errorText, QStringLiteral("تعذر تحميل الواجب"), [this] { loadAssignment(); }))
    return;
  if (!assignment) return;
  const StudentAssignmentRow& a = *assignment;
  titleLabel->setText(title);
  maxScoreLabel->setText(QStringLiteral("الدرجة القصوى: ") + a.maxScoreOr(QStringLiteral("-")));
  dueLabel->setText(QStringLiteral("موعد التسليم: ") + formatDate(a.dueTime()));
  const QString instructions = a.instructions();
  instructionsLabel->setText(instructions.isEmpty() ? QStringLiteral("لا توجد تعليمات إضافية.") : instructions);

  // A submission can be graded without a score. The score line in the status card is then hidden,
  // while the grade card still appears with "-" in front of the slash.
  const bool graded = isGraded();
  statusCard->setVisible(submission.has_value());
  if (submission) {
    const StudentSubmissionRow& s = *submission;
    statusTitle->setText(graded ? QStringLiteral("تم تصحيح الواجب") : QStringLiteral("تم إرسال الواجب"));
    statusIcon->setPixmap(appIconPixmap(graded ? AppIcon::Badge : AppIcon::CheckCircle, 22, P::green));
    // A pixmap can't be asked which glyph it shows, so the property records it beside the picture.
    statusIcon->setProperty("icon", graded ? QStringLiteral("verified") : QStringLiteral("check"));
    submittedAtLabel->setText(QStringLiteral("تاريخ الإرسال: ") + formatDate(s.submittedTime()));
    statusScore->setVisible(s.hasScore());
    statusScore->setText(QStringLiteral("الدرجة: ") + s.score());
  }

  gradeCard->setVisible(graded);
  if (graded) {
    const StudentSubmissionRow& s = *submission;
    gradeScore->setText(QStringLiteral("الدرجة: ") + s.scoreOr(QStringLiteral("-")) + QStringLiteral(" / ") +
                        a.maxScoreOr(QStringLiteral("-")));
    const QString feedback = s.teacherFeedback();
    feedbackLabel->setText(feedback.isEmpty() ? QStringLiteral("لا توجد ملاحظات.") : feedback);
  }
  // The controls are brought up to date before the content is shown, so it never appears with the
  // state of an earlier render.
  renderControls();
  body->showContent();
}

void StudentAssignmentPage::renderControls() {
  // This part depends on the flags, pickedFile and submission alone, so the coroutines can call it
  // at each change of a flag without rewriting the texts of the whole page.
  const bool editable = isEditable();
  const bool graded = isGraded();
  attachedRow->setVisible(submissionHasFile());
  openFileButton->setEnabled(!openingFile);
  answerEditor->setEnabled(editable);
  pickButton->setBusy(picking, QStringLiteral("جارٍ اختيار الملف..."));
  // Picking isn't part of isEditable(), so it is tested here separately: the answer stays editable
  // while the file dialog is open, but a second dialog can't be started.
  pickButton->setEnabled(editable && !picking);
  fileTile->setVisible(pickedFile.has_value());
  if (pickedFile) {
    fileName->setText(pickedFile->name);
    fileSize->setText(formatFileSize(pickedFile->sizeInBytes()));
  }
  removeFileButton->setEnabled(editable);
  // Shown only when there is an old file to keep and no new one: choosing a file hides the note,
  // and removing the choice brings it back.
  keepFileNote->setVisible(submissionHasFile() && !pickedFile);
  const QString submitText = submission ? QStringLiteral("حفظ الإجابة") : QStringLiteral("إرسال الواجب");
  submitButton->setVisible(!graded);
  submitButton->setBusy(submitting, submitText);
  // While a save runs the caption is left to setBusy(), which was given the same text.
  if (!submitting) submitButton->setText(submitText);
}
