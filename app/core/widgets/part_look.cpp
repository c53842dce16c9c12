#include "app/core/widgets/part_look.h"

#include "app/core/widgets/surface_style.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <QWidget>

namespace {
const char* lookName(PartLook look) {
  switch (look) {
    case PartLook::SheetHandle: return "sheetHandle";
    case PartLook::BorderlessList: return "borderlessList";
    case PartLook::DividedList: return "dividedList";
    case PartLook::OutlinedTile: return "outlinedTile";
    case PartLook::QuietNote: return "quietNote";
    case PartLook::MenuButton: return "menuButton";
    case PartLook::KeyPad: return "keyPad";
    case PartLook::RateBar: return "rateBar";
  }
  return "";
}
}  // namespace

void setPartLook(QWidget* part, PartLook look) {
  if (!part) return;
  part->setProperty("look", QString::fromLatin1(lookName(look)));
  // A property selector is read when the widget is polished: one already polished is polished again.
  if (part->testAttribute(Qt::WA_WState_Polished)) {
    part->style()->unpolish(part);
    part->style()->polish(part);
    // Frames measure their border again on a change of style.
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(part, &changed);
    part->update();
  }
}

void roundBadge(QLabel* badge, const QColor& ground) {
  if (!badge) return;
  SurfaceStyle::apply(badge, {.ground = ground, .radius = std::min(badge->width(), badge->height()) / 2});
}
