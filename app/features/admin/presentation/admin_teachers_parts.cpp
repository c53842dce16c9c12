/*
 * Builds the small widgets that the teachers page, its sheets and its dialogs are assembled from,
 * and turns a raw profile row into the plain values they show. No state is kept here: a builder
 * makes its widget under the given parent, names and styles it, and hands it back for the caller
 * to place or connect. The exceptions are the switch row, which also adds itself to a layout, and
 * the error dialog, which opens itself and returns nothing.
 */
#include "app/features/admin/presentation/admin_teachers_parts.h"

#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/surface_style.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace adminteachers {

using P = PageKit;

// A text that cannot be read gives the same 0 as a real zero, so a caller cannot tell an
// unreadable quota from one of nothing.
qint64 wholeNumberOf(const QString& text) { return tx::parseInteger(text).value_or(0); }

TeacherView TeacherView::of(const AdminProfileRow& teacher) {
  TeacherView view;
  view.id = teacher.id();
  const QString name = teacher.fullName().trimmed();
  view.displayName = name.isEmpty() ? QStringLiteral("بدون اسم") : name;
  view.email = teacher.email().trimmed();
  view.phone = teacher.phone().trimmed();
  view.role = teacher.hasRole() ? teacher.role().trimmed().toLower() : QStringLiteral("teacher");
  view.active = teacher.status().trimmed().toLower() == QLatin1String("active");
  view.courseCount = teacher.courseCount();
  view.studentCount = teacher.studentCount();
  view.quotaBytes = wholeNumberOf(teacher.storageQuotaBytes());
  view.usedBytes = wholeNumberOf(teacher.storageUsedBytes());
  return view;
}

namespace {
// The frame leaves with an empty QHBoxLayout already set, which infoChip relies on when it casts
// layout() back; another kind of layout here would make that cast invalid.
QFrame* teacherChipFrame(QWidget* parent, const QString& name, const QColor& ground) {
  auto* chip = new QFrame(parent);
  chip->setObjectName(name);
  SurfaceStyle::apply(chip, {.ground = ground, .radius = 14});
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(6);
  return chip;
}
}  // namespace

QLabel* statusChip(QWidget* parent, bool active) {
  const QColor color = active ? P::green : P::red;
  QLabel* chip = P::chip(parent, active ? QStringLiteral("فعال") : QStringLiteral("موقوف"), color,
                         QStringLiteral("teacherStatus"));
  chip->setProperty("icon", active ? QStringLiteral("check_circle") : QStringLiteral("block"));
  QFont font = chip->font();
  font.setBold(true);
  chip->setFont(font);
  return chip;
}

// The switch comes back unchecked and unconnected. A caller that sets its state before connecting
// to it avoids taking that first value for a user's change.
QCheckBox* switchRow(QWidget* parent, QVBoxLayout* column, const QString& key, const QString& title,
                     const QString& subtitle, const SwitchRowNames& names) {
  auto* row = new QWidget(parent);
  row->setObjectName(names.row);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(CardParts::startAligned(P::label(row, title, names.title, 0, true)));
  QLabel* under = P::label(row, subtitle, names.subtitle, 12, false, P::grey);
  under->setWordWrap(true);
  texts->addWidget(CardParts::startAligned(under));
  line->addLayout(texts, 1);
  auto* toggle = new QCheckBox(row);
  toggle->setObjectName(key);
  line->addWidget(toggle, 0, Qt::AlignVCenter);
  column->addWidget(row);
  return toggle;
}

// The parent must not be null, since its palette is read for the ground; the colour is taken once,
// while the chip is built.
QFrame* infoChip(QWidget* parent, AppIcon icon, const QString& text, const QString& name) {
  QFrame* chip = teacherChipFrame(parent, name, parent->palette().color(QPalette::AlternateBase));
  auto* row = static_cast<QHBoxLayout*>(chip->layout());
  row->addWidget(appIconLabel(icon, 16, P::grey, chip));
  row->addWidget(P::label(chip, text, name + QStringLiteral("Text"), 13));
  return chip;
}

// The frame is named "detailTile" for every tile; `name` goes to the value and, with "Label"
// added, to the caption. With "phone", the value is "phone" and the caption "phoneLabel".
QFrame* detailTile(QWidget* parent, AppIcon icon, const QString& label, const QString& value, const QString& name) {
  auto* tile = new QFrame(parent);
  tile->setObjectName(QStringLiteral("detailTile"));
  SurfaceStyle::apply(tile, {.ground = parent->palette().color(QPalette::AlternateBase), .radius = 12});
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  row->addWidget(appIconLabel(icon, 21, P::blue, tile));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(CardParts::startAligned(P::label(tile, label, name + QStringLiteral("Label"), 12, true, P::grey)));
  QLabel* shown = CardParts::startAligned(P::label(tile, value, name, 15));
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  shown->setWordWrap(true);
  texts->addWidget(shown);
  row->addLayout(texts, 1);
  return tile;
}

QWidget* sheetHandle(QWidget* parent) {
  auto* handle = new QFrame(parent);
  handle->setObjectName(QStringLiteral("sheetHandle"));
  // The radius of 2 below is half this height of 4, which rounds both ends of the bar fully.
  handle->setFixedSize(40, 4);
  SurfaceStyle::apply(handle, {.ground = SurfaceStyle::handle, .radius = 2});
  return handle;
}

TapCard* actionItem(QWidget* parent, const ActionSpec& spec) {
  auto* item = new TapCard(parent, spec.name);
  item->setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(4, 6, 4, 6);
  row->setSpacing(12);
  row->addWidget(CardParts::roundIcon(item, spec.name + QStringLiteral("Icon"), spec.icon, spec.color));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // Only red and green carry over from the icon to the title; for another colour an invalid QColor
  // is passed in its place.
  texts->addWidget(
      CardParts::startAligned(P::label(item, spec.title, QStringLiteral("actionTitle"), 0, true,
                                       spec.color == P::red || spec.color == P::green ? spec.color : QColor())));
  texts->addWidget(
      CardParts::startAligned(P::label(item, spec.subtitle, QStringLiteral("actionSubtitle"), 12, false, P::grey)));
  row->addLayout(texts, 1);
  if (spec.chevron) row->addWidget(P::icon(item, QStringLiteral("chevron_left"), AppIcon::Chevron, P::grey, 18));
  return item;
}

// The dialog runs as a detached task, so this returns while the dialog is still open, and code
// after the call must not count on its having been read.
void showTeacherError(QWidget* over, const QString& message) {
  QDialog* dialog = tx::makeMessageDialog(over, QStringLiteral("حدث خطأ"), message, QStringLiteral("حسنًا"));
  dialog->setObjectName(QStringLiteral("teacherErrorDialog"));
  tx::detach(tx::openDialog(dialog), "teacher error dialog");
}

}  // namespace adminteachers
