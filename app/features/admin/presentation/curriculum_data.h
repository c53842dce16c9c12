#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The school curriculum a course is placed in: three stages, twelve grades, six secondary tracks
// (only for the last two grades) and the subjects of each grade and track. Fixed in the client.
namespace curriculum {

struct Entry {
  QString key;
  QString label;
};

const QList<Entry>& stages();
// The grades of a stage in order; none for an unknown stage.
QList<Entry> gradesOf(const QString& stage);
const QList<Entry>& tracks();
// True for the grades that have a track.
bool hasTrack(const QString& gradeCode);
// The subjects of a grade (and track, for the last two grades); empty when unknown.
QStringList subjects(const QString& gradeCode, const QString& track);
// The label of a grade code; empty when none.
QString gradeLabel(const QString& gradeCode);
// The stage and code of the first grade with exactly this label; false when none.
bool gradeOfLabel(const QString& label, QString& stage, QString& gradeCode);
// The stage a grade code falls in when only the code is known.
QString stageOfGrade(const QString& gradeCode);

}  // namespace curriculum
