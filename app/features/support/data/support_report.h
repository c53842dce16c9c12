#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/features/support/data/support_rows.h"
#include "platform/docs/font_registry.h"
#include "platform/docs/paged_document.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The closing report of a support ticket: an A4 right-to-left document in Amiri with the ticket's
// data, the outcome (as its status code) and summary, and the whole conversation in order.
namespace supportreport {

inline const QString regularFontKey = QStringLiteral("assets/fonts/Amiri-Regular.ttf");
inline const QString boldFontKey = QStringLiteral("assets/fonts/Amiri-Bold.ttf");

struct ReportFonts {
  tx::docs::LoadedFont regular{};
  tx::docs::LoadedFont bold{};
};
// Regular first, then bold; throws FontLoadException when either cannot be read (no fallback).
ReportFonts loadFonts();

// The ticket as held (its teacher's name as the repository read it) and the conversation's rows.
tx::docs::PagedDocument document(const SupportTicketRow& ticket, const tx::JsonList& messages, const QString& outcome,
                                 const QString& notes, const ReportFonts& fonts);
// The finished PDF's bytes; fonts are loaded first, so a missing one fails before anything else.
QByteArray build(const SupportTicketRow& ticket, const tx::JsonList& messages, const QString& outcome,
                 const QString& notes);
// The same for the conversation as last read.
inline QByteArray build(const SupportTicketRow& ticket, const ConversationFeed::Page& conversation,
                        const QString& outcome, const QString& notes) {
  return build(ticket, conversation.rows, outcome, notes);
}
// The document itself, for the bytes that are kept and the print preview that shows them; fonts
// are loaded first, as for build.
inline std::shared_ptr<const tx::docs::PagedDocument> laidOut(const SupportTicketRow& ticket,
                                                              const ConversationFeed::Page& conversation,
                                                              const QString& outcome, const QString& notes) {
  const ReportFonts fonts = loadFonts();
  return std::make_shared<const tx::docs::PagedDocument>(document(ticket, conversation.rows, outcome, notes, fonts));
}

}  // namespace supportreport
