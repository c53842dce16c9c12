#pragma once

#include "app/features/sections/data/sections_repository.h"
#include "platform/docs/paged_document.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QUrl>
#include <memory>

// The teacher's week on one A4 landscape page: a title, the week's dates, seven day columns from
// Sunday at the right-hand edge to Saturday at the left, each with the day's events as in the
// calendar, and a footer.
namespace TimetablePdf {

inline const QString documentName = QStringLiteral("teacher_weekly_schedule.pdf");

// Where the two cuts of Noto Sans Arabic are fetched from at export time; the bundled copies
// serve when they cannot be had. Tests point them elsewhere.
struct FontAddresses {
  QUrl regular;
  QUrl bold;
};
FontAddresses& fontAddresses();

struct Fonts {
  tx::docs::LoadedFont regular;
  tx::docs::LoadedFont bold;
};
QCoro::Task<Fonts> fetchFonts();

// The document of the week that begins on `sunday`. A day with more events than its column holds
// shows the first ones and how many more there are, so the timetable keeps to one page.
tx::docs::PagedDocument build(const SectionsSnapshot& state, const QDate& sunday, const Fonts& fonts);
// Fetches the fonts and gives the document, its page laid out.
QCoro::Task<std::shared_ptr<const tx::docs::PagedDocument>> prepare(SectionsSnapshot state, QDate sunday);
// The same document's bytes.
QCoro::Task<QByteArray> make(SectionsSnapshot state, QDate sunday);

}  // namespace TimetablePdf
