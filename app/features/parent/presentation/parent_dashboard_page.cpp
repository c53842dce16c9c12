/*
 * Builds two simple pages on one centred layout: the parent's greeting and the notice for an
 * account without access. Both offer a sign-out through the shared role repository, but the first
 * leaves the navigation to the route guard while the second goes to the login route itself. The
 * notice also starts explain() at the end of its constructor, which reads the account's standing,
 * lets reasonFor() choose a text and reveals a label that is hidden until then.
 */
#include "app/features/parent/presentation/parent_dashboard_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/data/role_repository.h"
#include "platform/ui/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* centredLabel(QWidget* parent, const QString& text, const QString& name, int pixelSize = 0, bool bold = false) {
  auto* label = tx::plainLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // With the default size and weight no font is set, so the label goes on following the font it
  // inherits.
  if (pixelSize > 0 || bold) {
    QFont f = label->font();
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
  }
  return label;
}

// A column of at most maxWidth, centred in the page under its app bar.
QVBoxLayout* centredColumn(QWidget* page, QWidget* bar, int maxWidth) {
  page->setProperty("page", true);
  // A QWidget subclass does not paint a style sheet's background without this attribute.
  page->setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(bar);
  auto* holder = new QWidget(page);
  holder->setMaximumWidth(maxWidth);
  // Callers create their widgets with the page as parent; adding them to this column moves them
  // into holder, which is how the maximum width reaches them.
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  // The holder has the only stretch factor, so it grows first and the side stretches share what
  // its maximum leaves over. With maxWidth 1100 in a page 1400 wide, about 150 remain on each
  // side.
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(holder, 1);
  row->addStretch();
  outer->addStretch();
  outer->addLayout(row);
  outer->addStretch();
  return column;
}
}  // namespace

ParentDashboardPage::ParentDashboardPage(AppServices& services, QWidget* parent)
    : QWidget(parent), auth_(services.get<RoleRepository>()) {
  setObjectName(QStringLiteral("ParentDashboardPage"));
  const auto theme = AppTheme::light();
  // The click handler captures a copy of auth_ instead of the page, so it uses no member of a page
  // that the sign-out may replace.
  auto* signOut = new QToolButton(this);
  signOut->setObjectName(QStringLiteral("signOutButton"));
  signOut->setIcon(appIcon(AppIcon::Logout, theme.scheme.onSurface));
  signOut->setIconSize(QSize(24, 24));
  signOut->setToolTip(QStringLiteral("تسجيل الخروج"));
  // Only the sign-out: the auth event re-runs the guard, which moves the page on.
  connect(signOut, &QToolButton::clicked, this, [auth = auth_] { tx::detach(auth->signOut(), "parent sign-out"); });
  QWidget* bar = makeAppBar(this, QStringLiteral("لوحة ولي الأمر"), false, {signOut});

  QVBoxLayout* column = centredColumn(this, bar, 1100);
  column->addWidget(appIconLabel(AppIcon::Family, 80, theme.scheme.primary, this), 0, Qt::AlignHCenter);
  column->addWidget(
      centredLabel(this, QStringLiteral("مرحبًا بك في لوحة ولي الأمر"), QStringLiteral("parentWelcome"), 28, true));
  // The address is read once, while the page is built.
  column->addWidget(centredLabel(this, auth_->currentEmail(), QStringLiteral("parentEmail")));
  column->addWidget(
      centredLabel(this, QStringLiteral("سيتم هنا عرض الأبناء والدرجات والحضور والواجبات والإشعارات والمدفوعات."),
                   QStringLiteral("parentComingSoon")));
}

UnauthorizedPage::UnauthorizedPage(AppServices& services, QWidget* parent)
    : QWidget(parent), auth_(services.get<RoleRepository>()), router_(services.router()) {
  setObjectName(QStringLiteral("UnauthorizedPage"));
  const auto theme = AppTheme::light();
  QWidget* bar = makeAppBar(this, QStringLiteral("غير مصرح"), false);
  QVBoxLayout* column = centredColumn(this, bar, 600);
  column->addWidget(appIconLabel(AppIcon::Lock, 72, theme.scheme.error, this), 0, Qt::AlignHCenter);
  column->addWidget(centredLabel(this, QStringLiteral("ليس لديك صلاحية للوصول إلى هذه الصفحة."),
                                 QStringLiteral("unauthorizedText"), 18, true));
  reason_ = centredLabel(this, {}, QStringLiteral("unauthorizedReason"));
  // A hidden widget takes no room in the layout, so there is no gap when no reason is found.
  reason_->hide();
  column->addWidget(reason_);
  auto* button = PageKit::iconButton(this, QStringLiteral("تسجيل الخروج"), AppIcon::Logout,
                                     QStringLiteral("unauthorizedSignOutButton"), false);
  connect(button, &QPushButton::clicked, this, [this] { tx::detach(signOut(), "sign-out"); });
  column->addWidget(button, 0, Qt::AlignHCenter);
  // Started last because explain() writes to reason_, which has to exist by then.
  tx::detach(explain(), "no-access reason");
}

// Comparisons are exact, so role and status must arrive trimmed and in lower case, as explain()
// passes them. The order matters: "suspended" is tested before the general "not active", which
// would otherwise swallow it. For example, "teacher" with an empty status gets the inactive text,
// "staff" and "active" without assistant rights get the assistant text, and "teacher" with
// "active" gets nothing.
QString UnauthorizedPage::reasonFor(const QString& role, const QString& status, bool activeAssistant) {
  // The portal's answer decides for a student, whatever the status; its reasons are its own.
  if (role.isEmpty() || role == QLatin1String("student")) return {};
  if (status == QLatin1String("suspended")) return QStringLiteral("تم إيقاف حسابك. تواصل مع الإدارة لإعادة تفعيله.");
  if (status != QLatin1String("active")) return QStringLiteral("حسابك غير مفعّل حاليًا. تواصل مع الإدارة.");
  if (role == QLatin1String("staff") && !activeAssistant)
    return QStringLiteral("تم إيقاف صلاحيات المدير المساعد لحسابك. تواصل مع الإدارة.");
  return {};
}

// The same limit as the guard's reads of the role.
constexpr tx::milliseconds reasonReadLimit{5000};

QCoro::Task<> UnauthorizedPage::explain() {
  QPointer<UnauthorizedPage> self(this);
  // A local copy keeps the repository alive across the awaits even if the page and its auth_ are
  // gone.
  const std::shared_ptr<RoleRepository> auth = auth_;
  if (!auth->isSignedIn()) co_return;
  const QString id = auth->currentUserId();
  try {
    const std::optional<RoleRepository::RoleStanding> profile = co_await auth->profileStanding(id, reasonReadLimit);
    if (!self || !profile) co_return;
    // Stored values may differ in case or spacing: " Suspended " becomes "suspended" here.
    const QString role = profile->role.trimmed().toLower();
    const QString status = profile->status.trimmed().toLower();
    bool activeAssistant = false;
    // The second read is made only for active staff, the one case in which reasonFor() looks at
    // the flag; elsewhere the false is ignored. It is given the same limit again, not what the
    // first read left of it.
    if (role == QLatin1String("staff") && status == QLatin1String("active")) {
      activeAssistant = co_await auth->isActiveAssistant(id, reasonReadLimit);
      // The page may have gone during this second await too, so the earlier check does not cover
      // it.
      if (!self) co_return;
    }
    const QString reason = reasonFor(role, status, activeAssistant);
    if (reason.isEmpty()) co_return;
    reason_->setText(reason);
    reason_->show();
  } catch (const std::exception&) {
    // Without the reason the page still says what it must.
  }
}

QCoro::Task<> UnauthorizedPage::signOut() {
  QPointer<UnauthorizedPage> self(this);
  const std::shared_ptr<RoleRepository> auth = auth_;
  co_await auth->signOut();
  // Reached only when signOut() did not throw. router_ is a reference held by the page, hence the
  // check before using it.
  if (self) router_.go(QStringLiteral("/login"));
}
