#pragma once

// What the support tests share: a second signed-in user with its own client, services and window
// (teacher and administrator on one backend), the ticket rows of a case, and a document output
// that keeps what the print preview was handed.

#include "app/core/network/network_status_service.h"
#include "app/features/support/presentation/support_chat_page.h"
#include "platform/docs/document_output.h"
#include "tests/support/page_host.h"
#include "tests/support/peer_client.h"
#include "tests/support/widget_finders.h"
#include "tests/support/recording_output.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace supporttest {

using testing::PageHost;
using tx::Json;

// The clock comes before the user, whose services read it.
struct PeerClock {
  tx::ManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC)};
};

// A second signed-in user on the host's backend, with its own client, services, clock and window.
struct Peer : PeerClock, testing::PeerClient {
  Peer(PageHost& host, const QString& email) : PeerClient(host, email, testing::AppFixture::password, &clock) {}
};

// A ticket of the default teacher ("u-teacher"); a status of "-" is stored as null.
inline Json ticketRow(const QString& id, const QString& status,
                      const QString& subject = QStringLiteral("تعذر رفع الفيديو")) {
  Json row{{"id", id.toStdString()},
           {"teacher_id", "u-teacher"},
           {"teacher_name", "أحمد المعلم"},
           {"teacher_email", "u-teacher@example.test"},
           {"subject", subject.toStdString()},
           {"priority", "normal"},
           {"created_at", "2026-12-10T08:00:00Z"},
           {"updated_at", "2026-12-10T08:00:00Z"}};
  row["status"] = status == QLatin1String("-") ? Json() : Json(status.toStdString());
  return row;
}

inline Json messageRow(const QString& id, const QString& ticket, const QString& role, const QString& text,
                       const QString& createdAt) {
  return Json{{"id", id.toStdString()},
              {"ticket_id", ticket.toStdString()},
              {"sender_id", role == QLatin1String("admin") ? "u-admin" : "u-teacher"},
              {"sender_role", role.toStdString()},
              {"message_text", text.toStdString()},
              {"created_at", createdAt.toStdString()}};
}

inline Json storedTicket(PageHost& host, const QString& id) {
  const auto rows =
      host.backend.db().rowsWhere(QStringLiteral("support_tickets"), QStringLiteral("id"), Json(id.toStdString()));
  return rows.isEmpty() ? Json() : rows.first();
}

inline bool waitIdle(SupportChatPage* page) {
  return QTest::qWaitFor([page] { return !page->isLoading() && !page->isSending() && !page->isFinishing(); });
}

// Types the text and presses send; true once the page has sent it and loaded again.
inline bool sendText(SupportChatPage* page, const QString& text) {
  const int loads = page->loadCount();
  page->findChild<QPlainTextEdit*>(QStringLiteral("messageInput"))->setPlainText(text);
  if (!testing::tap(page->findChild<QPushButton*>(QStringLiteral("sendButton")))) return false;
  return QTest::qWaitFor([&] { return page->loadCount() > loads && waitIdle(page); });
}

}  // namespace supporttest
