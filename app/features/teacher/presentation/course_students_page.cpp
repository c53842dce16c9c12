#include "app/features/teacher/presentation/course_students_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/teacher_enrollment_pages.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QAbstractListModel>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;
using namespace enrollmentparts;

const Json& profileOf(const Json& row) { return tx::field(tx::field(row, "student"), "profile"); }

// First character as the reader sees it (a letter with its marks), for the row's avatar.
QString firstGrapheme(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return text.left(end > 0 ? end : 1);
}

// The table's columns, as shares of its width from the start side: name, number, status, actions.
constexpr double kColumns[] = {0.42, 0.2, 0.16, 0.22};
constexpr int kRowHeight = 56;
constexpr int kMinTableWidth = 720;
constexpr int kButton = 34;

// Start and width of a column in a row laid out from the start side.
std::pair<int, int> columnSpan(int width, int column) {
  double start = 0;
  for (int i = 0; i < column; ++i) start += kColumns[i];
  return {int(start * width), int(kColumns[column] * width)};
}

// A rectangle given from the start side of `row`, mirrored when laid right to left.
QRect fromStart(const QRect& row, int x, int y, int width, int height, Qt::LayoutDirection direction) {
  const int left = direction == Qt::RightToLeft ? row.right() + 1 - x - width : row.left() + x;
  return QRect(left, row.top() + y, width, height);
}

// Where a row draws its three buttons (and where the real ones are laid): details at the end of
// the name cell, edit and remove in the actions cell.
enum class RowButton { Details, Edit, Remove };
QRect buttonRect(const QRect& row, RowButton which, Qt::LayoutDirection direction) {
  const int top = (row.height() - kButton) / 2;
  if (which == RowButton::Details) {
    const auto [start, width] = columnSpan(row.width(), 0);
    return fromStart(row, start + width - kButton - 8, top, kButton, kButton, direction);
  }
  const auto [start, width] = columnSpan(row.width(), 3);
  Q_UNUSED(width);
  const int x = start + 8 + (which == RowButton::Remove ? kButton + 8 : 0);
  return fromStart(row, x, top, kButton, kButton, direction);
}

QString statusText(const QString& status) {
  if (status.isEmpty()) return QStringLiteral("—");
  if (status == QLatin1String("active")) return QStringLiteral("نشط");
  return status;
}

QColor statusColor(const QString& status) {
  if (status == QLatin1String("active")) return P::green;
  if (status == QLatin1String("pending")) return P::orange;
  return P::grey;
}

}  // namespace

// What the page reads of a row, read once per load so that searching and drawing thousands of
// rows touch no JSON.
struct CourseStudentsScreen::Entry {
  QString name;    // as shown
  QString number;  // as shown
  QString status;
  QString searchName;
  QString searchNumber;
  double fee = 0;
  double paid = 0;
  bool isPaid = false;
  int row = 0;  // index into students
};

// The rows the table shows: indexes into the page's entries.
class StudentTableModel : public QAbstractListModel {
 public:
  struct Shown {
    QString name, number, status;
  };
  using QAbstractListModel::QAbstractListModel;

  void setShown(std::vector<Shown> rows) {
    beginResetModel();
    shown = std::move(rows);
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(shown.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(shown.size())) return {};
    const Shown& s = shown[size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return s.name + QStringLiteral(" • ") + s.number + QStringLiteral(" • ") + statusText(s.status);
    return {};
  }
  const Shown& at(int row) const { return shown[size_t(row)]; }

 private:
  std::vector<Shown> shown;
};

namespace {

// One table row: the avatar, the name and the details sign; the number; the status chip; the edit
// and remove signs. The real buttons of the row under the pointer lie over the signs.
class StudentRowDelegate : public QStyledItemDelegate {
 public:
  explicit StudentRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kMinTableWidth, kRowHeight}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const StudentTableModel*>(index.model());
    const StudentTableModel::Shown& s = model->at(index.row());
    const QRect row = option.rect;
    const Qt::LayoutDirection direction = option.direction;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected))
      painter->fillRect(row, QColor(0xFFF5F7FB));
    painter->setPen(QColor(0xFFEEEEEE));
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    const Qt::Alignment start =
        Qt::AlignAbsolute | Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    // Name cell.
    {
      const auto [x, width] = columnSpan(row.width(), 0);
      const QRect circle = fromStart(row, x + 12, (kRowHeight - 32) / 2, 32, 32, direction);
      painter->setPen(Qt::NoPen);
      painter->setBrush(P::tint(P::blue, 44));
      painter->drawEllipse(circle);
      QFont bold = option.font;
      bold.setBold(true);
      painter->setFont(bold);
      painter->setPen(P::blue);
      painter->drawText(circle, Qt::AlignCenter, firstGrapheme(s.name == QStringLiteral("طالب بدون اسم") ? QString() : s.name));
      const int textX = x + 12 + 32 + 10;
      const int textWidth = std::max(0, width - (textX - x) - kButton - 16);
      const QRect text = fromStart(row, textX, 0, textWidth, kRowHeight, direction);
      painter->setPen(option.palette.color(QPalette::Text));
      painter->drawText(text, start, QFontMetrics(bold).elidedText(s.name, Qt::ElideRight, textWidth));
      painter->drawPixmap(buttonRect(row, RowButton::Details, direction).adjusted(7, 7, -7, -7),
                          appIconPixmap(AppIcon::Info, 20, P::blue));
    }
    painter->setFont(option.font);
    // Number.
    {
      const auto [x, width] = columnSpan(row.width(), 1);
      painter->setPen(option.palette.color(QPalette::Text));
      const QRect cell = fromStart(row, x + 8, 0, width - 16, kRowHeight, direction);
      painter->drawText(cell, start, option.fontMetrics.elidedText(s.number, Qt::ElideRight, cell.width()));
    }
    // Status chip.
    {
      const auto [x, width] = columnSpan(row.width(), 2);
      QFont small = option.font;
      small.setPixelSize(12);
      small.setBold(true);
      const QFontMetrics metrics(small);
      const QString label = statusText(s.status);
      const int chipWidth = std::min(width - 16, metrics.horizontalAdvance(label) + 20);
      const QRect chip = fromStart(row, x + 8, (kRowHeight - 24) / 2, chipWidth, 24, direction);
      const QColor color = statusColor(s.status);
      painter->setPen(Qt::NoPen);
      painter->setBrush(P::tint(color, 40));
      painter->drawRoundedRect(chip, 12, 12);
      painter->setFont(small);
      painter->setPen(color);
      painter->drawText(chip, Qt::AlignCenter, metrics.elidedText(label, Qt::ElideRight, chip.width() - 12));
    }
    // Actions.
    painter->drawPixmap(buttonRect(row, RowButton::Edit, direction).adjusted(7, 7, -7, -7),
                        appIconPixmap(AppIcon::Edit, 20, P::blue));
    painter->drawPixmap(buttonRect(row, RowButton::Remove, direction).adjusted(7, 7, -7, -7),
                        appIconPixmap(AppIcon::PersonMinus, 20, P::red));
    painter->restore();
  }
};

// A list view whose rows are as wide as the view (never narrower than the table's least width),
// so that the table scrolls sideways only when the page is too narrow for it.
class StudentTableView : public QListView {
 public:
  explicit StudentTableView(QWidget* parent) : QListView(parent) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QListView::resizeEvent(event);
    setGridSize(QSize(std::max(kMinTableWidth, viewport()->width()), kRowHeight));
  }
};

// The table's column titles, laid out as the rows are.
class TableHeader : public QWidget {
 public:
  explicit TableHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("studentsTableHeader"));
    setFixedHeight(40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFFF3F4F8));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(QColor(0xFF424242));
    static const QString titles[] = {QStringLiteral("اسم الطالب والتفاصيل"), QStringLiteral("رقم الطالب"),
                                     QStringLiteral("الحالة"), QStringLiteral("الإجراءات")};
    const QRect row = rect();
    const Qt::Alignment start =
        Qt::AlignAbsolute | Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    for (int i = 0; i < 4; ++i) {
      const auto [x, width] = columnSpan(row.width(), i);
      painter.drawText(fromStart(row, x + 12, 0, width - 16, row.height(), layoutDirection()), start, titles[i]);
    }
  }
};

QToolButton* rowButton(QWidget* parent, const QString& name, AppIcon icon, const QColor& color, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, color, 20));
  button->setIconSize(QSize(20, 20));
  button->setToolTip(tip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedSize(kButton, kButton);
  button->hide();
  return button;
}

// A small count with its icon over a label, or an amount over its label.
QWidget* stat(QWidget* parent, AppIcon icon, const QColor& color, const QString& label, const QString& name, QLabel*& value) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->addStretch();
  top->addWidget(appIconLabel(icon, 20, color, box));
  value = P::label(box, {}, name, 20, true, color);
  value->setWordWrap(false);
  top->addWidget(value);
  top->addStretch();
  col->addLayout(top);
  QLabel* caption = P::label(box, label, {}, 12, false, P::grey);
  caption->setAlignment(Qt::AlignCenter);
  col->addWidget(caption);
  return box;
}

QWidget* amountStat(QWidget* parent, const QColor& color, const QString& label, const QString& name, QLabel*& value) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  value = P::label(box, {}, name, 17, true, color);
  value->setWordWrap(false);
  value->setAlignment(Qt::AlignCenter);
  col->addWidget(value);
  QLabel* caption = P::label(box, label, {}, 12, false, P::grey);
  caption->setAlignment(Qt::AlignCenter);
  col->addWidget(caption);
  return box;
}

}  // namespace

// The add and edit dialogs: their fields, and a saving state in which everything is disabled and
// the dialog cannot be closed (so that a save in flight always finds its dialog).
class EnrollmentFormDialog : public QDialog {
 public:
  EnrollmentFormDialog(QWidget* parent, const QString& name, const QString& title) : QDialog(parent) {
    setObjectName(name);
    setWindowTitle(title);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(460);
    column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(10);
    column->addWidget(P::label(this, title, QStringLiteral("dialogTitle"), 18, true));
  }

  QLabel* fieldLabel(const QString& text) {
    QLabel* label = P::label(this, text, {}, 13, true);
    column->addWidget(label);
    return label;
  }
  QLineEdit* lineField(const QString& label, const QString& name) {
    fieldLabel(label);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    column->addWidget(edit);
    inputs << edit;
    return edit;
  }
  // A number field with the shekel sign after it.
  QLineEdit* feeField(const QString& label, const QString& text) {
    fieldLabel(label);
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(text, this);
    edit->setObjectName(QStringLiteral("feeField"));
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(edit, 1);
    row->addWidget(P::label(this, QStringLiteral("₪"), QStringLiteral("feeSuffix"), 0, true));
    column->addLayout(row);
    inputs << edit;
    return edit;
  }
  QComboBox* choiceField(const QString& label, const QString& name) {
    fieldLabel(label);
    auto* combo = new QComboBox(this);
    combo->setObjectName(name);
    column->addWidget(combo);
    inputs << combo;
    return combo;
  }
  QPlainTextEdit* notesField(int lines, const QString& text) {
    fieldLabel(QStringLiteral("ملاحظات"));
    auto* edit = new QPlainTextEdit(text, this);
    edit->setObjectName(QStringLiteral("notesField"));
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 14);
    column->addWidget(edit);
    inputs << edit;
    return edit;
  }
  void addButtons(const QString& saveText, AppIcon icon) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    cancel = P::button(this, QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), false);
    save = new IconButton(saveText, icon, QStringLiteral("saveButton"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addSpacing(6);
    column->addLayout(row);
  }

  void setSaving(bool on) {
    saving = on;
    for (QWidget* input : inputs) input->setEnabled(!on);
    cancel->setEnabled(!on);
    save->setBusy(on, QStringLiteral("جاري الحفظ..."));
  }
  bool isSaving() const { return saving; }
  void reject() override {
    if (!saving) QDialog::reject();
  }

  QVBoxLayout* column;
  QPushButton* cancel = nullptr;
  IconButton* save = nullptr;
  QList<QWidget*> inputs;
  bool saving = false;
  // Edit dialog: status fields.
  QLineEdit* fee = nullptr;
  QPlainTextEdit* notes = nullptr;
  QComboBox* choice = nullptr;
  QLineEdit* studentId = nullptr;
};

TeacherCourseStudentsPage::TeacherCourseStudentsPage(AppServices& services, std::shared_ptr<TeacherRepository> repository,
                                                     tx::JsonList courses, QString courseId, QString courseTitle,
                                                     QWidget* parent)
    : QWidget(parent),
      screen_(new CourseStudentsScreen(services, std::move(repository), std::move(courses), std::move(courseId),
                                       std::move(courseTitle))) {
  setObjectName(QStringLiteral("TeacherCourseStudentsPage"));
  setLayoutDirection(Qt::RightToLeft);
  wrapInGate(this, screen_);
}

CourseStudentsScreen::CourseStudentsScreen(AppServices&, std::shared_ptr<TeacherRepository> repository,
                                           tx::JsonList courses, QString courseId, QString courseTitle, QWidget* parent)
    : QWidget(parent),
      repository(std::move(repository)),
      courses(std::move(courses)),
      courseId(std::move(courseId)),
      courseTitle(std::move(courseTitle)) {
  setLayoutDirection(Qt::RightToLeft);
  AppBar* bar = makeAppBar(this, QStringLiteral("طلاب مقرر ") + this->courseTitle, true,
                           {P::refreshButton(this, [this] { loadStudents(); })});
  QVBoxLayout* host = P::setUpPage(this, QStringLiteral("courseStudentsScreen"), bar);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("studentsContent"));
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(16, 12, 16, 0);
  col->setSpacing(12);

  // Summary.
  QFrame* summary = P::card(content, QStringLiteral("studentsSummary"));
  auto* summaryColumn = new QVBoxLayout(summary);
  auto* counts = new QHBoxLayout;
  counts->addWidget(stat(summary, AppIcon::Family, P::blue, QStringLiteral("الطلاب"), QStringLiteral("statStudents"), statStudents), 1);
  counts->addWidget(stat(summary, AppIcon::CheckCircle, P::green, QStringLiteral("المسددون"), QStringLiteral("statPaid"), statPaid), 1);
  counts->addWidget(stat(summary, AppIcon::Warning, P::orange, QStringLiteral("غير المسددين"), QStringLiteral("statUnpaid"), statUnpaid), 1);
  summaryColumn->addLayout(counts);
  auto* divider = new QFrame(summary);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  summaryColumn->addWidget(divider);
  auto* sums = new QHBoxLayout;
  sums->addWidget(amountStat(summary, P::blue, QStringLiteral("المستحق"), QStringLiteral("sumDue"), sumDue), 1);
  sums->addWidget(amountStat(summary, P::green, QStringLiteral("المدفوع"), QStringLiteral("sumPaid"), sumPaid), 1);
  sums->addWidget(amountStat(summary, P::red, QStringLiteral("المتبقي"), QStringLiteral("sumRemaining"), sumRemaining), 1);
  summaryColumn->addLayout(sums);
  col->addWidget(summary);

  // Search.
  searchField = new QLineEdit(content);
  searchField->setObjectName(QStringLiteral("studentSearch"));
  searchField->setPlaceholderText(QStringLiteral("البحث باسم الطالب أو رقم الطالب"));
  searchField->addAction(appIcon(AppIcon::Search, P::grey, 20), QLineEdit::LeadingPosition);
  clearSearch = searchField->addAction(appIcon(AppIcon::Clear, P::grey, 20), QLineEdit::TrailingPosition);
  clearSearch->setObjectName(QStringLiteral("clearSearch"));
  clearSearch->setVisible(false);
  connect(clearSearch, &QAction::triggered, this, [this] { searchField->clear(); });
  connect(searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
    searchQuery = text;
    clearSearch->setVisible(!text.isEmpty());
    applyFilter();
  });
  col->addWidget(searchField);

  // Filter chips, one chosen at a time.
  auto* chipHost = new QWidget;
  auto* chipRow = new QHBoxLayout(chipHost);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(8);
  chips = new QButtonGroup(this);
  chips->setExclusive(true);
  const std::pair<QString, QString> filters[] = {{QStringLiteral("all"), QStringLiteral("الكل")},
                                                 {QStringLiteral("active"), QStringLiteral("النشطون")},
                                                 {QStringLiteral("paid"), QStringLiteral("المسددون")},
                                                 {QStringLiteral("unpaid"), QStringLiteral("غير المسددين")}};
  for (const auto& [key, label] : filters) {
    auto* chip = P::button(chipHost, label, QStringLiteral("filter_") + key, false);
    chip->setCheckable(true);
    chip->setChecked(key == filter);
    chip->setProperty("filterChip", true);
    chip->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 4px 16px; min-height: 24px; }"
                                       "QPushButton:checked { background: %1; color: %2; border-color: %2; }")
                            .arg(P::tint(P::blue, 40).name(QColor::HexArgb), P::blue.name()));
    chips->addButton(chip);
    connect(chip, &QPushButton::clicked, this, [this, key = key] {
      filter = key;
      applyFilter();
    });
    chipRow->addWidget(chip);
  }
  chipRow->addStretch();
  auto* chipScroll = new QScrollArea(content);
  chipScroll->setObjectName(QStringLiteral("filterChips"));
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setWidgetResizable(true);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setWidget(chipHost);
  chipScroll->setFixedHeight(chipHost->sizeHint().height() + 4);
  col->addWidget(chipScroll);

  // Table, or the empty card in its place.
  tableOrEmpty = new QStackedWidget(content);
  QFrame* tableCard = P::card(nullptr, QStringLiteral("studentsTable"));
  tableCard->setMinimumWidth(kMinTableWidth);
  auto* tableColumn = new QVBoxLayout(tableCard);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  tableColumn->setSpacing(0);
  tableColumn->addWidget(new TableHeader(tableCard));
  model = new StudentTableModel(this);
  tableView = new StudentTableView(tableCard);
  tableView->setObjectName(QStringLiteral("studentsTableRows"));
  tableView->setModel(model);
  tableView->setItemDelegate(new StudentRowDelegate(tableView));
  tableView->setUniformItemSizes(true);
  tableView->setFrameShape(QFrame::NoFrame);
  tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tableView->setMouseTracking(true);
  tableView->viewport()->installEventFilter(this);
  tableColumn->addWidget(tableView, 1);
  QWidget* viewport = tableView->viewport();
  detailsButton = rowButton(viewport, QStringLiteral("detailsButton"), AppIcon::Info, P::blue, QStringLiteral("تفاصيل الطالب"));
  editButton = rowButton(viewport, QStringLiteral("editButton"), AppIcon::Edit, P::blue, QStringLiteral("تعديل التسجيل"));
  removeButton = rowButton(viewport, QStringLiteral("removeButton"), AppIcon::PersonMinus, P::red, QStringLiteral("إلغاء التسجيل"));
  const auto rowOfButton = [this]() -> std::optional<Json> {
    if (actionRow < 0 || actionRow >= shownCount()) return std::nullopt;
    return shownRow(actionRow);
  };
  connect(detailsButton, &QToolButton::clicked, this, [this, rowOfButton] {
    if (const auto row = rowOfButton()) showStudentDetails(*row);
  });
  connect(editButton, &QToolButton::clicked, this, [this, rowOfButton] {
    if (const auto row = rowOfButton()) showEditEnrollmentDialog(*row);
  });
  connect(removeButton, &QToolButton::clicked, this, [this, rowOfButton] {
    if (const auto row = rowOfButton()) confirmRemoveStudent(*row);
  });
  connect(tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { placeRowActions(current.isValid() ? current.row() : -1); });
  connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRowActions(actionRow); });
  connect(tableView, &QListView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid() && index.row() < shownCount()) showStudentDetails(shownRow(index.row()));
  });
  auto* tableScroll = new QScrollArea;
  tableScroll->setObjectName(QStringLiteral("studentsTableScroll"));
  tableScroll->setFrameShape(QFrame::NoFrame);
  tableScroll->setWidgetResizable(true);
  tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tableScroll->setWidget(tableCard);
  tableOrEmpty->addWidget(tableScroll);

  QFrame* emptyCard = P::card(nullptr, QStringLiteral("emptyStudents"));
  auto* emptyColumn = new QVBoxLayout(emptyCard);
  emptyColumn->addWidget(P::emptyView(emptyCard, AppIcon::Family, QStringLiteral("لا توجد نتائج مطابقة."),
                                      QStringLiteral("يمكنك إضافة طالب من زر \"إضافة طالب\"."),
                                      QStringLiteral("emptyStudentsView")));
  tableOrEmpty->addWidget(emptyCard);
  col->addWidget(tableOrEmpty, 1);
  // Room under the table for the floating button.
  col->addSpacing(76);

  body = new PageBody(content, this);
  host->addWidget(body);
  P::addPullToRefresh(this, [this] {
    if (!loading) loadStudents();
  });

  addButton = new IconButton(QStringLiteral("إضافة طالب"), AppIcon::PersonAdd, QStringLiteral("addStudentButton"), this);
  addButton->setFixedHeight(48);
  connect(addButton, &QPushButton::clicked, this, [this] { showAddStudentDialog(); });
  updateSummary();
  loadStudents();
}

CourseStudentsScreen::~CourseStudentsScreen() = default;

double CourseStudentsScreen::amountOf(const Json& value) {
  const QString text = value.is_null() ? QStringLiteral("0") : textOf(value);
  const std::optional<double> number = tx::parseDecimal(text);
  return number && std::isfinite(*number) ? *number : 0.0;
}

bool CourseStudentsScreen::isPaid(const Json& row) {
  const double fee = amountOf(tx::field(row, "fee"));
  return fee <= 0 || amountOf(tx::field(row, "paid")) >= fee;
}

QString CourseStudentsScreen::moneyText(double value) { return QString::number(value, 'f', 2) + QStringLiteral(" ₪"); }

std::optional<double> CourseStudentsScreen::typedFee(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return 0.0;
  const std::optional<double> fee = tx::parseDecimal(trimmed);
  if (!fee) return 0.0;
  if (!std::isfinite(*fee) || *fee < 0) return std::nullopt;
  return *fee;
}

int CourseStudentsScreen::shownCount() const { return model->rowCount(); }

const Json& CourseStudentsScreen::shownRow(int index) const {
  return students[shownRows[index]];
}

void CourseStudentsScreen::loadStudents() { tx::detach(runLoad(), "course students load"); }

QCoro::Task<> CourseStudentsScreen::runLoad() {
  auto guard = alive.guard();
  const quint64 generation = loads.next();
  const auto repo = repository;
  const QString course = courseId;
  loading = true;
  error.reset();
  render();
  try {
    JsonList rows = co_await repo->getMyStudents(course);
    if (!guard || !loads.isCurrent(generation)) co_return;
    students = std::move(rows);
    entries.clear();
    entries.reserve(size_t(students.size()));
    for (int i = 0; i < students.size(); ++i) {
      const Json& row = students[i];
      const Json& student = tx::field(row, "student");
      Entry e;
      const QString name = textOf(profileOf(row), "full_name");
      const QString number = textOf(student, "student_number");
      e.name = name.isEmpty() ? QStringLiteral("طالب بدون اسم") : name;
      e.number = number.isEmpty() ? QStringLiteral("—") : number;
      e.status = textOf(row, "status");
      e.searchName = name.toLower();
      e.searchNumber = number.toLower();
      e.fee = amountOf(tx::field(row, "fee"));
      e.paid = amountOf(tx::field(row, "paid"));
      e.isPaid = e.fee <= 0 || e.paid >= e.fee;
      e.row = i;
      entries.push_back(std::move(e));
    }
    loading = false;
  } catch (const std::exception& e) {
    if (!guard || !loads.isCurrent(generation)) co_return;
    loading = false;
    error = AppErrorMessage::safeMessage(e);
  }
  ++loadsDone;
  render();
}

void CourseStudentsScreen::render() {
  placeAddButton();
  if (loading) {
    body->showLoading();
    return;
  }
  if (error) {
    body->showError(QStringLiteral("تعذر تحميل الطلاب"), *error, [this] { loadStudents(); });
    if (auto* retry = body->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setIcon(appIcon(AppIcon::Refresh, retry->palette().color(QPalette::ButtonText), 18));
    return;
  }
  updateSummary();
  const int scrolled = tableView->verticalScrollBar()->value();
  applyFilter();
  tableView->verticalScrollBar()->setValue(scrolled);
  body->showContent();
}

void CourseStudentsScreen::updateSummary() {
  int paid = 0;
  double fees = 0, paidSum = 0;
  for (const Entry& e : entries) {
    paid += e.isPaid ? 1 : 0;
    fees += e.fee;
    paidSum += e.paid;
  }
  statStudents->setText(QString::number(entries.size()));
  statPaid->setText(QString::number(paid));
  statUnpaid->setText(QString::number(qsizetype(entries.size()) - paid));
  sumDue->setText(moneyText(fees));
  sumPaid->setText(moneyText(paidSum));
  sumRemaining->setText(moneyText(std::max(0.0, fees - paidSum)));
}

void CourseStudentsScreen::applyFilter() {
  const QString key = searchQuery.trimmed().toLower();
  std::vector<StudentTableModel::Shown> shown;
  QList<int> rows;
  for (const Entry& e : entries) {
    if (!key.isEmpty() && !e.searchName.contains(key) && !e.searchNumber.contains(key)) continue;
    if (filter == QLatin1String("active") && e.status != QLatin1String("active")) continue;
    if (filter == QLatin1String("paid") && !e.isPaid) continue;
    if (filter == QLatin1String("unpaid") && e.isPaid) continue;
    shown.push_back({e.name, e.number, e.status});
    rows << e.row;
  }
  shownRows = rows;
  model->setShown(std::move(shown));
  tableOrEmpty->setCurrentIndex(rows.isEmpty() ? 1 : 0);
  placeRowActions(-1);
}

void CourseStudentsScreen::placeRowActions(int shownIndex) {
  actionRow = shownIndex >= 0 && shownIndex < shownCount() ? shownIndex : -1;
  const QRect row = actionRow >= 0 ? tableView->visualRect(model->index(actionRow)) : QRect();
  const bool visible = row.isValid() && row.intersects(tableView->viewport()->rect());
  const Qt::LayoutDirection direction = tableView->layoutDirection();
  const std::pair<QToolButton*, RowButton> buttons[] = {
      {detailsButton, RowButton::Details}, {editButton, RowButton::Edit}, {removeButton, RowButton::Remove}};
  for (const auto& [button, which] : buttons) {
    button->setVisible(visible);
    if (visible) button->setGeometry(buttonRect(row, which, direction));
    button->setProperty("row", actionRow);
  }
}

bool CourseStudentsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (tableView && watched == tableView->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      const QModelIndex index = tableView->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (index.isValid() && index.row() != actionRow) placeRowActions(index.row());
    } else if (event->type() == QEvent::Resize) {
      placeRowActions(actionRow);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CourseStudentsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeAddButton();
}

void CourseStudentsScreen::placeAddButton() {
  addButton->adjustSize();
  addButton->resize(std::max(addButton->width(), 150), 48);
  // The floating button sits at the end corner: the left one in right-to-left layout.
  const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - addButton->width() - 16;
  addButton->move(x, height() - addButton->height() - 16);
  addButton->raise();
}

void CourseStudentsScreen::snack(const QString& text) { tx::SnackBar::show(this, text); }

// ---- details -----------------------------------------------------------------------------------

void CourseStudentsScreen::showStudentDetails(Json row) { tx::detach(openDetails(std::move(row)), "student details"); }

QCoro::Task<> CourseStudentsScreen::openDetails(Json row) {
  auto guard = alive.guard();
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("studentDetailsSheet"));
  sheet->setModal(true);
  sheet->setLayoutDirection(Qt::RightToLeft);
  sheet->setMinimumWidth(460);
  sheet->setMaximumHeight(window()->height());
  auto* outer = new QVBoxLayout(sheet);
  auto* handle = new QFrame(sheet);
  handle->setFixedSize(40, 4);
  handle->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
  outer->addWidget(handle, 0, Qt::AlignHCenter);
  QVBoxLayout* col = nullptr;
  QScrollArea* scroll = P::scrollList(sheet, QStringLiteral("detailsScroll"), col);
  outer->addWidget(scroll, 1);

  const Json& student = tx::field(row, "student");
  const Json& profile = profileOf(row);
  col->addWidget(appIconLabel(AppIcon::Person, 56, P::blue, sheet), 0, Qt::AlignHCenter);
  const QString name = textOf(profile, "full_name");
  QLabel* nameLabel = P::label(sheet, name.isEmpty() ? QStringLiteral("طالب") : name, QStringLiteral("detailsName"), 22, true);
  nameLabel->setAlignment(Qt::AlignCenter);
  col->addWidget(nameLabel);
  auto* divider = new QFrame(sheet);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  col->addWidget(divider);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  int line = 0;
  const auto detailRow = [&](const QString& label, const QString& value, const QString& name) {
    if (value.isEmpty()) return;
    grid->addWidget(P::label(sheet, label, {}, 0, true, P::grey), line, 0);
    QLabel* v = P::label(sheet, value, name);
    v->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(v, line, 1);
    ++line;
  };
  const double fee = amountOf(tx::field(row, "fee"));
  const double paid = amountOf(tx::field(row, "paid"));
  detailRow(QStringLiteral("رقم الطالب"), textOf(student, "student_number"), QStringLiteral("detailNumber"));
  detailRow(QStringLiteral("الصف"), textOf(student, "grade"), QStringLiteral("detailGrade"));
  detailRow(QStringLiteral("المدرسة"), textOf(student, "school_name"), QStringLiteral("detailSchool"));
  detailRow(QStringLiteral("الهاتف"), textOf(profile, "phone"), QStringLiteral("detailPhone"));
  detailRow(QStringLiteral("المقرر"), textOf(tx::field(row, "course"), "title"), QStringLiteral("detailCourse"));
  detailRow(QStringLiteral("الرسوم"), moneyText(fee), QStringLiteral("detailFee"));
  detailRow(QStringLiteral("المدفوع"), moneyText(paid), QStringLiteral("detailPaid"));
  detailRow(QStringLiteral("المتبقي"), moneyText(std::max(0.0, fee - paid)), QStringLiteral("detailRemaining"));
  grid->setColumnStretch(1, 1);
  col->addLayout(grid);
  col->addStretch();
  auto* edit = new IconButton(QStringLiteral("تعديل الاشتراك"), AppIcon::Edit, QStringLiteral("editEnrollmentButton"), sheet);
  outer->addWidget(edit);
  bool wantsEdit = false;
  connect(edit, &QPushButton::clicked, sheet, [sheet, &wantsEdit] {
    wantsEdit = true;
    sheet->accept();
  });
  const int answer = co_await tx::openDialog(sheet);
  if (!guard || answer != QDialog::Accepted || !wantsEdit) co_return;
  showEditEnrollmentDialog(row);
}

// ---- edit --------------------------------------------------------------------------------------

void CourseStudentsScreen::showEditEnrollmentDialog(Json row) { tx::detach(openEdit(std::move(row)), "edit enrollment"); }

QCoro::Task<> CourseStudentsScreen::openEdit(Json row) {
  const QString id = textOf(row, "id");
  if (id.isEmpty()) co_return;
  const QString feeText = tx::has(row, "fee") ? textOf(row, "fee") : QStringLiteral("0");
  const QString notesText = textOf(row, "notes");
  const QString status = tx::has(row, "status") ? textOf(row, "status") : QStringLiteral("active");

  auto* dialog = new EnrollmentFormDialog(this, QStringLiteral("editEnrollmentDialog"), QStringLiteral("تعديل اشتراك الطالب"));
  dialog->fee = dialog->feeField(QStringLiteral("الرسوم"), feeText);
  dialog->choice = dialog->choiceField(QStringLiteral("حالة الاشتراك"), QStringLiteral("statusField"));
  dialog->choice->addItem(QStringLiteral("نشط"), QStringLiteral("active"));
  dialog->choice->addItem(QStringLiteral("منتهي"), QStringLiteral("expired"));
  dialog->choice->addItem(QStringLiteral("ملغى"), QStringLiteral("cancelled"));
  dialog->choice->setCurrentIndex(dialog->choice->findData(status));
  dialog->notes = dialog->notesField(4, notesText);
  dialog->addButtons(QStringLiteral("حفظ التعديل"), AppIcon::Save);
  QPointer<EnrollmentFormDialog> keep(dialog);
  connect(dialog->save, &QPushButton::clicked, this, [this, keep, id, status] {
    if (keep && !keep->isSaving()) tx::detach(saveEdit(keep, id, status), "save enrollment");
  });
  co_await tx::openDialog(dialog);
}

QCoro::Task<> CourseStudentsScreen::saveEdit(QPointer<EnrollmentFormDialog> dialog, QString id, QString preparedStatus) {
  auto guard = alive.guard();
  const auto repo = repository;
  const std::optional<double> fee = typedFee(dialog->fee->text());
  if (!fee) {
    snack(QStringLiteral("الرسوم لا يمكن أن تكون سالبة."));
    co_return;
  }
  const QString status =
      dialog->choice->currentIndex() >= 0 ? dialog->choice->currentData().toString() : preparedStatus;
  const QString notes = dialog->notes->toPlainText();
  dialog->setSaving(true);
  try {
    co_await repo->updateStudentEnrollment(id, status, *fee, notes);
  } catch (const std::exception& e) {
    if (!dialog) co_return;
    dialog->setSaving(false);
    if (guard) snack(failureLine(QStringLiteral("تعذر تعديل الاشتراك: "), e));
    co_return;
  }
  if (!dialog) co_return;
  dialog->setSaving(false);
  dialog->accept();
  if (!guard) co_return;
  co_await runLoad();
  if (guard) snack(QStringLiteral("تم تعديل اشتراك الطالب بنجاح."));
}

// ---- cancel ------------------------------------------------------------------------------------

void CourseStudentsScreen::confirmRemoveStudent(Json row) { tx::detach(removeStudent(std::move(row)), "remove student"); }

QCoro::Task<> CourseStudentsScreen::removeStudent(Json row) {
  const QString id = textOf(row, "id");
  if (id.isEmpty()) co_return;
  auto guard = alive.guard();
  const auto repo = repository;
  const QString name = textOf(profileOf(row), "full_name");
  QDialog* dialog = makeConfirmDialog(
      this, QStringLiteral("removeConfirmDialog"), QStringLiteral("إلغاء تسجيل الطالب"),
      QStringLiteral("هل تريد إلغاء تسجيل \"") + (name.isEmpty() ? QStringLiteral("هذا الطالب") : name) +
          QStringLiteral("\" من هذا المقرر؟"),
      QStringLiteral("إلغاء"), QStringLiteral("تأكيد"));
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  try {
    co_await repo->removeStudentFromCourse(id);
  } catch (const std::exception& e) {
    if (guard) snack(failureLine(QStringLiteral("تعذر إلغاء التسجيل: "), e));
    co_return;
  }
  if (!guard) co_return;
  co_await runLoad();
  if (guard) snack(QStringLiteral("تم إلغاء تسجيل الطالب."));
}

// ---- add ---------------------------------------------------------------------------------------

void CourseStudentsScreen::showAddStudentDialog() { tx::detach(openAdd(), "add student"); }

QCoro::Task<> CourseStudentsScreen::openAdd() {
  if (courses.isEmpty()) {
    snack(QStringLiteral("لا توجد مقررات لإضافة الطالب إليها."));
    co_return;
  }
  auto* dialog = new EnrollmentFormDialog(this, QStringLiteral("addStudentDialog"), QStringLiteral("إضافة طالب إلى مقرر"));
  dialog->choice = dialog->choiceField(QStringLiteral("المقرر"), QStringLiteral("courseField"));
  for (const Json& course : courses) {
    const QString id = textOf(course, "id");
    if (id.isEmpty()) continue;
    const QString title = textOf(course, "title");
    dialog->choice->addItem(title.isEmpty() ? QStringLiteral("مقرر") : title, id);
  }
  // The page's own course when the list has it; otherwise the newest course, the list's first.
  int chosen = dialog->choice->findData(courseId);
  if (chosen < 0) chosen = dialog->choice->findData(textOf(courses.first(), "id"));
  dialog->choice->setCurrentIndex(chosen);
  dialog->studentId = dialog->lineField(QStringLiteral("معرّف الطالب"), QStringLiteral("studentIdField"));
  dialog->studentId->setPlaceholderText(QStringLiteral("UUID الخاص بالطالب"));
  dialog->studentId->setLayoutDirection(Qt::LeftToRight);
  dialog->fee = dialog->feeField(QStringLiteral("رسوم الاشتراك"), QString());
  dialog->notes = dialog->notesField(3, QString());
  dialog->addButtons(QStringLiteral("إضافة الطالب"), AppIcon::PersonAdd);
  QPointer<EnrollmentFormDialog> keep(dialog);
  connect(dialog->save, &QPushButton::clicked, this, [this, keep] {
    if (keep && !keep->isSaving()) tx::detach(saveAdd(keep), "add student save");
  });
  co_await tx::openDialog(dialog);
}

QCoro::Task<> CourseStudentsScreen::saveAdd(QPointer<EnrollmentFormDialog> dialog) {
  auto guard = alive.guard();
  const auto repo = repository;
  const QString course = dialog->choice->currentIndex() >= 0 ? dialog->choice->currentData().toString() : QString();
  if (course.isEmpty()) {
    snack(QStringLiteral("اختر المقرر أولاً."));
    co_return;
  }
  const QString studentId = dialog->studentId->text().trimmed();
  if (studentId.isEmpty()) {
    snack(QStringLiteral("أدخل معرّف الطالب."));
    co_return;
  }
  const std::optional<double> fee = typedFee(dialog->fee->text());
  if (!fee) {
    snack(QStringLiteral("الرسوم لا يمكن أن تكون سالبة."));
    co_return;
  }
  const QString notes = dialog->notes->toPlainText();
  dialog->setSaving(true);
  try {
    co_await repo->addStudentToCourse(course, studentId, *fee, notes);
  } catch (const std::exception& e) {
    if (!dialog) co_return;
    dialog->setSaving(false);
    if (guard) snack(failureLine(QStringLiteral("تعذر إضافة الطالب: "), e));
    co_return;
  }
  if (!dialog) co_return;
  dialog->setSaving(false);
  dialog->accept();
  if (!guard) co_return;
  co_await runLoad();
  if (guard) snack(QStringLiteral("تمت إضافة الطالب إلى المقرر بنجاح."));
}
