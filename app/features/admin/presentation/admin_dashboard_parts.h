#pragma once

#include "app/core/widgets/shape_grid.h"
#include "app/features/admin/data/admin_home_rows.h"

#include <QColor>
#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <optional>
#include <exception>

enum class AppIcon;

Q_DECLARE_LOGGING_CATEGORY(lcAdminHome)

// The rules of the administrator home that need no screen: its tiles and cards, the shapes of its
// grids by width, and the texts it derives. Kept apart so that they are tested as tables.
namespace adminhome {

// The assistant key of the support tile, which opens the support ticket list as a page.
inline const QString kSupportKey = QStringLiteral("support");

// A management tile: the route it opens (empty for the support tile) and the assistant key it
// needs (empty: the primary administrator's alone).
struct ManagementTile {
  QString name;  // object name of its card
  QString title;
  QString subtitle;
  AppIcon icon;
  QColor accent;
  QString key;
  QString route;
};
// All thirteen, in display order.
const QList<ManagementTile>& managementTiles();
// Whether the tile shows: the primary administrator sees all, an assistant those whose key it holds.
bool tileShown(const ManagementTile& tile, bool primary, const QSet<QString>& keys);

// A statistics card: the key of its figure and the route a tap opens (none when empty).
struct StatCard {
  QString key;
  QString title;
  QString subtitle;
  AppIcon icon;
  QColor accent;
  QString route;
};
const QList<StatCard>& statCards();

// By the width available to the page's body.
int gridColumns(int bodyWidth);
GridShape tileShape(int bodyWidth);
GridShape statShape(int bodyWidth);
int sideMargin(int bodyWidth);

// "الدعم الفني", or with the unread count when there is one.
QString supportTooltip(int unread);
// The failure's own text: its first "Exception: " taken out, then trimmed.
QString cleanError(const std::exception& error);
// "نعم" for true, "لا" for false, "غير متاح" for none.
QString displayBoolean(std::optional<bool> value);

// The account-check reply as the dialog reads it.
struct AccountCheck {
  bool success = false;
  QString message;  // trimmed; empty when missing
  QString fullName;
  QString role;
  QString status;
  std::optional<bool> found;
  QString email;
  QString error;
};
AccountCheck readAccountCheck(const AccountCheckReplyRow& reply);

// A label and its value in the account-check dialog.
struct InfoRow {
  QString label;
  QString value;
};
// Of the labels with their values, those whose value is present and not blank after trimming, in
// the order given; the value shown as its text.
QList<InfoRow> presentRows(const QList<QPair<QString, QString>>& rows);
// The dialog's two groups of the reply.
QList<InfoRow> profileRows(const AccountCheck& check);
QList<InfoRow> authRows(const AccountCheck& check);

}  // namespace adminhome
