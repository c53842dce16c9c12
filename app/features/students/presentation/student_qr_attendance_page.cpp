/*
 * Lays out a fixed right-to-left page that asks the reader to open it on a phone to register
 * attendance by QR code. The constructor does all the work: it makes the repository if a backend
 * client exists, then stacks the app bar over a centred icon and text. Both drawings on the page,
 * the back arrow and the phone, are painted at run time through one shared helper.
 */
#include "app/features/students/presentation/student_qr_attendance_page.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/page_parts.h"
#include "platform/backend/backend_client.h"
#include "platform/ui/navigator.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// size is in logical pixels and the pixmap is scaled to the screen: 24 at a ratio of 2 gives 48 by
// 48 real pixels, while draw still works in a 24 by 24 square. The pen is a thirteenth of the size
// but at least 1.5, so about 6.2 at size 80 and 1.5 at 16.
QPixmap linePixmap(int size, const QColor& color, const std::function<void(QPainter&, double)>& draw) {
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, qMax(1.5, size / 13.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  draw(p, double(size));
  return pm;
}

// A phone seen from the front: the body, the screen's lower edge and the home button.
QPixmap phonePixmap(int size, const QColor& color) {
  // Shapes are fractions of the side, so they scale together: at 80 the body starts at (22.4, 6.4)
  // and measures 35.2 by 67.2.
  return linePixmap(size, color, [](QPainter& p, double s) {
    p.drawRoundedRect(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.84), s * 0.07, s * 0.07);
    p.drawLine(QPointF(s * 0.28, s * 0.76), QPointF(s * 0.72, s * 0.76));
    p.drawLine(QPointF(s * 0.45, s * 0.84), QPointF(s * 0.55, s * 0.84));
  });
}

// The back arrow points the way the reading goes back: to the right in a right-to-left window.
QPixmap backArrowPixmap(int size, const QColor& color, bool rightToLeft) {
  return linePixmap(size, color, [rightToLeft](QPainter& p, double s) {
    // At size 24 in a right-to-left window the shaft runs from x 4.8 to the tip at 19.2, and the
    // wings go back to 13.2.
    const double tip = rightToLeft ? s * 0.8 : s * 0.2;
    const double tail = rightToLeft ? s * 0.2 : s * 0.8;
    const double wing = rightToLeft ? s * 0.55 : s * 0.45;
    p.drawLine(QPointF(tail, s * 0.5), QPointF(tip, s * 0.5));
    p.drawLine(QPointF(tip, s * 0.5), QPointF(wing, s * 0.25));
    p.drawLine(QPointF(tip, s * 0.5), QPointF(wing, s * 0.75));
  });
}

}  // namespace

StudentQrAttendancePage::StudentQrAttendancePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StudentQrAttendancePage"));
  setLayoutDirection(Qt::RightToLeft);
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  // Checked first so that the page can also be built where no backend client has been set up.
  if (tx::BackendClient::hasInstance())
    repository_ = std::make_unique<AttendanceRepository>(tx::BackendClient::instance());

  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("backButton"));
  back->setToolTip(QStringLiteral("رجوع"));
  back->setAutoRaise(true);
  back->setIcon(QIcon(backArrowPixmap(24, QColor(0x1F, 0x1F, 0x1F), true)));
  back->setIconSize(QSize(24, 24));
  connect(back, &QToolButton::clicked, this, [this] {
    // The navigator is looked up at the click, not at construction, when the page may not be
    // inside one yet. Without one the click does nothing.
    if (tx::Navigator* navigator = tx::Navigator::of(this)) navigator->popPage(this);
  });
  QWidget* bar = makeAppBar(this, QStringLiteral("تسجيل الحضور عبر QR"), false);
  // Index 0 is the start of the row, which is the right edge in this layout direction.
  if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout())) row->insertWidget(0, back);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(bar);

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("qrAttendanceBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  // This stretch and the one after the text share the spare height, which keeps the icon and text
  // in the middle.
  column->addStretch();
  auto* icon = new QLabel(body);
  icon->setObjectName(QStringLiteral("qrAttendancePhoneIcon"));
  icon->setPixmap(phonePixmap(80, QColor(AppTheme::seed)));
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* text = new QLabel(
      QStringLiteral("ماسح الكاميرا متاح على الأجهزة المدعومة، مثل Android وiOS. افتح هذه الصفحة من هاتفك لتسجيل الحضور عبر QR."),
      body);
  text->setObjectName(QStringLiteral("qrAttendanceText"));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addStretch();
  outer->addWidget(body, 1);
}

StudentQrAttendancePage::~StudentQrAttendancePage() = default;
