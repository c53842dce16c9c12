#include "app/features/support/data/support_report.h"

#include "app/features/support/data/support_repository.h"

using namespace tx::docs;
using tx::Json;
using tx::textOf;

namespace supportreport {

ReportFonts loadFonts() {
  ReportFonts fonts;
  fonts.regular = FontRegistry::load(regularFontKey);
  fonts.bold = FontRegistry::load(boldFontKey);
  return fonts;
}

namespace {

const QString kNotAvailable = QStringLiteral("غير متاح");

// A stored value in text form, or the fallback when it is missing.
QString valueOr(const Json& row, const char* key, const QString& fallback) {
  const Json& value = tx::field(row, key);
  return value.is_null() ? fallback : textOf(value);
}

// A value without right-to-left letters (an id, an e-mail, a date, a status code) keeps its own
// left-to-right order inside the Arabic line. Embedding marks, not isolates: Amiri has glyphs for
// the former only, and the report uses no font but Amiri.
QString keepLtr(const QString& value) {
  for (const QChar c : value)
    if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) return value;
  if (value.isEmpty()) return value;
  return QChar(0x202A) + value + QChar(0x202C);
}

}  // namespace

PagedDocument document(const SupportTicketRow& ticket, const tx::JsonList& messages, const QString& outcome,
                       const QString& notes, const ReportFonts& fonts) {
  PagedDocument doc(PageSetup::a4(QPageLayout::Portrait, QMarginsF(34, 34, 34, 34)));
  doc.setDirection(Qt::RightToLeft);
  doc.setTitle(QStringLiteral("تقرير الدعم الفني - Talvorix"));
  // Every line is one right-aligned right-to-left paragraph, so a long message flows on to the
  // next page between its lines.
  const auto line = [&](const QString& text, bool bold = false, QColor color = Qt::black, qreal size = 11) {
    doc.addParagraph(text, TextStyle::of(bold ? fonts.bold : fonts.regular, size, color),
                     TextOptions{.align = Align::Right, .direction = Qt::RightToLeft, .isolateLatin = false});
  };

  line(QStringLiteral("تقرير الدعم الفني - Talvorix"), true, Qt::black, 20);
  doc.add(gap(12));
  line(QStringLiteral("رقم الطلب: ") + keepLtr(ticket.id()));
  line(QStringLiteral("المعلم: ") + keepLtr(ticket.teacherNameOr(kNotAvailable)));
  line(QStringLiteral("البريد الإلكتروني: ") + keepLtr(ticket.teacherEmailOr(kNotAvailable)));
  line(QStringLiteral("عنوان المشكلة: ") + keepLtr(ticket.subjectOr(QString())));
  line(QStringLiteral("تاريخ الطلب: ") + keepLtr(ticket.createdAt()));
  doc.add(gap(12));
  line(QStringLiteral("نتيجة المعالجة: ") + keepLtr(outcome), true);
  line(QStringLiteral("ملخص الإجراء: ") + keepLtr(notes));
  doc.add(gap(16));
  line(QStringLiteral("سجل المحادثة"), true, Qt::black, 15);
  for (const Json& message : messages) {
    doc.add(gap(7));
    line(SupportTicketMessageRow(message).senderLabel() + QStringLiteral(" • ") +
             keepLtr(valueOr(message, "created_at", QString())),
         false, QColor(0xFF616161), 9);
    line(keepLtr(valueOr(message, "message_text", QString())));
    const QString attachment = valueOr(message, "attachment_name", QString());
    if (!attachment.isEmpty()) line(QStringLiteral("مرفق: ") + keepLtr(attachment), false, Qt::black, 9);
  }
  return doc;
}

QByteArray build(const SupportTicketRow& ticket, const tx::JsonList& messages, const QString& outcome,
                 const QString& notes) {
  const ReportFonts fonts = loadFonts();
  return document(ticket, messages, outcome, notes, fonts).toPdf();
}

}  // namespace supportreport
