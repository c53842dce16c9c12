/*
 * Builds a static notice page: a framed title bar and, under it, a phone icon above a wrapped text
 * telling the student to open the page on a phone. Everything is set up once in the constructor,
 * and nothing here starts a request or changes the widgets later.
 */
#include "app/features/attendance/presentation/student_qr_attendance_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/attendance/data/attendance_repository.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

StudentQrAttendancePage::StudentQrAttendancePage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<AttendanceRepository>()) {
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("StudentQrAttendancePage"),
                                       .title = QStringLiteral("تسجيل الحضور عبر QR"),
                                       .centred = false})
                          .host;

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("qrAttendanceBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  // This stretch and its twin after the text split the spare height equally, which keeps the icon
  // and the text in the vertical middle. Without this one they would sit at the top.
  column->addStretch();
  auto* icon = tx::plainLabel({}, body);
  icon->setObjectName(QStringLiteral("qrAttendancePhoneIcon"));
  icon->setPixmap(appIconPixmap(AppIcon::Phone, 80, QColor(AppTheme::seed)));
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* text = tx::plainLabel(QStringLiteral(
          "ماسح الكاميرا متاح على الأجهزة المدعومة، مثل Android وiOS. افتح هذه الصفحة من هاتفك لتسجيل الحضور عبر QR."), body);
  text->setObjectName(QStringLiteral("qrAttendanceText"));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addStretch();
  // The factor of 1 lets the body take the height left in the page, so the two stretches inside it
  // have something to divide.
  host->addWidget(body, 1);
}

StudentQrAttendancePage::~StudentQrAttendancePage() = default;
