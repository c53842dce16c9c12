/*
 * Shows a notice page with an app bar, and a home version of it that adds a sign-out button under
 * the notice. The base constructor builds the whole layout first, so the home can append its
 * button through column(). A press starts a coroutine that asks the auth repository to sign out,
 * logs a failure and carries on, and then sends the router to the login page if this page still
 * exists.
 */
#include "app/features/placeholders/placeholder_pages.h"

#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_parts.h"
#include "app/features/auth/data/auth_repository.h"
#include "platform/ui/router.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcPlaceholder, "talvorix.placeholders")
}

PlaceholderPage::PlaceholderPage(const QString& className, const QString& title, const QStringList& arguments,
                                 QWidget* parent)
    : QWidget(parent), title_(title), arguments_(arguments) {
  setObjectName(className);
  setLayoutDirection(Qt::RightToLeft);
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  appBar_ = makeAppBar(this, title, true);
  layout->addWidget(appBar_);
  // Stretch 1 above and 2 below share the spare height: with 300 spare pixels, 100 go above the
  // notice and 200 below.
  layout->addStretch(1);

  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("placeholderBody"));
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(16);
  const auto theme = AppTheme::light();
  column_->addWidget(PageKit::icon(body, QStringLiteral("construction"), AppIcon::Construction, theme.scheme.primary, 80,
                                   QStringLiteral("placeholderIcon")),
                     0, Qt::AlignHCenter);
  auto* text = PageKit::label(body, underConstructionText, QStringLiteral("placeholderText"), 20, true);
  text->setAlignment(Qt::AlignCenter);
  column_->addWidget(text);
  layout->addWidget(body, 0, Qt::AlignHCenter);
  layout->addStretch(2);
}

PlaceholderHome::PlaceholderHome(AppServices& services, const QString& className, const QString& title,
                                 QWidget* parent)
    : PlaceholderPage(className, title, {}, parent), auth_(services.get<AuthRepository>()), router_(services.router()) {
  auto* signOut = PageKit::iconButton(this, signOutText, AppIcon::Logout, QStringLiteral("placeholderSignOutButton"), false);
  connect(signOut, &QPushButton::clicked, this, [this] { tx::detach(this->signOut(), "sign-out"); });
  column()->addWidget(signOut, 0, Qt::AlignHCenter);
}

QCoro::Task<> PlaceholderHome::signOut() {
  // A second press while the first is still waiting ends here, so one sign-out runs at a time.
  if (signingOut_) co_return;
  signingOut_ = true;
  // The page can be destroyed during the wait. The guarded pointer shows that afterwards, and the
  // local shared pointer keeps the repository alive without the page's member.
  QPointer<PlaceholderHome> self(this);
  const std::shared_ptr<AuthRepository> auth = auth_;
  try {
    co_await auth->signOut();
  } catch (const std::exception& e) {
    // The session is dropped on this client whatever the service answers.
    qCDebug(lcPlaceholder) << "sign-out failed:" << tx::describe(e).typeName;
  }
  if (!self) co_return;
  signingOut_ = false;
  router_.go(QStringLiteral("/login"));
}
